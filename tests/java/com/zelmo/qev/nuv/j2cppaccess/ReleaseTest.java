package com.zelmo.qev.nuv.j2cppaccess;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.lang.management.ManagementFactory;
import java.lang.ref.PhantomReference;
import java.lang.ref.ReferenceQueue;
import java.lang.reflect.Field;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicLong;
import java.util.function.BiConsumer;
import java.util.function.Function;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Releasing wrappers. Whichever of close(), deletep() and the finalizer come, on however many
 * threads, an owned cell is freed exactly once and the wrapper then stands for no cell. A registry
 * lock that cannot be taken fails creation, release and a capacity-checked write with InternalError
 * and leaves everything as it was. address() reads a 32-bit handle as an unsigned address.
 *
 * <p>Cells are counted through AllocSeam: every owned wrapper a test makes is released by it.
 */
class ReleaseTest {
    static final String LOCK_FAILURE = "the object registry lock cannot be taken";

    static final boolean WIDE = "64".equals(System.getProperty("sun.arch.data.model"));

    /** The emulated 32-bit target runs the JVM interpreted; every race costs far more there. */
    static final boolean INTERPRETED = ManagementFactory.getRuntimeMXBean().getInputArguments().contains("-Xint");

    /** Races per family and pair of releases, and the time any one such run may take. */
    static final int RACES = INTERPRETED ? 100 : 1000;

    static final long RACE_BUDGET_NANOS = (INTERPRETED ? 20_000L : 2_000L) * 1_000_000L;

    /** An owned wrapper family: how one is made, and how its value reads back. */
    record Family(String name, Supplier<CellWrapper> create, Function<CellWrapper, Object> read, Object value) {
        @Override
        public String toString() {
            return name;
        }
    }

    static final List<Family> FAMILIES = List.of(
            new Family("PINT", () -> new PINT(7), w -> ((PINT) w).intValue(), 7),
            new Family("PCHAR", () -> new PCHAR("abc"), CellWrapper::toString, "abc"),
            new Family("PWCHAR", () -> new PWCHAR("x"), CellWrapper::toString, "x"));

    /** The ways a wrapper is released. FINALIZE runs the finalizer as the collector would. */
    enum Release {
        CLOSE, DELETEP, FINALIZE;

        void on(CellWrapper w) {
            switch (this) {
                case CLOSE -> w.close();
                case DELETEP -> w.deletep();
                default -> {
                    try {
                        w.finalize();
                    } catch (Throwable t) {
                        throw new AssertionError("finalize threw", t);
                    }
                }
            }
        }
    }

    static Stream<Family> families() {
        return FAMILIES.stream();
    }

    @AfterEach
    void cancelLockFailures() {
        AllocSeam.failNextLocks(0);
    }

    /**
     * Runs the finalizers of what earlier tests dropped. A finalizer that runs the release native
     * takes the registry lock, and would take a lock failure injected for the code under test.
     */
    static void settleFinalizers() {
        for (int i = 0; i < 2; i++) {
            System.gc();
            System.runFinalization();
        }
    }

    // ---- Concurrent release ----

    /**
     * Lets two threads start each step together. Both spin rather than park: waking a parked thread
     * takes far longer than a release, and the second release would never overlap the first.
     */
    static final class Rendezvous {
        private final AtomicLong arrivals = new AtomicLong();
        private volatile boolean stopped;

        /** Waits at step {@code step} (0, 1, ...) for the other thread; false once either stopped. */
        boolean meet(int step) {
            if (stopped) {
                return false;
            }
            long both = 2L * (step + 1);
            arrivals.incrementAndGet();
            for (int spins = 0; arrivals.get() < both; spins++) {
                if (stopped) {
                    return false;
                }
                if (spins < 20_000) {
                    Thread.onSpinWait();
                } else {
                    Thread.yield();  // the other thread may be waiting for a core
                }
            }
            return true;
        }

        /** Ends the run: the other thread leaves its wait, and neither starts another step. */
        void stop() {
            stopped = true;
        }
    }

    /**
     * The head start, in spin waits, that one thread of the pair gives the other at a step: it
     * sweeps from about 0 to a few microseconds, each thread leading half the time, so that the
     * second release meets the first at every stage of it.
     */
    static int headStart(int step, int thread) {
        int offset = (int) ((step * 2654435761L) % 257) - 128;
        return thread == 0 ? Math.max(offset, 0) : Math.max(-offset, 0);
    }

    static Stream<Arguments> races() {
        Release[][] pairs = {
            {Release.CLOSE, Release.DELETEP}, {Release.DELETEP, Release.DELETEP}, {Release.CLOSE, Release.CLOSE},
            {Release.FINALIZE, Release.DELETEP}};
        Stream.Builder<Arguments> b = Stream.builder();
        for (Family f : FAMILIES) {
            for (Release[] pair : pairs) {
                b.add(Arguments.of(f, pair[0], pair[1]));
            }
        }
        return b.build();
    }

    @ParameterizedTest(name = "{0}: {1} on one thread, {2} on another")
    @MethodSource("races")
    void twoThreadsReleasingOneWrapperFreeItsCellOnce(Family f, Release first, Release second) throws Exception {
        final long allocations = AllocSeam.allocations();
        final long frees = AllocSeam.frees();
        final CellWrapper[] wrappers = new CellWrapper[RACES];
        for (int i = 0; i < RACES; i++) {
            wrappers[i] = f.create().get();
        }
        assertEquals(RACES, AllocSeam.allocations() - allocations, "one cell per wrapper");

        final long deadline = System.nanoTime() + RACE_BUDGET_NANOS;
        final Rendezvous rendezvous = new Rendezvous();
        final AtomicInteger raced = new AtomicInteger();
        final ConcurrentLinkedQueue<Throwable> failures = new ConcurrentLinkedQueue<>();
        final Release[] pair = {first, second};
        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < 2; t++) {
            final int thread = t;
            threads.add(new Thread(() -> {
                try {
                    for (int i = 0; i < RACES; i++) {
                        if (thread == 0 && System.nanoTime() > deadline) {
                            rendezvous.stop();  // a slow machine: the rest are released below
                        }
                        if (!rendezvous.meet(i)) {
                            break;
                        }
                        for (int spin = headStart(i, thread); spin > 0; spin--) {
                            Thread.onSpinWait();
                        }
                        pair[thread].on(wrappers[i]);
                        if (thread == 0) {
                            raced.incrementAndGet();
                        }
                    }
                } catch (Throwable e) {
                    failures.add(e);
                    rendezvous.stop();
                }
            }, "release-" + pair[t]));
        }
        threads.forEach(Thread::start);
        for (Thread t : threads) {
            t.join();
        }
        // What the threads did not reach is released here, one thread, so nothing stays entered.
        for (CellWrapper w : wrappers) {
            w.close();
        }
        if (!failures.isEmpty()) {
            AssertionError e = new AssertionError("a release threw");
            failures.forEach(e::addSuppressed);
            throw e;
        }

        for (CellWrapper w : wrappers) {
            assertEquals(0, w.address(), "a released wrapper has no address");
            assertTrue(w.isNULL());
            assertFalse(w.ownsCell(), "a released wrapper owns nothing");
        }
        assertEquals(RACES, AllocSeam.frees() - frees, "every cell freed exactly once");
        assertTrue(raced.get() > 0, "no race ran");
        if (raced.get() < RACES) {
            System.out.printf("release race %s %s/%s: %d of %d steps within the time budget%n",
                    f, first, second, raced.get(), RACES);
        }
    }

    // ---- A registry lock that cannot be taken ----

    @ParameterizedTest
    @MethodSource("families")
    void creationThatCannotTakeTheLockFailsAndFreesItsCell(Family f) {
        settleFinalizers();
        long allocations = AllocSeam.allocations();
        long frees = AllocSeam.frees();
        AllocSeam.failNextLocks(1);
        try {
            CellWrapper w = f.create().get();
            w.close();
            fail("created a " + f + " without the registry lock");
        } catch (InternalError e) {
            assertEquals(LOCK_FAILURE, e.getMessage());
        } finally {
            AllocSeam.failNextLocks(0);
        }
        long allocated = AllocSeam.allocations() - allocations;
        assertEquals(allocated, AllocSeam.frees() - frees, "the cell allocated for the failed creation is freed");
        assertTrue(allocated <= 1, "at most one cell allocated: " + allocated);

        try (CellWrapper w = f.create().get()) {
            assertEquals(f.value(), f.read().apply(w), "creation works again once the lock can be taken");
        }
        assertEquals(AllocSeam.allocations() - allocations, AllocSeam.frees() - frees);
    }

    static Stream<Arguments> familiesAndReleases() {
        return FAMILIES.stream().flatMap(f -> Stream.of(Release.CLOSE, Release.DELETEP).map(r -> Arguments.of(f, r)));
    }

    @ParameterizedTest(name = "{0}.{1}")
    @MethodSource("familiesAndReleases")
    void releaseThatCannotTakeTheLockChangesNothingAndMayBeRepeated(Family f, Release how) {
        settleFinalizers();
        CellWrapper w = f.create().get();
        try {
            final long address = w.address();
            final long frees = AllocSeam.frees();
            assertNotEquals(0, address);
            assertTrue(StressNatives.isEntered(address));

            AllocSeam.failNextLocks(1);
            InternalError e = assertThrows(InternalError.class, () -> how.on(w));
            AllocSeam.failNextLocks(0);
            assertEquals(LOCK_FAILURE, e.getMessage());
            assertEquals(frees, AllocSeam.frees(), "the cell is not freed");
            assertEquals(address, w.address(), "the wrapper keeps its address");
            assertFalse(w.isNULL());
            assertTrue(w.ownsCell(), "the wrapper still owns its cell");
            assertTrue(StressNatives.isEntered(address), "the registry entry stays");
            assertEquals(f.value(), f.read().apply(w), "the value still reads");

            how.on(w);
            assertEquals(frees + 1, AllocSeam.frees(), "the repeated release frees the cell");
            assertEquals(0, w.address());
            assertTrue(w.isNULL());
            assertFalse(StressNatives.isEntered(address), "the registry entry is gone");

            how.on(w);
            w.close();
            assertEquals(frees + 1, AllocSeam.frees(), "later releases do nothing");
        } finally {
            AllocSeam.failNextLocks(0);
            w.close();
        }
    }

    /**
     * A write into a buffer the library allocated, whose capacity the registry keeps. The byte strings'
     * text goes through their natives: on the foreign-memory path, setString writes ASCII text from Java,
     * bounded by the capacity the wrapper knows, and takes no lock.
     */
    record CheckedWrite(String name, Function<String, CellWrapper> create, BiConsumer<CellWrapper, String> write) {
        @Override
        public String toString() {
            return name;
        }
    }

    static Stream<CheckedWrite> checkedWrites() {
        return Stream.of(
                new CheckedWrite("PCHAR.setString", PCHAR::new, (w, s) -> ((PCHAR) w).setString_pS(s)),
                new CheckedWrite("PCHAR.setBytes", PCHAR::new, (w, s) -> ((PCHAR) w).setBytes(ascii(s))),
                new CheckedWrite("PUCHAR.setString", PUCHAR::new, (w, s) -> ((PUCHAR) w).setString_pS(s)),
                new CheckedWrite("PWCHAR.setString", PWCHAR::new, (w, s) -> ((PWCHAR) w).setString(s)),
                new CheckedWrite("PWCHAR.setBytes", PWCHAR::new, (w, s) -> ((PWCHAR) w).setBytes(ascii(s))));
    }

    static byte[] ascii(String s) {
        return s.getBytes(StandardCharsets.US_ASCII);
    }

    @ParameterizedTest
    @MethodSource("checkedWrites")
    void writeWhoseCapacityCheckCannotTakeTheLockChangesNothing(CheckedWrite c) {
        settleFinalizers();
        try (CellWrapper w = c.create().apply("abcdef")) {
            AllocSeam.failNextLocks(1);
            InternalError e = assertThrows(InternalError.class, () -> c.write().accept(w, "xy"));
            AllocSeam.failNextLocks(0);
            assertEquals(LOCK_FAILURE, e.getMessage());
            assertEquals("abcdef", w.toString(), "nothing is written");

            c.write().accept(w, "xy");
            assertEquals("xy", w.toString(), "the write succeeds once the lock can be taken");
            assertThrows(IndexOutOfBoundsException.class, () -> c.write().accept(w, "abcdefg"),
                    "and the capacity is still checked");
            assertEquals("xy", w.toString());
        }
    }

    // ---- Addresses and released wrappers ----

    @Test
    void addressReadsTheHandleAsAnUnsignedAddress() throws Exception {
        Field handle = __J2CPP_.class.getDeclaredField("handle");
        assertSame(WIDE ? long.class : int.class, handle.getType(), "handle is as wide as a C pointer");
        boolean narrow = handle.getType() == int.class;
        // Addresses in the upper half of a 32-bit space, and on 64-bit one beyond 32 bits.
        long[] addresses = {0xF0000010L, 0x80000000L, 0xFFFFFFF0L, 0x7FFFFFF0L, WIDE ? 0x00007FFFF0000010L : 0x10L};
        PINT proxy = new PINT(new __NullConstructor_());
        try {
            for (long address : addresses) {
                if (narrow) {
                    handle.setInt(proxy, (int) address);
                } else {
                    handle.setLong(proxy, address);
                }
                assertEquals(address, proxy.address(), "0x" + Long.toHexString(address));
            }
        } finally {
            // Nothing may reach the made-up address, not even the finalizer of the proxy.
            if (narrow) {
                handle.setInt(proxy, 0);
            } else {
                handle.setLong(proxy, 0L);
            }
            proxy.close();
        }
        assertEquals(0, proxy.address());
    }

    @Test
    void closedWrappersStandForNoCellAndTheirFinalizersFreeNothing() throws Exception {
        settleFinalizers();
        final long allocations = AllocSeam.allocations();
        final long frees = AllocSeam.frees();
        ReferenceQueue<CellWrapper> queue = new ReferenceQueue<>();
        List<PhantomReference<CellWrapper>> refs = makeReleaseAndDrop(queue);
        final int count = refs.size();
        assertEquals(count, AllocSeam.allocations() - allocations);
        assertEquals(count, AllocSeam.frees() - frees, "each release freed its cell");

        // A phantom reference is enqueued only once its wrapper was finalized and collected.
        int collected = 0;
        long until = System.currentTimeMillis() + 60_000;
        while (collected < count && System.currentTimeMillis() < until) {
            System.gc();
            System.runFinalization();
            while (queue.remove(50) != null) {
                collected++;
            }
        }
        assertEquals(count, collected, "released wrappers are collected: no global reference is left");
        assertEquals(count, AllocSeam.frees() - frees, "the finalizers freed nothing more");
        assertEquals(count, AllocSeam.allocations() - allocations);
        refs.clear();
    }

    /**
     * Makes wrappers of every family, releases each by every way, and drops them. A separate frame,
     * so that no local variable keeps the last of them reachable.
     */
    static List<PhantomReference<CellWrapper>> makeReleaseAndDrop(ReferenceQueue<CellWrapper> queue) {
        List<PhantomReference<CellWrapper>> refs = new ArrayList<>();
        for (Family f : FAMILIES) {
            for (Release how : Release.values()) {
                CellWrapper w = f.create().get();
                how.on(w);
                assertEquals(0, w.address(), f + " after " + how);
                assertTrue(w.isNULL(), f + " after " + how);
                assertFalse(w.ownsCell(), f + " after " + how);
                Release.FINALIZE.on(w);  // the finalizer of a released wrapper does nothing
                w.close();
                if (w instanceof StringWrapper p) {
                    assertThrows(IllegalStateException.class, p::toString, f + " after " + how);
                    assertThrows(IllegalStateException.class, p::toBytes, f + " after " + how);
                }
                if (w instanceof PINT p) {
                    assertThrows(IllegalStateException.class, p::intValue, f + " after " + how);
                    assertThrows(IllegalStateException.class, () -> p.setIntValue(1), f + " after " + how);
                }
                refs.add(new PhantomReference<>(w, queue));
            }
        }
        return refs;
    }
}
