package qevbench;

import com.zelmo.qev.nuv.j2cppaccess.CellWrapper;
import com.zelmo.qev.nuv.j2cppaccess.LiveWrappers;
import com.zelmo.qev.nuv.j2cppaccess.PDOUBLE;
import com.zelmo.qev.nuv.j2cppaccess.PINT;
import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.lang.invoke.MethodHandle;
import java.lang.invoke.MethodHandles;
import java.lang.invoke.MethodType;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.concurrent.BrokenBarrierException;
import java.util.concurrent.CyclicBarrier;

/**
 * The Java-facing natives of the library timed from Java, each beside the bare JNI sequence it must
 * make ({@link BareNatives}): numeric getters and setters, the byte and wide string wrappers, the
 * character wrappers, and creation plus release. Every figure is the median of several timed runs
 * of a {@link System#nanoTime()} loop after a warm-up, the library's runs alternating with the bare
 * runs ({@link Timing}); the empty native call, timed alone first and then beside every row, is the
 * floor that the report divides by.
 *
 * <p>The same program times the default and the fast build of the library: each process loads the one
 * that its class and library paths name.
 *
 * <p>The string and character wrapper classes are reached through method handles looked up by name,
 * so a class or native that does not exist yet gives an "n/a" row instead of a failed build or run.
 * A {@code static final} method handle is a constant to the JIT compiler, which inlines the call.
 *
 * <p>The leak diagnostic's cost ({@link #leakTracking()}) is timed in child JVMs, since its property
 * is read once per JVM: {@code JavaBench --tracking-child} is such a child.
 *
 * <p>Usage: {@code JavaBench <output.tsv> [families]}; with families (their names separated by commas),
 * only their rows and the floor run.
 */
public final class JavaBench {
    private static final String PKG = "com.zelmo.qev.nuv.j2cppaccess.";

    /** The empty JNI native call, timed alone first and then beside every row. */
    private static final Timing.Floor FLOOR = new Timing.Floor();

    /** Per wrapper class, the lookups that failed, as the reason its "n/a" rows give. */
    private static final Map<String, String> MISSING = new HashMap<>();

    private static final MethodHandle PCHAR_NEW = constructor("PCHAR", String.class);
    private static final MethodHandle PCHAR_NEW_SIZED = constructor("PCHAR", int.class);
    private static final MethodHandle PCHAR_TO_STRING = virtual("PCHAR", "toString", String.class);
    private static final MethodHandle PCHAR_SET = virtual("PCHAR", "setString", void.class, String.class);
    private static final MethodHandle PWCHAR_NEW = constructor("PWCHAR", String.class);
    private static final MethodHandle PWCHAR_NEW_SIZED = constructor("PWCHAR", int.class);
    private static final MethodHandle PWCHAR_TO_STRING = virtual("PWCHAR", "toString", String.class);
    private static final MethodHandle PWCHAR_SET = virtual("PWCHAR", "setString", void.class, String.class);
    private static final MethodHandle RCHAR_NEW = constructor("RCHAR", char.class);
    private static final MethodHandle RCHAR_GET = virtual("RCHAR", "charValue", char.class);
    private static final MethodHandle RCHAR_SET = virtual("RCHAR", "setCharValue", void.class, char.class);
    private static final MethodHandle RWCHAR_NEW = constructor("RWCHAR", char.class);
    private static final MethodHandle RWCHAR_GET = virtual("RWCHAR", "wcharValue", char.class);
    private static final MethodHandle RWCHAR_SET = virtual("RWCHAR", "setWcharValue", void.class, char.class);

    /** The property that turns the leak diagnostic on, and the family of its rows. */
    private static final String LEAKS_PROPERTY = PKG + "leaks";
    private static final String LEAK_FAMILY = "leak tracking";
    /** Thread counts of the leak-tracking rows; child JVMs per side of them (off, on, in turn). */
    private static final int[] TRACKING_THREADS = {1, 4};
    private static final int TRACKING_CHILDREN = 2;
    /** Length of one timed run in a leak-tracking child, and how many it makes per thread count. */
    private static final long TRACKING_RUN_NS = 25_000_000L;
    private static final int TRACKING_RUNS = 5;

    /**
     * Zero; not final, so that the JIT compiler cannot tell which element of a one-element array of
     * wrappers a loop reaches ({@code cells[i & cellMask]}). Where a wrapper reaches its cell without a
     * native call (the foreign-memory path), a loop over one fixed wrapper would let the compiler hoist
     * the read out of the loop or keep only the last write; so every iteration makes its own access.
     */
    private static int cellMask;

    /** When set, only the rows of these families (and the floor) run. */
    private static java.util.Set<String> only;

    private final ResultFile out;

    private JavaBench(ResultFile out) {
        this.out = out;
    }

    /**
     * Runs every benchmark and writes one line per row.
     *
     * @param args the output file
     * @throws IOException when the output cannot be written
     */
    public static void main(String[] args) throws IOException {
        if (args.length == 1 && args[0].equals("--tracking-child")) {
            trackingChild();
            return;
        }
        if (args.length < 1 || args.length > 2) {
            System.err.println("usage: JavaBench <output.tsv> [family,...]");
            System.exit(2);
        }
        only = args.length == 2 ? java.util.Set.of(args[1].split(",")) : null;
        try (ResultFile out = new ResultFile(args[0], "java")) {
            JavaBench bench = new JavaBench(out);
            bench.floor();
            bench.numeric();
            bench.strings("byte strings", "PCHAR", PCHAR_NEW, PCHAR_NEW_SIZED,
                    PCHAR_TO_STRING != null && PCHAR_SET != null);
            bench.strings("wide strings", "PWCHAR", PWCHAR_NEW, PWCHAR_NEW_SIZED,
                    PWCHAR_TO_STRING != null && PWCHAR_SET != null);
            bench.characters();
            bench.createRelease();
            bench.leakTracking();
        }
        if (Timing.sink() == 42) {
            System.err.println("(checksum)");
        }
    }

    // ---- the rows ----

    private void floor() {
        double[] floor = FLOOR.measure();
        out.row("floor", "empty JNI native call", "", floor[0], floor[0], Double.NaN,
                "runs " + (int) floor[1] + "/" + (int) floor[2]);
    }

    private void numeric() {
        String family = "numeric wrappers";
        PINT pint = new PINT(7);
        PDOUBLE pdouble = new PDOUBLE(0.5);
        PINT[] pints = {pint};
        PDOUBLE[] pdoubles = {pdouble};
        row(family, "PINT.intValue", "", n -> {
            long s = 0;
            for (int i = 0; i < n; i++) {
                s += pints[i & cellMask].intValue();
            }
            return s;
        }, n -> {
            long s = 0;
            for (int i = 0; i < n; i++) {
                s += BareNatives.intValue(pints[i & cellMask]);
            }
            return s;
        });
        row(family, "PINT.setIntValue", "", n -> {
            for (int i = 0; i < n; i++) {
                pints[i & cellMask].setIntValue(i);
            }
            return n;
        }, n -> {
            for (int i = 0; i < n; i++) {
                BareNatives.setIntValue(pints[i & cellMask], i);
            }
            return n;
        });
        row(family, "PDOUBLE.doubleValue", "", n -> {
            double s = 0;
            for (int i = 0; i < n; i++) {
                s += pdoubles[i & cellMask].doubleValue();
            }
            return (long) s;
        }, n -> {
            double s = 0;
            for (int i = 0; i < n; i++) {
                s += BareNatives.doubleValue(pdoubles[i & cellMask]);
            }
            return (long) s;
        });
        row(family, "PDOUBLE.setDoubleValue", "", n -> {
            for (int i = 0; i < n; i++) {
                pdoubles[i & cellMask].setDoubleValue(i);
            }
            return n;
        }, n -> {
            for (int i = 0; i < n; i++) {
                BareNatives.setDoubleValue(pdoubles[i & cellMask], i);
            }
            return n;
        });
        pint.close();
        pdouble.close();
    }

    private void strings(String family, String cls, MethodHandle create, MethodHandle sized, boolean haveAccessors) {
        boolean wide = cls.equals("PWCHAR");
        for (int length : new int[] {16, 1024}) {
            String text = Timing.text(length);
            String parameter = length + " chars";
            if (create == null || sized == null || !haveAccessors) {
                missing(family, cls + " create + close", parameter, MISSING.get(cls));
                missing(family, cls + ".toString", parameter, MISSING.get(cls));
                missing(family, cls + ".setString", parameter, MISSING.get(cls));
                if (!wide) {
                    missing(family, cls + " setString + toString", parameter, MISSING.get(cls));
                }
                continue;
            }
            CellWrapper reader;
            CellWrapper writer;
            try {
                reader = (CellWrapper) create.invokeExact(text);
                writer = (CellWrapper) sized.invokeExact(length);
            } catch (Throwable t) {
                missing(family, cls + " create + close", parameter, t.toString());
                missing(family, cls + ".toString", parameter, t.toString());
                missing(family, cls + ".setString", parameter, t.toString());
                if (!wide) {
                    missing(family, cls + " setString + toString", parameter, t.toString());
                }
                continue;
            }
            Object readObject = reader;
            Object writeObject = writer;
            if (wide) {
                row(family, cls + " create + close", parameter, n -> {
                    long s = 0;
                    for (int i = 0; i < n; i++) {
                        CellWrapper w = (CellWrapper) PWCHAR_NEW.invokeExact(text);
                        s += w.address();
                        w.close();
                    }
                    return s;
                }, n -> {
                    long s = 0;
                    for (int i = 0; i < n; i++) {
                        BenchCell c = new BenchCell(true);
                        BareNatives.createWideString(c, text);
                        s += c.address();
                        c.close();
                    }
                    return s;
                });
                row(family, cls + ".toString", parameter, n -> {
                    long s = 0;
                    for (int i = 0; i < n; i++) {
                        s += ((String) PWCHAR_TO_STRING.invokeExact(readObject)).length();
                    }
                    return s;
                }, n -> {
                    long s = 0;
                    for (int i = 0; i < n; i++) {
                        s += BareNatives.wideStringToString(readObject).length();
                    }
                    return s;
                });
                row(family, cls + ".setString", parameter, n -> {
                    for (int i = 0; i < n; i++) {
                        PWCHAR_SET.invokeExact(writeObject, text);
                    }
                    return n;
                }, n -> {
                    for (int i = 0; i < n; i++) {
                        BareNatives.wideStringSet(writeObject, text);
                    }
                    return n;
                });
            } else {
                row(family, cls + " create + close", parameter, n -> {
                    long s = 0;
                    for (int i = 0; i < n; i++) {
                        CellWrapper w = (CellWrapper) PCHAR_NEW.invokeExact(text);
                        s += w.address();
                        w.close();
                    }
                    return s;
                }, n -> {
                    long s = 0;
                    for (int i = 0; i < n; i++) {
                        BenchCell c = new BenchCell(true);
                        BareNatives.createByteString(c, text);
                        s += c.address();
                        c.close();
                    }
                    return s;
                });
                row(family, cls + ".toString", parameter, n -> {
                    long s = 0;
                    for (int i = 0; i < n; i++) {
                        s += ((String) PCHAR_TO_STRING.invokeExact(readObject)).length();
                    }
                    return s;
                }, n -> {
                    long s = 0;
                    for (int i = 0; i < n; i++) {
                        s += BareNatives.byteStringToString(readObject).length();
                    }
                    return s;
                });
                row(family, cls + ".setString", parameter, n -> {
                    for (int i = 0; i < n; i++) {
                        PCHAR_SET.invokeExact(writeObject, text);
                    }
                    return n;
                }, n -> {
                    for (int i = 0; i < n; i++) {
                        BareNatives.byteStringSet(writeObject, text);
                    }
                    return n;
                });
                // A string's round trip through the cell, as a caller passes text in and reads it back.
                row(family, cls + " setString + toString", parameter, n -> {
                    long s = 0;
                    for (int i = 0; i < n; i++) {
                        PCHAR_SET.invokeExact(writeObject, text);
                        s += ((String) PCHAR_TO_STRING.invokeExact(writeObject)).length();
                    }
                    return s;
                }, n -> {
                    long s = 0;
                    for (int i = 0; i < n; i++) {
                        BareNatives.byteStringSet(writeObject, text);
                        s += BareNatives.byteStringToString(writeObject).length();
                    }
                    return s;
                });
            }
            reader.close();
            writer.close();
        }
    }

    private void characters() {
        String family = "character wrappers";
        CellWrapper rchar = null;
        CellWrapper rwchar = null;
        String rcharMissing = MISSING.getOrDefault("RCHAR", "");
        String rwcharMissing = MISSING.getOrDefault("RWCHAR", "");
        try {
            if (rcharMissing.isEmpty()) {
                rchar = (CellWrapper) RCHAR_NEW.invokeExact('A');
            }
        } catch (Throwable t) {
            rcharMissing = t.toString();
        }
        try {
            if (rwcharMissing.isEmpty()) {
                rwchar = (CellWrapper) RWCHAR_NEW.invokeExact('A');
            }
        } catch (Throwable t) {
            rwcharMissing = t.toString();
        }
        if (rchar == null) {
            missing(family, "RCHAR.charValue", "", rcharMissing);
            missing(family, "RCHAR.setCharValue", "", rcharMissing);
        } else {
            Object[] cells = {rchar};
            row(family, "RCHAR.charValue", "", n -> {
                long s = 0;
                for (int i = 0; i < n; i++) {
                    s += (char) RCHAR_GET.invokeExact(cells[i & cellMask]);
                }
                return s;
            }, n -> {
                long s = 0;
                for (int i = 0; i < n; i++) {
                    s += BareNatives.narrowCharValue(cells[i & cellMask]);
                }
                return s;
            });
            row(family, "RCHAR.setCharValue", "", n -> {
                for (int i = 0; i < n; i++) {
                    RCHAR_SET.invokeExact(cells[i & cellMask], (char) i);
                }
                return n;
            }, n -> {
                for (int i = 0; i < n; i++) {
                    BareNatives.setNarrowCharValue(cells[i & cellMask], (char) i);
                }
                return n;
            });
            rchar.close();
        }
        if (rwchar == null) {
            missing(family, "RWCHAR.wcharValue", "", rwcharMissing);
            missing(family, "RWCHAR.setWcharValue", "", rwcharMissing);
        } else {
            Object[] cells = {rwchar};
            row(family, "RWCHAR.wcharValue", "", n -> {
                long s = 0;
                for (int i = 0; i < n; i++) {
                    s += (char) RWCHAR_GET.invokeExact(cells[i & cellMask]);
                }
                return s;
            }, n -> {
                long s = 0;
                for (int i = 0; i < n; i++) {
                    s += BareNatives.wideCharValue(cells[i & cellMask]);
                }
                return s;
            });
            row(family, "RWCHAR.setWcharValue", "", n -> {
                for (int i = 0; i < n; i++) {
                    RWCHAR_SET.invokeExact(cells[i & cellMask], (char) i);
                }
                return n;
            }, n -> {
                for (int i = 0; i < n; i++) {
                    BareNatives.setWideCharValue(cells[i & cellMask], (char) i);
                }
                return n;
            });
            rwchar.close();
        }
    }

    private void createRelease() {
        row("create+release", "new PINT(1) + close()", "", n -> {
            long s = 0;
            for (int i = 0; i < n; i++) {
                PINT p = new PINT(1);
                s += p.address();
                p.close();
            }
            return s;
        }, n -> {
            long s = 0;
            for (int i = 0; i < n; i++) {
                BenchCell c = new BenchCell(true);
                BareNatives.createInt(c, 1);
                s += c.address();
                c.close();
            }
            return s;
        });
    }

    /**
     * {@code new PINT(1)} + {@code close()} with the leak diagnostic on ({@code -D...leaks=track}, the
     * row's library figure) and off (its bare figure), on 1 and on 4 threads at once; a figure is the
     * wall time of a timed run over the creations of all its threads. The property is read once per
     * JVM, so each side runs in child JVMs started with this JVM's options; off and on take turns,
     * {@link #TRACKING_CHILDREN} children each, so that drift of the machine touches both alike, and
     * each side's figure is the median over its children. The ratio on ÷ off is the cost of tracking.
     */
    private void leakTracking() {
        if (only != null && !only.contains(LEAK_FAMILY)) {
            return;
        }
        String operation = "new PINT(1) + close(), tracking on (bare: off)";
        double[][] off = new double[TRACKING_CHILDREN][];
        double[][] on = new double[TRACKING_CHILDREN][];
        try {
            for (int c = 0; c < TRACKING_CHILDREN; c++) {
                off[c] = trackingChildRun(false);
                on[c] = trackingChildRun(true);
            }
        } catch (IOException | InterruptedException | RuntimeException e) {
            for (int threads : TRACKING_THREADS) {
                missing(LEAK_FAMILY, operation, threadsText(threads), e.toString());
            }
            return;
        }
        StringBuilder ratios = new StringBuilder("  leak tracking: on ÷ off =");
        for (int i = 0; i < TRACKING_THREADS.length; i++) {
            double[] offNs = new double[TRACKING_CHILDREN];
            double[] onNs = new double[TRACKING_CHILDREN];
            for (int c = 0; c < TRACKING_CHILDREN; c++) {
                offNs[c] = off[c][i];
                onNs[c] = on[c][i];
            }
            double offMedian = Timing.median(offNs);
            double onMedian = Timing.median(onNs);
            out.row(LEAK_FAMILY, operation, threadsText(TRACKING_THREADS[i]), onMedian, offMedian, Double.NaN,
                    "child JVMs, " + TRACKING_CHILDREN + " per side, taking turns");
            ratios.append(String.format(Locale.ROOT, "%s %.2f× (%s)", i == 0 ? "" : ",", onMedian / offMedian,
                    threadsText(TRACKING_THREADS[i])));
        }
        System.err.println(ratios);
    }

    private static String threadsText(int threads) {
        return threads == 1 ? "1 thread" : threads + " threads";
    }

    /**
     * Runs one leak-tracking child JVM: this JVM's options, class path and library path, with the
     * diagnostic's property set to {@code track} or left out.
     *
     * @return ns per creation + close, one per entry of {@link #TRACKING_THREADS}
     */
    private static double[] trackingChildRun(boolean tracking) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>();
        command.add(Paths.get(System.getProperty("java.home"), "bin", "java").toString());
        for (String option : ManagementFactory.getRuntimeMXBean().getInputArguments()) {
            if (!option.startsWith("-D" + LEAKS_PROPERTY + "=")) {
                command.add(option);
            }
        }
        // A smaller heap than the parent's, still touched at start (1 GB takes seconds per child on a
        // busy machine; an untouched heap makes the side that allocates more, tracking, pay for page
        // faults): a young generation of 128 MB keeps collections rare within a timed run.
        command.add("-Xms256m");
        command.add("-Xmx256m");
        command.add("-Xmn128m");
        if (tracking) {
            command.add("-D" + LEAKS_PROPERTY + "=track");
        }
        command.add("-cp");
        command.add(System.getProperty("java.class.path"));
        command.add(JavaBench.class.getName());
        command.add("--tracking-child");
        Process child = new ProcessBuilder(command).redirectError(ProcessBuilder.Redirect.INHERIT).start();
        List<String> lines = new ArrayList<>();
        try (BufferedReader in = new BufferedReader(
                new InputStreamReader(child.getInputStream(), StandardCharsets.UTF_8))) {
            for (String line; (line = in.readLine()) != null; ) {
                lines.add(line);
            }
        }
        int exit = child.waitFor();
        if (exit != 0 || lines.size() != TRACKING_THREADS.length) {
            throw new IllegalStateException("tracking child (" + (tracking ? "on" : "off") + ") exited " + exit
                    + " with " + lines);
        }
        double[] ns = new double[TRACKING_THREADS.length];
        for (int i = 0; i < ns.length; i++) {
            ns[i] = Double.parseDouble(lines.get(i));
        }
        return ns;
    }

    /**
     * The child's side of {@link #leakTracking()}: per thread count, the median of
     * {@link #TRACKING_RUNS} timed runs after a warm-up, printed as ns per creation + close, one line
     * each. Exits non-zero when the diagnostic is not in the state the parent asked for.
     */
    private static void trackingChild() {
        boolean asked = "track".equals(System.getProperty(LEAKS_PROPERTY));
        if (LiveWrappers.isTracking() != asked) {
            System.err.println("tracking child: the diagnostic is not " + (asked ? "on" : "off"));
            System.exit(1);
        }
        try {
            for (int threads : TRACKING_THREADS) {
                int n = 1000;
                for (int warm = 0; warm < 3; warm++) {
                    createCloseRun(threads, n);
                }
                while (createCloseRun(threads, n) < TRACKING_RUN_NS) {
                    n *= 2;
                }
                double[] runs = new double[TRACKING_RUNS];
                for (int r = 0; r < runs.length; r++) {
                    runs[r] = (double) createCloseRun(threads, n) / ((long) n * threads);
                }
                System.out.println(String.format(Locale.ROOT, "%.3f", Timing.median(runs)));
            }
        } catch (InterruptedException | BrokenBarrierException e) {
            throw new IllegalStateException(e);
        }
        System.out.flush();
    }

    /** Wall ns of {@code threads} threads each doing {@code n} creations + closes, started together. */
    private static long createCloseRun(int threads, int n)
            throws InterruptedException, BrokenBarrierException {
        CyclicBarrier start = new CyclicBarrier(threads + 1);
        Thread[] workers = new Thread[threads];
        long[] sums = new long[threads];
        for (int t = 0; t < threads; t++) {
            int me = t;
            workers[t] = new Thread(() -> {
                try {
                    start.await();
                } catch (InterruptedException | BrokenBarrierException e) {
                    throw new IllegalStateException(e);
                }
                long s = 0;
                for (int i = 0; i < n; i++) {
                    PINT p = new PINT(1);
                    s += p.address();
                    p.close();
                }
                sums[me] = s;
            });
            workers[t].start();
        }
        start.await();
        long begin = System.nanoTime();
        for (Thread w : workers) {
            w.join();
        }
        long wall = System.nanoTime() - begin;
        for (long s : sums) {
            Timing.consume(s);
        }
        return wall;
    }

    // ---- measurement ----

    /** One row: both loops once as a probe (a failure gives "n/a"), then the timed pair. */
    private void row(String family, String operation, String parameter, Timing.Loop library, Timing.Loop bare) {
        if (only != null && !only.contains(family)) {
            return;
        }
        try {
            Timing.consume(library.run(1));
            Timing.consume(bare.run(1));
        } catch (Throwable t) {
            missing(family, operation, parameter, t.toString());
            return;
        }
        try {
            double[] m = Timing.measureBeside(FLOOR, library, bare);
            out.row(family, operation, parameter, m[0], m[1], m[2],
                    "runs " + (int) m[3] + "/" + (int) m[4] + ", floor " + (int) m[5]);
        } catch (Throwable t) {
            missing(family, operation, parameter, t.toString());
        }
    }

    private void missing(String family, String operation, String parameter, String why) {
        if (only != null && !only.contains(family)) {
            return;
        }
        out.missing(family, operation, parameter, why);
    }

    // ---- lookups ----

    private static Class<?> wrapperClass(String name) throws ClassNotFoundException {
        return Class.forName(PKG + name);
    }

    /** The constructor of the named wrapper class taking {@code argument}, as (argument)CellWrapper; null when missing. */
    private static MethodHandle constructor(String name, Class<?> argument) {
        try {
            return MethodHandles.publicLookup()
                    .findConstructor(wrapperClass(name), MethodType.methodType(void.class, argument))
                    .asType(MethodType.methodType(CellWrapper.class, argument));
        } catch (ReflectiveOperationException | LinkageError e) {
            noteMissing(name, name + "(" + argument.getSimpleName() + ")", e);
            return null;
        }
    }

    /** A public instance method of the named wrapper class, with an Object receiver; null when missing. */
    private static MethodHandle virtual(String name, String method, Class<?> result, Class<?>... arguments) {
        try {
            MethodHandle handle = MethodHandles.publicLookup()
                    .findVirtual(wrapperClass(name), method, MethodType.methodType(result, arguments));
            return handle.asType(handle.type().changeParameterType(0, Object.class));
        } catch (ReflectiveOperationException | LinkageError e) {
            noteMissing(name, name + "." + method, e);
            return null;
        }
    }

    private static void noteMissing(String cls, String what, Throwable e) {
        boolean noClass = e instanceof ClassNotFoundException || e instanceof NoClassDefFoundError;
        String reason = noClass ? "class " + cls + " not found" : what + " missing (" + e.getClass().getSimpleName() + ")";
        MISSING.merge(cls, reason, (a, b) -> a.contains(b) ? a : a + "; " + b);
    }
}
