package com.zelmo.qev.nuv.j2cppaccess;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.condition.DisabledIfSystemProperty;
import org.junit.jupiter.api.condition.EnabledIfSystemProperty;

/**
 * The leak diagnostic. The suite's main run has it off; CTest runs this class once more with
 * -Dcom.zelmo.qev.nuv.j2cppaccess.leaks=track (java.leaks), where the tracking tests run. The report
 * at exit is checked on a small leaking program in a child JVM (tests/load_check.cmake).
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
