package com.zelmo.qev.nuv.j2cppaccess;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.ref.WeakReference;
import java.util.ArrayList;
import java.util.List;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.ThreadLocalRandom;
import java.util.concurrent.atomic.AtomicLong;
import java.util.concurrent.atomic.AtomicLongArray;
import java.util.function.IntFunction;
import org.junit.jupiter.api.Test;

/**
 * Java threads create, use and release wrappers of every family (by deletep, by close, and by
 * dropping them after deletep so the collector finalizes them) while other threads ask the registry
 * and get-or-create about the same addresses from C++. Afterwards nothing of the test is entered,
 * every owned cell was freed exactly once, and every released wrapper was collected.
 */
class StressTest {
    static final long RUN_MILLIS = Long.getLong("stress.millis", 3000);
    static final int JAVA_THREADS = 4;
    static final int CPP_THREADS = 2;

    /** One creator per family; each wrapper owns its cell. */
    static final List<IntFunction<CellWrapper>> FAMILIES = List.of(
            i -> { PINT w = new PINT(i); w.setIntValue(w.intValue() + 1); return w; },
            i -> { PDOUBLE w = new PDOUBLE(i); w.setDoubleValue(w.doubleValue() / 2); return w; },
            i -> { RULONG w = new RULONG(i); w.setUlongValue(-1L); return w; },
            i -> { RSHORT w = new RSHORT((short) i); w.shortValue(); return w; },
            i -> { PCHAR w = new PCHAR("stress " + i); w.toString(); return w; },
            i -> { PUCHAR w = new PUCHAR(new byte[] {1, 2, 3}); w.toBytes(); return w; },
            i -> { PWCHAR w = new PWCHAR("w" + i); w.toString(); return w; },
            i -> { RCHAR w = new RCHAR('x'); w.charValue(); return w; },
            i -> { RWCHAR w = new RWCHAR('\u4e2d'); w.wcharValue(); return w; });

    /**
     * Proxy classes for the C++ lookups. The addresses may belong to cells that were just freed, so
     * only classes whose proxies never read the storage (no stringSize) are named.
     */
    static final String[] PROXY_CLASSES = {
        "com/zelmo/qev/nuv/j2cppaccess/PINT", "com/zelmo/qev/nuv/j2cppaccess/RWCHAR",
        "com/zelmo/qev/nuv/j2cppaccess/PDOUBLE"};

    @Test
    void wrappersAndCppCallersShareTheRegistry() throws Exception {
        final long allocations = AllocSeam.allocations();
        final long frees = AllocSeam.frees();
        final AtomicLongArray recent = new AtomicLongArray(64);
        final Set<Long> addresses = ConcurrentHashMap.newKeySet();
        final List<WeakReference<CellWrapper>> released = new ArrayList<>();
        final AtomicLong operations = new AtomicLong();
        final AtomicLong inconsistent = new AtomicLong();
        final long deadline = System.currentTimeMillis() + RUN_MILLIS;
        final List<Throwable> failures = new ArrayList<>();

        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < JAVA_THREADS; t++) {
            threads.add(new Thread(() -> {
                List<WeakReference<CellWrapper>> mine = new ArrayList<>();
                ThreadLocalRandom rnd = ThreadLocalRandom.current();
                for (int i = 0; System.currentTimeMillis() < deadline; i++) {
                    CellWrapper w = FAMILIES.get(rnd.nextInt(FAMILIES.size())).apply(i);
                    long address = w.address();
                    addresses.add(address);
                    recent.set(rnd.nextInt(recent.length()), address);
                    switch (i % 3) {
                        case 0 -> w.deletep();
                        case 1 -> w.close();
                        default -> {
                            w.deletep();  // then dropped: the finalizer runs the release once more
                        }
                    }
                    mine.add(new WeakReference<>(w));
                    operations.incrementAndGet();
                }
                synchronized (released) {
                    released.addAll(mine);
                }
            }, "java-" + t));
        }
        for (int t = 0; t < CPP_THREADS; t++) {
            threads.add(new Thread(() -> {
                Object marker = new Object();
                ThreadLocalRandom rnd = ThreadLocalRandom.current();
                while (System.currentTimeMillis() < deadline) {
                    long address = recent.get(rnd.nextInt(recent.length()));
                    if (address == 0) {
                        continue;
                    }
                    if (StressNatives.lookup(address, PROXY_CLASSES[rnd.nextInt(PROXY_CLASSES.length)]) < 0) {
                        inconsistent.incrementAndGet();
                    }
                    StressNatives.enterAndRemove(address, marker);
                    operations.incrementAndGet();
                }
            }, "cpp-" + t));
        }
        for (Thread th : threads) {
            th.setUncaughtExceptionHandler((th2, e) -> {
                synchronized (failures) {
                    failures.add(e);
                }
            });
            th.start();
        }
        for (Thread th : threads) {
            th.join();
        }
        assertTrue(failures.isEmpty(), () -> "thread failed: " + failures);
        assertEquals(0, inconsistent.get(), "get-or-create failed on an address in use");

        // Every released wrapper becomes collectable: its global reference is gone.
        long until = System.currentTimeMillis() + 60_000;
        int alive;
        do {
            System.gc();
            System.runFinalization();
            alive = 0;
            for (WeakReference<CellWrapper> ref : released) {
                if (ref.get() != null) {
                    alive++;
                }
            }
        } while (alive > 0 && System.currentTimeMillis() < until);
        assertEquals(0, alive, "released wrappers still reachable (a global reference leaked)");

        for (long address : addresses) {
            assertTrue(!StressNatives.isEntered(address), "entry left for 0x" + Long.toHexString(address));
        }
        assertEquals(AllocSeam.allocations() - allocations, AllocSeam.frees() - frees,
                "every owned cell freed exactly once");
        System.out.printf("stress: %d operations on %d Java and %d C++ threads, %d distinct addresses%n",
                operations.get(), JAVA_THREADS, CPP_THREADS, addresses.size());
    }
}
