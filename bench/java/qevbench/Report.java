package qevbench;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.time.ZoneOffset;
import java.time.ZonedDateTime;
import java.time.format.DateTimeFormatter;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;

/**
 * Turns the result files of the three benchmark programs into one Markdown table (every figure also
 * as a ratio to the empty JNI native call measured in the same run), the table of goals, and the data
 * file from which bench/plot.gp draws the chart.
 *
 * <p>Usage: {@code Report <results.md> <chart.dat> <result.tsv>...}
 */
public final class Report {
    /** Most the library may add over the bare sequence, per family. */
    private static final double MAX_OVERHEAD = 0.05;
    /** Most the registry may cost, as a multiple of the bare tree under the lock. */
    private static final double MAX_REGISTRY_RATIO = 1.20;
    /** Least total rate of the registry under contention, as a multiple of its one-thread rate. */
    private static final double MIN_CONTENTION_RATIO = 0.60;
    /** Most a single registry call may take under contention, in microseconds. */
    private static final double MAX_CONTENTION_CALL_US = 2000;
    /** Most the cost per element may grow from n = 1000 to n = 100000 and still count as flat. */
    private static final double MAX_ARRAY_GROWTH = 1.20;

    /** One result; {@code ratio} is library ÷ bare. */
    private record Row(String section, String family, String operation, String parameter, double library,
            double bare, double ratio, String note, int processes, int source) {
        boolean measured() {
            return !note.startsWith("n/a");
        }

        double overhead() {
            return ratio - 1;
        }

        String name() {
            return parameter.isEmpty() ? operation : operation + " (" + parameter + ")";
        }
    }

    private Report() {
    }

    /**
     * Writes the report and the chart data, and prints the report.
     *
     * @param args the report file, the chart data file, then the result files
     * @throws IOException when a file cannot be read or written
     */
    public static void main(String[] args) throws IOException {
        if (args.length < 3) {
            System.err.println("usage: Report <results.md> <chart.dat> <result.tsv>...");
            System.exit(2);
        }
        List<Row> all = new ArrayList<>();
        for (int i = 2; i < args.length; i++) {
            all.addAll(read(Paths.get(args[i]), i));
        }
        List<Row> contention = all.stream().filter(r -> r.section().equals("contention")).toList();
        all.removeIf(r -> r.section().equals("contention"));
        List<Row> rows = merge(all);
        Row floor = rows.stream().filter(r -> r.family().equals("floor") && r.measured()).findFirst()
                .orElseThrow(() -> new IllegalStateException("no floor row (empty JNI native call) in the results"));
        String table = table(rows, floor.library());
        String goals = goals(rows, all) + contentionGoals(contention);
        int processes = rows.stream().filter(Row::measured).mapToInt(Row::processes).max().orElse(1);
        String header = header(floor.library(), processes);
        table += contentionTable(contention);
        Files.writeString(Paths.get(args[0]), header + table + "\n## Goals\n\n" + goals, StandardCharsets.UTF_8);
        Files.writeString(Paths.get(args[1]), chartData(rows, floor.library()), StandardCharsets.UTF_8);
        System.out.println(table);
        System.out.println(goals);
    }

    /**
     * One row per (side, family, operation, parameter), in the order first seen: a program run several
     * times gives each row several times, and the row keeps the figures of the process whose library ÷
     * bare is the median (the lower middle one for an even count), since the two figures of one
     * process were timed together. For the floor, where both figures are the same, that is the
     * median floor.
     */
    private static List<Row> merge(List<Row> all) {
        Map<String, List<Row>> groups = new LinkedHashMap<>();
        for (Row r : all) {
            groups.computeIfAbsent(r.section() + "\t" + r.family() + "\t" + r.operation() + "\t" + r.parameter(),
                    k -> new ArrayList<>()).add(r);
        }
        List<Row> merged = new ArrayList<>();
        for (List<Row> group : groups.values()) {
            List<Row> measured = group.stream().filter(Row::measured).toList();
            Row first = group.get(0);
            if (measured.isEmpty()) {
                merged.add(first);
                continue;
            }
            List<Row> byRatio = new ArrayList<>(measured);
            byRatio.sort((a, b) -> a.ratio() != b.ratio() ? Double.compare(a.ratio(), b.ratio())
                    : Double.compare(a.library(), b.library()));
            Row middle = byRatio.get((byRatio.size() - 1) / 2);
            merged.add(new Row(first.section(), first.family(), first.operation(), first.parameter(), middle.library(),
                    middle.bare(), middle.ratio(), first.note(), measured.size(), -1));
        }
        return merged;
    }

    private static double median(double[] values) {
        double[] sorted = values.clone();
        java.util.Arrays.sort(sorted);
        int n = sorted.length;
        return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }

    private static List<Row> read(Path path, int source) throws IOException {
        List<Row> rows = new ArrayList<>();
        for (String line : Files.readAllLines(path, StandardCharsets.UTF_8)) {
            if (line.isBlank()) {
                continue;
            }
            String[] f = line.split("\t", -1);
            if (f.length < 7) {
                throw new IOException(path + ": malformed line: " + line);
            }
            boolean measured = !f[6].startsWith("n/a");
            double library = measured ? Double.parseDouble(f[4]) : Double.NaN;
            double bare = measured ? Double.parseDouble(f[5]) : Double.NaN;
            rows.add(new Row(f[0], f[1], f[2], f[3], library, bare, library / bare, f[6], 1, source));
        }
        return rows;
    }

    private static String header(double floor, int processes) {
        String cpu = "unknown processor";
        try {
            for (String line : Files.readAllLines(Paths.get("/proc/cpuinfo"))) {
                if (line.startsWith("model name")) {
                    cpu = line.substring(line.indexOf(':') + 1).trim();
                    break;
                }
            }
        } catch (IOException e) {
            // Not Linux, or not readable: the processor stays unnamed.
        }
        return "# Benchmark results\n\n"
                + "Written by `bash scripts/run-bench.sh` on "
                + ZonedDateTime.now(ZoneOffset.UTC).format(DateTimeFormatter.ofPattern("yyyy-MM-dd HH:mm 'UTC'"))
                + ": " + Runtime.getRuntime().availableProcessors() + " cores (" + cpu + "), "
                + System.getProperty("java.vm.name") + " " + System.getProperty("java.vm.version")
                + ", build preset x86_64" + load() + ".\n\n"
                + "Each program ran " + processes + (processes == 1 ? " time" : " times") + ". In one process a figure "
                + "is the median wall time of up to 11 undisturbed timed runs after a warm-up, the library's runs "
                + "alternating with the bare runs (see `bench/README.md`); a row shows the process whose library ÷ "
                + "bare is the median over the processes. *Bare* is the JNI "
                + "call sequence that the export must make, written out in bench-only code (`bench/native/`) "
                + "with nothing else. Ratios are to the empty JNI native call measured in the same run: **"
                + ns(floor) + " ns**. Array rows are per element.\n\n";
    }

    /** The machine's load averages before and after the run, when the run script passed them on. */
    private static String load() {
        String before = System.getenv("QEV_BENCH_LOAD_BEFORE");
        String after = System.getenv("QEV_BENCH_LOAD_AFTER");
        if (before == null || after == null) {
            return "";
        }
        return "; load average (1 min) " + before + " before the run, " + after + " after";
    }

    private static String sideName(String section) {
        switch (section) {
            case "java":
                return "Java";
            case "jvm":
                return "C++, embedded JVM";
            case "registry":
                return "C++, registry only";
            default:
                return section;
        }
    }

    private static String table(List<Row> rows, double floor) {
        StringBuilder s = new StringBuilder();
        s.append("| side | family | operation | library ns | bare ns | library ÷ floor | bare ÷ floor | overhead vs bare |\n");
        s.append("|---|---|---|---:|---:|---:|---:|---:|\n");
        for (Row r : rows) {
            s.append("| ").append(sideName(r.section())).append(" | ").append(r.family()).append(" | ")
                    .append(r.name()).append(" | ");
            if (r.family().equals("floor")) {
                s.append(ns(r.library())).append(" | — | 1.00× | — | — |\n");
            } else if (r.measured()) {
                s.append(ns(r.library())).append(" | ").append(ns(r.bare())).append(" | ")
                        .append(ratio(r.library() / floor)).append(" | ").append(ratio(r.bare() / floor)).append(" | ")
                        .append(percent(r.overhead())).append(" |\n");
            } else {
                s.append("n/a | n/a | n/a | n/a | ").append(r.note().replace("|", "/")).append(" |\n");
            }
        }
        return s.toString();
    }

    private static String goals(List<Row> rows, List<Row> all) {
        StringBuilder s = new StringBuilder();
        s.append("| goal | measured | met? |\n|---|---|---|\n");
        Map<String, List<Row>> families = new LinkedHashMap<>();
        for (Row r : rows) {
            if (!r.family().equals("floor") && !r.section().equals("registry")) {
                families.computeIfAbsent(r.family(), k -> new ArrayList<>()).add(r);
            }
        }
        for (Map.Entry<String, List<Row>> e : families.entrySet()) {
            Row worst = null;
            int missing = 0;
            List<Double> overheads = new ArrayList<>();
            for (Row r : e.getValue()) {
                if (!r.measured()) {
                    missing++;
                    continue;
                }
                overheads.add(r.overhead());
                if (worst == null || r.overhead() > worst.overhead()) {
                    worst = r;
                }
            }
            String goal = "library adds ≤ " + percentPlain(MAX_OVERHEAD) + " over bare: " + e.getKey();
            String note = missing > 0 ? "; " + missing + " n/a" : "";
            if (worst == null) {
                s.append("| ").append(goal).append(" | n/a").append(note).append(" | n/a |\n");
            } else {
                double median = median(overheads.stream().mapToDouble(Double::doubleValue).toArray());
                s.append("| ").append(goal).append(" | worst ").append(percent(worst.overhead())).append(" (")
                        .append(worst.name()).append("), median ").append(percent(median)).append(note).append(" | ")
                        .append(worst.overhead() <= MAX_OVERHEAD ? "yes" : "**no**").append(" |\n");
            }
        }

        Row worstRegistry = null;
        List<Double> registryRatios = new ArrayList<>();
        for (Row r : rows) {
            if (r.section().equals("registry") && r.measured()) {
                registryRatios.add(r.ratio());
                if (worstRegistry == null || r.ratio() > worstRegistry.ratio()) {
                    worstRegistry = r;
                }
            }
        }
        String registryGoal = "registry within " + ratio(MAX_REGISTRY_RATIO) + " of the bare tree under the lock";
        if (worstRegistry == null) {
            s.append("| ").append(registryGoal).append(" | n/a | n/a |\n");
        } else {
            double worst = worstRegistry.ratio();
            double median = median(registryRatios.stream().mapToDouble(Double::doubleValue).toArray());
            s.append("| ").append(registryGoal).append(" | worst ").append(ratio(worst)).append(" (")
                    .append(worstRegistry.name()).append("), median ").append(ratio(median)).append(" | ")
                    .append(worst <= MAX_REGISTRY_RATIO ? "yes" : "**no**").append(" |\n");
        }

        // Flatness: per element at n=100000 over per element at n=1000, per accessor, within each process
        // (whose runs of both sizes took turns), then the median over the processes.
        Map<String, Map<Integer, Row[]>> arrays = new LinkedHashMap<>();
        for (Row r : all) {
            if (r.family().equals("arrays") && r.measured()) {
                Row[] pair = arrays.computeIfAbsent(r.operation(), k -> new LinkedHashMap<>())
                        .computeIfAbsent(r.source(), k -> new Row[2]);
                if (r.parameter().startsWith("n=1000,")) {
                    pair[0] = r;
                } else if (r.parameter().startsWith("n=100000,")) {
                    pair[1] = r;
                }
            }
        }
        String arrayGoal = "array cost per element flat from n = 1000 to 100000 (growth ≤ " + ratio(MAX_ARRAY_GROWTH) + ")";
        boolean anyArray = false;
        double worstGrowth = 0;
        StringBuilder each = new StringBuilder();
        for (Map.Entry<String, Map<Integer, Row[]>> e : arrays.entrySet()) {
            List<Double> growths = new ArrayList<>();
            List<Double> bareGrowths = new ArrayList<>();
            for (Row[] pair : e.getValue().values()) {
                if (pair[0] != null && pair[1] != null) {
                    growths.add(pair[1].library() / pair[0].library());
                    bareGrowths.add(pair[1].bare() / pair[0].bare());
                }
            }
            if (growths.isEmpty()) {
                continue;
            }
            double growth = median(growths.stream().mapToDouble(Double::doubleValue).toArray());
            double bareGrowth = median(bareGrowths.stream().mapToDouble(Double::doubleValue).toArray());
            each.append(each.length() == 0 ? "" : "; ").append(e.getKey()).append(' ').append(ratio(growth))
                    .append(" (bare ").append(ratio(bareGrowth)).append(')');
            worstGrowth = anyArray ? Math.max(worstGrowth, growth) : growth;
            anyArray = true;
        }
        if (!anyArray) {
            s.append("| ").append(arrayGoal).append(" | n/a | n/a |\n");
        } else {
            s.append("| ").append(arrayGoal).append(" | ").append(each).append(" | ")
                    .append(worstGrowth <= MAX_ARRAY_GROWTH ? "yes" : "**no**").append(" |\n");
        }
        return s.toString();
    }

    /**
     * The registry under contention (qevbench_registry's "contention" rows): per operation and thread
     * count, over the processes, the median rate and ratio to one thread, and the largest worst call.
     * Index: 0 library, 1 bare; a missing figure is NaN.
     */
    private static double[] contention(List<Row> rows, String operation, String parameter) {
        List<Row> group = rows.stream().filter(r -> r.operation().equals(operation) && r.parameter().equals(parameter)
                && r.measured()).toList();
        if (group.isEmpty()) {
            return new double[] {Double.NaN, Double.NaN};
        }
        double[] library = group.stream().mapToDouble(Row::library).toArray();
        double[] bare = group.stream().mapToDouble(Row::bare).toArray();
        return operation.startsWith("worst")
                ? new double[] {java.util.Arrays.stream(library).max().getAsDouble(),
                    java.util.Arrays.stream(bare).max().getAsDouble()}
                : new double[] {median(library), median(bare)};
    }

    private static List<String> contentionThreads(List<Row> rows) {
        return rows.stream().map(Row::parameter).distinct().toList();
    }

    private static String contentionTable(List<Row> rows) {
        if (rows.isEmpty()) {
            return "";
        }
        StringBuilder s = new StringBuilder("\n## Registry under contention\n\n"
                + "Threads each doing enter + lookup + remove of addresses of their own (qevbench_registry), beside "
                + "the bare tree under `std::recursive_mutex`; the thread counts take turns in each round, a ratio "
                + "is taken within a round, rates and ratios are medians over rounds and processes, worst calls the "
                + "largest of all; \"less run-queue wait\": each call less the time its thread waited for a processor "
                + "during it (scheduler statistics), which no lock can shorten.\n\n| threads | library M ops/s | bare M ops/s | library ÷ 1 thread | bare ÷ 1 thread "
                + "| library worst call µs | bare worst call µs | library worst less run-queue wait | bare worst less run-queue wait |\n"
                + "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
        for (String threads : contentionThreads(rows)) {
            double[] rate = contention(rows, "rate, M ops/s", threads);
            double[] ratio = contention(rows, "rate / 1 thread", threads);
            double[] worst = contention(rows, "worst call, us", threads);
            double[] clean = contention(rows, "worst call less run-queue wait, us", threads);
            s.append(String.format(Locale.ROOT, "| %s | %.2f | %.2f | %.2f | %.2f | %.0f | %.0f | %.0f | %.0f |%n",
                    threads, rate[0], rate[1], ratio[0], ratio[1], worst[0], worst[1], clean[0], clean[1]));
        }
        return s.toString();
    }

    private static String contentionGoals(List<Row> rows) {
        StringBuilder s = new StringBuilder();
        for (String threads : contentionThreads(rows)) {
            if (threads.startsWith("1 ")) {
                continue;
            }
            double[] ratio = contention(rows, "rate / 1 thread", threads);
            double[] worst = contention(rows, "worst call, us", threads);
            double[] clean = contention(rows, "worst call less run-queue wait, us", threads);
            s.append(String.format(Locale.ROOT, "| registry under contention, %s: total rate ≥ %.2f× one thread | "
                    + "%.2f× (bare %.2f×) | %s |%n", threads, MIN_CONTENTION_RATIO, ratio[0], ratio[1],
                    ratio[0] >= MIN_CONTENTION_RATIO ? "yes" : "**no**"));
            s.append(String.format(Locale.ROOT, "| registry under contention, %s: worst call ≤ %.0f µs | %.0f µs "
                    + "(bare %.0f); less run-queue wait %.0f µs (bare %.0f) | %s |%n", threads, MAX_CONTENTION_CALL_US,
                    worst[0], worst[1], clean[0], clean[1], worst[0] <= MAX_CONTENTION_CALL_US ? "yes"
                    : clean[0] <= MAX_CONTENTION_CALL_US ? "**no**, only while its thread waited for a processor" : "**no**"));
        }
        return s.toString();
    }

    /** One block per side: "label" library÷floor bare÷floor, blocks separated by two blank lines. */
    private static String chartData(List<Row> rows, double floor) {
        StringBuilder s = new StringBuilder();
        for (String section : new String[] {"java", "jvm", "registry"}) {
            s.append("# ").append(sideName(section)).append('\n');
            boolean any = false;
            for (Row r : rows) {
                if (r.section().equals(section) && r.measured() && !r.family().equals("floor")) {
                    s.append('"').append(chartLabel(r).replace("\"", "'")).append("\" ")
                            .append(String.format(Locale.ROOT, "%.4f %.4f", r.library() / floor, r.bare() / floor))
                            .append('\n');
                    any = true;
                }
            }
            if (!any) {
                s.append("\"(none)\" 1 1\n");
            }
            s.append("\n\n");
        }
        return s.toString();
    }

    private static String chartLabel(Row r) {
        String op = r.operation().replace("QEVDJEnterObjectPair + QEVDJRemoveEntry", "enter+remove")
                .replace("QEVDJGetJavaObject", "lookup").replace("QEVDJ", "").replace(" + close", "+close")
                .replace("new PINT(1) + close()", "new PINT+close");
        String parameter = r.parameter().replace(", per element", "/elem").replace(" chars", "")
                .replace(", 1 thread", " 1T").replace(", 2 threads", " 2T");
        return parameter.isEmpty() ? op : op + " " + parameter;
    }

    private static String ns(double v) {
        if (v < 10) {
            return String.format(Locale.ROOT, "%.2f", v);
        }
        if (v < 1000) {
            return String.format(Locale.ROOT, "%.1f", v);
        }
        return String.format(Locale.ROOT, "%,.0f", v);
    }

    private static String ratio(double v) {
        return String.format(Locale.ROOT, v < 100 ? "%.2f×" : "%,.0f×", v);
    }

    private static String percent(double v) {
        return String.format(Locale.ROOT, "%+.1f%%", v * 100);
    }

    private static String percentPlain(double v) {
        return String.format(Locale.ROOT, "%.0f%%", v * 100);
    }
}
