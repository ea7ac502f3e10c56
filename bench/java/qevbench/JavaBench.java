package qevbench;

import com.zelmo.qev.nuv.j2cppaccess.CellWrapper;
import com.zelmo.qev.nuv.j2cppaccess.PDOUBLE;
import com.zelmo.qev.nuv.j2cppaccess.PINT;
import java.io.IOException;
import java.io.PrintWriter;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.lang.invoke.MethodHandle;
import java.lang.invoke.MethodHandles;
import java.lang.invoke.MethodType;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * The Java-facing natives of the library timed from Java, each beside the bare JNI sequence it must
 * make ({@link BareNatives}): numeric getters and setters, the byte and wide string wrappers, the
 * character wrappers, and creation plus release. Every figure is the median of several timed runs
 * of a {@link System#nanoTime()} loop after a warm-up, the library's runs alternating with the bare
 * runs; the empty native call measured here is the floor that the report divides by.
 *
 * <p>The string and character wrapper classes are reached through method handles looked up by name,
 * so a class or native that does not exist yet gives an "n/a" row instead of a failed build or run.
 * A {@code static final} method handle is a constant to the JIT compiler, which inlines the call.
 *
 * <p>Usage: {@code JavaBench <output.tsv> [family]}; with a family, only its rows and the floor run.
 */
public final class JavaBench {
    private static final int RUNS = 11;
    private static final int MAX_ATTEMPTS = 41;
    private static final long RUN_NS = 3_000_000L;
    private static final long WARM_NS = 200_000_000L;
    private static final String PKG = "com.zelmo.qev.nuv.j2cppaccess.";

    /** Runs {@code iterations} operations and returns a checksum, so that nothing is optimised away. */
    @FunctionalInterface
    private interface Loop {
        long run(int iterations) throws Throwable;
    }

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

    private static final ThreadMXBean THREADS = ManagementFactory.getThreadMXBean();

    private static long sink;

    /** When set, only the rows of this family (and the floor) run. */
    private static String only;

    private final PrintWriter out;

    private JavaBench(PrintWriter out) {
        this.out = out;
    }

    /**
     * Runs every benchmark and writes one line per row.
     *
     * @param args the output file
     * @throws IOException when the output cannot be written
     */
    public static void main(String[] args) throws IOException {
        if (args.length < 1 || args.length > 2) {
            System.err.println("usage: JavaBench <output.tsv> [family]");
            System.exit(2);
        }
        only = args.length == 2 ? args[1] : null;
        try (PrintWriter out = new PrintWriter(Files.newBufferedWriter(Paths.get(args[0]), StandardCharsets.UTF_8))) {
            JavaBench bench = new JavaBench(out);
            bench.floor();
            bench.numeric();
            bench.strings("byte strings", "PCHAR", PCHAR_NEW, PCHAR_NEW_SIZED,
                    PCHAR_TO_STRING != null && PCHAR_SET != null);
            bench.strings("wide strings", "PWCHAR", PWCHAR_NEW, PWCHAR_NEW_SIZED,
                    PWCHAR_TO_STRING != null && PWCHAR_SET != null);
            bench.characters();
            bench.createRelease();
        }
        if (sink == 42) {
            System.err.println("(checksum)");
        }
    }

    // ---- the rows ----

    private void floor() {
        Object any = new Object();
        double[] pair = measure(n -> {
            for (int i = 0; i < n; i++) {
                BareNatives.empty(any);
            }
            return n;
        }, n -> {
            for (int i = 0; i < n; i++) {
                BareNatives.empty(any);
            }
            return n;
        });
        double ns = (pair[0] + pair[1]) / 2;
        write("floor", "empty JNI native call", "", new double[] {ns, ns},
                "runs " + (int) pair[2] + "/" + (int) pair[3]);
    }

    private void numeric() {
        String family = "numeric wrappers";
        PINT pint = new PINT(7);
        PDOUBLE pdouble = new PDOUBLE(0.5);
        row(family, "PINT.intValue", "", n -> {
            long s = 0;
            for (int i = 0; i < n; i++) {
                s += pint.intValue();
            }
            return s;
        }, n -> {
            long s = 0;
            for (int i = 0; i < n; i++) {
                s += BareNatives.intValue(pint);
            }
            return s;
        });
        row(family, "PINT.setIntValue", "", n -> {
            for (int i = 0; i < n; i++) {
                pint.setIntValue(i);
            }
            return n;
        }, n -> {
            for (int i = 0; i < n; i++) {
                BareNatives.setIntValue(pint, i);
            }
            return n;
        });
        row(family, "PDOUBLE.doubleValue", "", n -> {
            double s = 0;
            for (int i = 0; i < n; i++) {
                s += pdouble.doubleValue();
            }
            return (long) s;
        }, n -> {
            double s = 0;
            for (int i = 0; i < n; i++) {
                s += BareNatives.doubleValue(pdouble);
            }
            return (long) s;
        });
        row(family, "PDOUBLE.setDoubleValue", "", n -> {
            for (int i = 0; i < n; i++) {
                pdouble.setDoubleValue(i);
            }
            return n;
        }, n -> {
            for (int i = 0; i < n; i++) {
                BareNatives.setDoubleValue(pdouble, i);
            }
            return n;
        });
        pint.close();
        pdouble.close();
    }

    private void strings(String family, String cls, MethodHandle create, MethodHandle sized, boolean haveAccessors) {
        boolean wide = cls.equals("PWCHAR");
        for (int length : new int[] {16, 1024}) {
            String text = text(length);
            String parameter = length + " chars";
            if (create == null || sized == null || !haveAccessors) {
                missing(family, cls + " create + close", parameter, MISSING.get(cls));
                missing(family, cls + ".toString", parameter, MISSING.get(cls));
                missing(family, cls + ".setString", parameter, MISSING.get(cls));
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
            Object cell = rchar;
            row(family, "RCHAR.charValue", "", n -> {
                long s = 0;
                for (int i = 0; i < n; i++) {
                    s += (char) RCHAR_GET.invokeExact(cell);
                }
                return s;
            }, n -> {
                long s = 0;
                for (int i = 0; i < n; i++) {
                    s += BareNatives.narrowCharValue(cell);
                }
                return s;
            });
            row(family, "RCHAR.setCharValue", "", n -> {
                for (int i = 0; i < n; i++) {
                    RCHAR_SET.invokeExact(cell, (char) i);
                }
                return n;
            }, n -> {
                for (int i = 0; i < n; i++) {
                    BareNatives.setNarrowCharValue(cell, (char) i);
                }
                return n;
            });
            rchar.close();
        }
        if (rwchar == null) {
            missing(family, "RWCHAR.wcharValue", "", rwcharMissing);
            missing(family, "RWCHAR.setWcharValue", "", rwcharMissing);
        } else {
            Object cell = rwchar;
            row(family, "RWCHAR.wcharValue", "", n -> {
                long s = 0;
                for (int i = 0; i < n; i++) {
                    s += (char) RWCHAR_GET.invokeExact(cell);
                }
                return s;
            }, n -> {
                long s = 0;
                for (int i = 0; i < n; i++) {
                    s += BareNatives.wideCharValue(cell);
                }
                return s;
            });
            row(family, "RWCHAR.setWcharValue", "", n -> {
                for (int i = 0; i < n; i++) {
                    RWCHAR_SET.invokeExact(cell, (char) i);
                }
                return n;
            }, n -> {
                for (int i = 0; i < n; i++) {
                    BareNatives.setWideCharValue(cell, (char) i);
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

    // ---- measurement ----

    /** One row: both loops once as a probe (a failure gives "n/a"), then the timed pair. */
    private void row(String family, String operation, String parameter, Loop library, Loop bare) {
        if (only != null && !family.equals(only)) {
            return;
        }
        try {
            sink += library.run(1);
            sink += bare.run(1);
        } catch (Throwable t) {
            missing(family, operation, parameter, t.toString());
            return;
        }
        try {
            double[] pair = measure(library, bare);
            write(family, operation, parameter, pair, "runs " + (int) pair[2] + "/" + (int) pair[3]);
        } catch (Throwable t) {
            missing(family, operation, parameter, t.toString());
        }
    }

    private void missing(String family, String operation, String parameter, String why) {
        if (only != null && !family.equals(only)) {
            return;
        }
        String reason = why.replace('\t', ' ').replace('\n', ' ');
        out.printf("java\t%s\t%s\t%s\t\t\tn/a: %s%n", family, operation, parameter, reason);
        out.flush();
        System.err.printf("  %-20s %-42s %-20s n/a: %s%n", family, operation, parameter, reason);
    }

    private void write(String family, String operation, String parameter, double[] pair, String note) {
        out.printf("java\t%s\t%s\t%s\t%.3f\t%.3f\t%s%n", family, operation, parameter, pair[0], pair[1], note);
        out.flush();
        System.err.printf("  %-20s %-42s %-20s %10.1f ns  bare %10.1f ns  %+6.1f%%  (%s)%n", family, operation,
                parameter, pair[0], pair[1], (pair[0] / pair[1] - 1) * 100, note);
    }

    /**
     * Median wall ns per iteration of the two loops over undisturbed runs, their runs alternating. A
     * run is undisturbed when this thread was on a processor for nearly all of its wall time: not
     * descheduled in favour of another process, not stopped for a garbage collection. A side with
     * fewer than RUNS undisturbed runs after MAX_ATTEMPTS takes the median of what it has, and of all
     * its runs when fewer than three were undisturbed. The third and fourth figures are the numbers
     * of undisturbed runs.
     */
    private static double[] measure(Loop library, Loop bare) {
        try {
            int libraryIterations = calibrate(library);
            int bareIterations = calibrate(bare);
            Samples a = new Samples();
            Samples b = new Samples();
            for (int attempt = 0; attempt < MAX_ATTEMPTS && (a.clean.size() < RUNS || b.clean.size() < RUNS); attempt++) {
                if (attempt % 2 == 0) {
                    a.take(library, libraryIterations);
                    b.take(bare, bareIterations);
                } else {
                    b.take(bare, bareIterations);
                    a.take(library, libraryIterations);
                }
            }
            return new double[] {a.median(), b.median(), a.clean.size(), b.clean.size()};
        } catch (Throwable t) {
            throw new IllegalStateException(t);
        }
    }

    /** The timed runs of one side. */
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
            return JavaBench.median(values.stream().mapToDouble(Double::doubleValue).toArray());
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

    private static double median(double[] values) {
        double[] sorted = values.clone();
        Arrays.sort(sorted);
        int n = sorted.length;
        return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }

    // ---- lookups ----

    private static String text(int length) {
        StringBuilder s = new StringBuilder(length);
        for (int i = 0; i < length; i++) {
            s.append((char) ('a' + i % 26));
        }
        return s.toString();
    }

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
