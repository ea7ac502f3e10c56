package qevbench;

import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * The timing rules shared by the Java-side benchmark programs (the library's {@link JavaBench} and
 * the peer programs beside it): every figure is the median wall time per operation of several timed
 * runs of a {@link System#nanoTime()} loop after a warm-up, over the undisturbed runs only, and the
 * runs of the loops timed together alternate, so that drift of the machine touches them alike.
 */
final class Timing {
    private static final int RUNS = 11;
    private static final int MAX_ATTEMPTS = 41;
    private static final long RUN_NS = 3_000_000L;
    private static final long WARM_NS = 200_000_000L;

    private static final ThreadMXBean THREADS = ManagementFactory.getThreadMXBean();

    /** Runs {@code iterations} operations and returns a checksum, so that nothing is optimised away. */
    @FunctionalInterface
    interface Loop {
        long run(int iterations) throws Throwable;
    }

    private static long sink;

    private Timing() {
    }

    /**
     * Adds a checksum to the sink that keeps results alive.
     *
     * @param value the checksum
     */
    static void consume(long value) {
        sink += value;
    }

    /** @return the sum of every checksum so far, for a program to print when it is improbable */
    static long sink() {
        return sink;
    }

    /**
     * Median wall ns per iteration of each loop over undisturbed runs, the loops' runs taking turns
     * (in the reverse order every other round). A run is undisturbed when this thread was on a
     * processor for nearly all of its wall time: not descheduled in favour of another process, not
     * stopped for a garbage collection. A loop with fewer than RUNS undisturbed runs after
     * MAX_ATTEMPTS takes the median of what it has, and of all its runs when fewer than three were
     * undisturbed.
     *
     * @param loops the loops timed together
     * @return the medians of the loops in order, then the numbers of undisturbed runs behind them
     */
    static double[] measure(Loop... loops) {
        try {
            int[] iterations = new int[loops.length];
            for (int i = 0; i < loops.length; i++) {
                iterations[i] = calibrate(loops[i]);
            }
            return measure(loops, iterations);
        } catch (Throwable t) {
            throw new IllegalStateException(t);
        }
    }

    /**
     * As {@link #measure(Loop...)}, with the floor's runs taking turns with the loops' runs, so that a
     * loop's ratio to the floor is taken over the same stretch of time; a load that comes and goes
     * while a process runs then touches both alike.
     *
     * @return the medians of the loops in order and the floor's last, then the numbers of
     *     undisturbed runs behind them in the same order
     */
    static double[] measureBeside(Floor floor, Loop... loops) {
        try {
            Loop[] all = Arrays.copyOf(loops, loops.length + 1);
            all[loops.length] = floor.loop;
            int[] iterations = new int[all.length];
            for (int i = 0; i < loops.length; i++) {
                iterations[i] = calibrate(loops[i]);
            }
            iterations[loops.length] = floor.iterations();
            return measure(all, iterations);
        } catch (Throwable t) {
            throw new IllegalStateException(t);
        }
    }

    /**
     * The empty JNI native call of libqevbench_bare: the floor that every figure is divided by. It is
     * calibrated once; later rows time it beside their own loops ({@link #measureBeside}).
     */
    static final class Floor {
        private final Object any = new Object();
        final Loop loop = n -> {
            for (int i = 0; i < n; i++) {
                BareNatives.empty(any);
            }
            return n;
        };
        private int iterations;

        int iterations() throws Throwable {
            if (iterations == 0) {
                iterations = calibrate(loop);
            }
            return iterations;
        }

        /**
         * Times the floor alone, as two loops taking turns.
         *
         * @return the floor's median ns, then the numbers of undisturbed runs of the two loops
         */
        double[] measure() {
            try {
                int n = iterations();
                double[] pair = Timing.measure(new Loop[] {loop, loop}, new int[] {n, n});
                return new double[] {(pair[0] + pair[1]) / 2, pair[2], pair[3]};
            } catch (Throwable t) {
                throw new IllegalStateException(t);
            }
        }
    }

    private static double[] measure(Loop[] loops, int[] iterations) {
        try {
            int n = loops.length;
            Samples[] samples = new Samples[n];
            for (int i = 0; i < n; i++) {
                samples[i] = new Samples();
            }
            for (int attempt = 0; attempt < MAX_ATTEMPTS && !allDone(samples); attempt++) {
                for (int k = 0; k < n; k++) {
                    int i = attempt % 2 == 0 ? k : n - 1 - k;
                    samples[i].take(loops[i], iterations[i]);
                }
            }
            double[] result = new double[2 * n];
            for (int i = 0; i < n; i++) {
                result[i] = samples[i].median();
                result[n + i] = samples[i].clean.size();
            }
            return result;
        } catch (Throwable t) {
            throw new IllegalStateException(t);
        }
    }

    private static boolean allDone(Samples[] samples) {
        for (Samples s : samples) {
            if (s.clean.size() < RUNS) {
                return false;
            }
        }
        return true;
    }

    /** The timed runs of one loop. */
    private static final class Samples {
        final List<Double> clean = new ArrayList<>();
        final List<Double> all = new ArrayList<>();

        void take(Loop loop, int iterations) throws Throwable {
            if (clean.size() >= RUNS) {
                return;
            }
            long cpuStart = THREADS.getCurrentThreadCpuTime();
            long start = System.nanoTime();
            sink += loop.run(iterations);
            long wall = System.nanoTime() - start;
            long cpu = THREADS.getCurrentThreadCpuTime() - cpuStart;
            double perIteration = (double) wall / iterations;
            all.add(perIteration);
            if (cpu >= 0.9 * wall) {
                clean.add(perIteration);
            }
        }

        double median() {
            List<Double> values = clean.size() >= 3 ? clean : all;
            return Timing.median(values.stream().mapToDouble(Double::doubleValue).toArray());
        }
    }

    private static double time(Loop loop, int iterations) throws Throwable {
        long start = System.nanoTime();
        sink += loop.run(iterations);
        return (double) (System.nanoTime() - start) / iterations;
    }

    /** Warms the loop up for WARM_NS, then returns the iterations of one run of about RUN_NS. */
    private static int calibrate(Loop loop) throws Throwable {
        int iterations = 1;
        long spent = 0;
        double perIteration = 0;
        while (spent < WARM_NS) {
            perIteration = time(loop, iterations);
            spent += (long) (perIteration * iterations);
            if (perIteration * iterations < RUN_NS / 4.0 && iterations < (1 << 29)) {
                iterations *= 2;
            }
        }
        return (int) Math.max(1, Math.min(Integer.MAX_VALUE, RUN_NS / Math.max(perIteration, 1e-3)));
    }

    static double median(double[] values) {
        double[] sorted = values.clone();
        Arrays.sort(sorted);
        int n = sorted.length;
        return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }

    /**
     * @param length the number of characters
     * @return ASCII letters a..z repeated to {@code length} characters: one byte each in every charset
     *     the benchmarks run under, so byte and character counts agree
     */
    static String text(int length) {
        StringBuilder s = new StringBuilder(length);
        for (int i = 0; i < length; i++) {
            s.append((char) ('a' + i % 26));
        }
        return s.toString();
    }
}
