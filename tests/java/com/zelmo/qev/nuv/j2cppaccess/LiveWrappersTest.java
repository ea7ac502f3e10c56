package com.zelmo.qev.nuv.j2cppaccess;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicReference;
import java.util.concurrent.atomic.AtomicReferenceArray;
import java.util.function.IntFunction;
import java.util.function.Supplier;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Stream;

import org.junit.jupiter.api.Named;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.condition.DisabledIfSystemProperty;
import org.junit.jupiter.api.condition.EnabledIfSystemProperty;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The leak diagnostic. The suite's main run has it off; CTest runs this class once more with
 * -Dcom.zelmo.qev.nuv.j2cppaccess.leaks=track (java.leaks), where the tracking tests run. The report
 * at exit, and the warning for a value of the property that is neither track nor report, are checked
 * in child JVMs (tests/load_check.cmake).
 */
class LiveWrappersTest {
    private static final String PROPERTY = "com.zelmo.qev.nuv.j2cppaccess.leaks";

    @Test
    @DisabledIfSystemProperty(named = PROPERTY, matches = ".+")
    void offByDefaultNothingIsRecorded() {
        assertFalse(LiveWrappers.isTracking());
        List<CellWrapper> open = makeInts(5);
        open.add(new PCHAR("left open"));
        try {
            assertEquals(0, LiveWrappers.count());
            assertTrue(LiveWrappers.report().contains("not tracked; run java with -D" + PROPERTY + "=track"),
                    LiveWrappers.report());
        } finally {
            open.forEach(CellWrapper::close);
        }
    }

    @Test
    @EnabledIfSystemProperty(named = PROPERTY, matches = "track|report")
    void reportGroupsLiveWrappersByClassAndCreationSite() {
        int before = LiveWrappers.count();
        List<CellWrapper> ints = makeInts(3);
        PCHAR text = new PCHAR("open");
        PINT proxy = new PINT(new __NullConstructor_());
        try {
            ints.remove(0).close();
            assertEquals(before + 3, LiveWrappers.count(), "two PINTs and a PCHAR; the proxy is not listed");
            String report = LiveWrappers.report();
            assertEquals(2, countOf(report, "PINT", "makeInts"), report);
            assertEquals(1, countOf(report, "PCHAR", "reportGroupsLiveWrappersByClassAndCreationSite"), report);
            assertTrue(report.contains("at com.zelmo.qev.nuv.j2cppaccess.LiveWrappersTest.makeInts(LiveWrappersTest.java:")
                    && report.contains("at com.zelmo.qev.nuv.j2cppaccess.LiveWrappersTest."
                            + "reportGroupsLiveWrappersByClassAndCreationSite(LiveWrappersTest.java:"),
                    "the stack begins at the code that called the constructor: " + report);
            assertFalse(report.contains(".<init>("), "no constructor frames: " + report);
        } finally {
            ints.forEach(CellWrapper::close);
            text.close();
            proxy.close();
        }
        assertEquals(before, LiveWrappers.count());
        assertFalse(LiveWrappers.report().contains("makeInts"), LiveWrappers.report());
    }

    @Test
    @EnabledIfSystemProperty(named = PROPERTY, matches = "track|report")
    void everyReleasePathUnlistsAndAFailedCreationListsNothing() throws Throwable {
        int before = LiveWrappers.count();
        PSHORT closed = new PSHORT((short) 1);
        RWCHAR deleted = new RWCHAR('x', false);
        PWCHAR finalized = new PWCHAR("w");
        assertEquals(before + 3, LiveWrappers.count());
        closed.close();
        deleted.deletep();
        finalized.deletep();
        finalized.finalize();
        assertEquals(before, LiveWrappers.count());

        // The finalizer thread's path: finalize() of a wrapper nobody released.
        PDOUBLE orphan = new PDOUBLE(1.5);
        assertEquals(before + 1, LiveWrappers.count());
        orphan.finalize();
        assertEquals(before, LiveWrappers.count());

        AllocSeam.failNextAllocations(1);
        assertThrows(OutOfMemoryError.class, () -> new PULONG(3L));
        assertEquals(before, LiveWrappers.count());
    }

    @Test
    @EnabledIfSystemProperty(named = PROPERTY, matches = "track|report")
    void concurrentCreationsAndReleasesBalance() throws Exception {
        int before = LiveWrappers.count();
        ExecutorService pool = Executors.newFixedThreadPool(4);
        try {
            List<Future<?>> done = new ArrayList<>();
            for (int t = 0; t < 4; t++) {
                done.add(pool.submit(() -> {
                    for (int i = 0; i < 500; i++) {
                        PINT w = new PINT(i);
                        // Reports run meanwhile; they read the list without blocking the releases for long.
                        if (i % 100 == 0) {
                            LiveWrappers.report();
                        }
                        w.close();
                    }
                }));
            }
            for (Future<?> f : done) {
                f.get();
            }
        } finally {
            pool.shutdown();
        }
        assertEquals(before, LiveWrappers.count());
    }

    /**
     * Creations deep in a recursion, each level one frame deeper, until the stack overflows: wherever
     * in a creation the StackOverflowError strikes (the tracking step, the creation native, the
     * constructor's last statement, the copy of PWCHAR's units), every cell that exists belongs to a wrapper the recursion stored,
     * so once those are closed no cell is left. Runs with tracking on (java.leaks) and off.
     */
    @ParameterizedTest
    @ValueSource(strings = {"PINT", "RCHAR", "PCHAR", "PWCHAR", "PWCHAR units", "RWCHAR", "RSCHAR"})
    void aCreationThatOverflowsTheStackLeavesNoCell(String cls) throws Exception {
        IntFunction<CellWrapper> make = creator(cls);
        long cellsBefore = liveCells();
        int listedBefore = LiveWrappers.count();
        // Each round on a fresh thread; the stack sizes differ and the JIT compiles as the rounds go,
        // so the overflow strikes at different points of a creation.
        for (int round = 0; round < 3; round++) {
            CellWrapper[] made = new CellWrapper[1 << 16];
            AtomicReference<Throwable> thrown = new AtomicReference<>();
            Thread deep = new Thread(null, () -> {
                try {
                    createUntilOverflow(make, made, 0);
                } catch (Throwable t) {
                    thrown.set(t);
                }
            }, "deep creations", (128 + 32 * round) * 1024L);
            deep.start();
            deep.join();
            assertInstanceOf(StackOverflowError.class, thrown.get());
            int n = 0;
            for (CellWrapper w : made) {
                if (w != null) {
                    w.close();
                    n++;
                }
            }
            assertTrue(n > 100, "the recursion made " + n + " wrappers");
            assertEquals(cellsBefore, liveCells(),
                    cls + ", round " + round + ": cells left by the creation that overflowed");
            assertEquals(listedBefore, LiveWrappers.count());
        }
    }

    /** The throwables a failing tracking step is made to throw. */
    static Stream<Named<Supplier<Throwable>>> trackingFailures() {
        return Stream.of(
                Named.of("StackOverflowError", StackOverflowError::new),
                Named.of("OutOfMemoryError", () -> new OutOfMemoryError("Java heap space")),
                Named.of("IllegalStateException", () -> new IllegalStateException("probe")));
    }

    /**
     * The tracking step (the walk of the stack and the entry of the record) throws: the constructor
     * throws that very throwable, no cell was allocated and nothing is listed or recorded.
     */
    @ParameterizedTest
    @MethodSource("trackingFailures")
    @EnabledIfSystemProperty(named = PROPERTY, matches = "track|report")
    void aFailureOfTheTrackingStepLeavesNothing(Supplier<Throwable> failure) {
        Throwable planted = failure.get();
        long allocationsBefore = AllocSeam.allocations();
        long cellsBefore = liveCells();
        int listedBefore = LiveWrappers.count();
        int recordsBefore = LiveWrappers.records();
        LiveWrappers.trackingProbe = () -> {
            if (planted instanceof Error) {
                throw (Error) planted;
            }
            throw (RuntimeException) planted;
        };
        try {
            assertSame(planted, assertThrows(Throwable.class, () -> new PINT(1)));
            assertSame(planted, assertThrows(Throwable.class, () -> new PCHAR("x", false)));
        } finally {
            LiveWrappers.trackingProbe = null;
        }
        assertEquals(allocationsBefore, AllocSeam.allocations(), "no cell is allocated when tracking fails");
        assertEquals(cellsBefore, liveCells());
        assertEquals(listedBefore, LiveWrappers.count());
        assertEquals(recordsBefore, LiveWrappers.records(), "no record enters the set");
        // Tracking works again once the failure is gone.
        PINT ok = new PINT(2);
        assertEquals(listedBefore + 1, LiveWrappers.count());
        ok.close();
        assertEquals(listedBefore, LiveWrappers.count());
    }

    /**
     * Four threads each create wrappers at one site and hold them: all are listed, as one group; then
     * each thread releases the wrappers another one made, while reports run, and none stays listed.
     */
    @Test
    @EnabledIfSystemProperty(named = PROPERTY, matches = "track|report")
    void wrappersOfManyThreadsAreListedAndUnlistedAcrossThreads() throws Exception {
        int threads = 4;
        int each = 300;
        int before = LiveWrappers.count();
        long cellsBefore = liveCells();
        AtomicReferenceArray<List<CellWrapper>> made = new AtomicReferenceArray<>(threads);
        CyclicBarrier allMade = new CyclicBarrier(threads + 1);
        CyclicBarrier checked = new CyclicBarrier(threads + 1);
        ExecutorService pool = Executors.newFixedThreadPool(threads);
        try {
            List<Future<?>> done = new ArrayList<>();
            for (int t = 0; t < threads; t++) {
                int me = t;
                done.add(pool.submit(() -> {
                    made.set(me, makeInts(each));
                    allMade.await(60, TimeUnit.SECONDS);
                    checked.await(60, TimeUnit.SECONDS);
                    List<CellWrapper> theirs = made.get((me + 1) % threads);
                    for (int i = 0; i < theirs.size(); i++) {
                        theirs.get(i).close();
                        if (i % 50 == 0) {
                            LiveWrappers.report();
                        }
                    }
                    return null;
                }));
            }
            allMade.await(60, TimeUnit.SECONDS);
            try {
                assertEquals(before + threads * each, LiveWrappers.count());
                String report = LiveWrappers.report();
                assertEquals(threads * each, countOf(report, "PINT", "makeInts"),
                        "one group for the one site, whichever thread created: " + report);
            } finally {
                checked.await(60, TimeUnit.SECONDS);
            }
            for (Future<?> f : done) {
                f.get();
            }
        } finally {
            pool.shutdown();
        }
        assertEquals(before, LiveWrappers.count());
        assertEquals(cellsBefore, liveCells());
        assertFalse(LiveWrappers.report().contains("makeInts"), LiveWrappers.report());
    }

    private static IntFunction<CellWrapper> creator(String cls) {
        switch (cls) {
            case "PINT":
                return i -> new PINT(i);
            case "RCHAR":
                return i -> new RCHAR('c');
            case "PCHAR":
                return i -> new PCHAR("deep");
            case "PWCHAR":
                return i -> new PWCHAR("deep");
            case "PWCHAR units":  // the one creation that has work left after its native: the copy
                return i -> new PWCHAR(new char[] {'d', 'e', 'e', 'p'});
            case "RWCHAR":
                return i -> new RWCHAR('w');
            case "RSCHAR":
                return i -> new RSCHAR((byte) i);
            default:
                throw new IllegalArgumentException(cls);
        }
    }

    // Stores each wrapper as its constructor returns: nothing is called between the creation and the
    // store, so every wrapper that was made is in made[].
    private static void createUntilOverflow(IntFunction<CellWrapper> make, CellWrapper[] made, int depth) {
        made[depth] = make.apply(depth);
        createUntilOverflow(make, made, depth + 1);
    }

    /** Cells the library allocated and has not freed. */
    private static long liveCells() {
        return AllocSeam.allocations() - AllocSeam.frees();
    }

    private static List<CellWrapper> makeInts(int n) {
        List<CellWrapper> made = new ArrayList<>();
        for (int i = 0; i < n; i++) {
            made.add(new PINT(i));
        }
        return made;
    }

    /** The count of the group of {@code simpleClass} whose first frame is {@code method}; 0 when none. */
    private static int countOf(String report, String simpleClass, String method) {
        Matcher m = Pattern.compile("(?m)^  (\\d+) x com\\.zelmo\\.qev\\.nuv\\.j2cppaccess\\." + simpleClass
                + "\\n      at com\\.zelmo\\.qev\\.nuv\\.j2cppaccess\\.LiveWrappersTest\\." + method + "\\(").matcher(report);
        return m.find() ? Integer.parseInt(m.group(1)) : 0;
    }
}
