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
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;

/**
 * Turns the result files of the benchmark programs into one Markdown table (the default and the fast
 * build of the library beside the bare sequence, every figure also as a ratio to the empty JNI native
 * call measured in the same process), the tables of goals, the peers beside the library, the causes
 * noted for missed goals, and the data file from which bench/plot.gp draws the chart.
 *
 * <p>Usage: {@code Report <results.md> <chart.dat> <causes.md> --default <tsv>... [--fast <tsv>...]
 * [--peers <tsv>...]}: the result files of the default build, of the fast build, and of the peer
 * programs. A result file may hold {@code #key value} lines: a peer's {@code label}, {@code version},
 * and {@code missing} (why none of its rows ran), and {@code peer} (its name, when it has no rows).
 */
public final class Report {
    /** Most the default build may add over the bare sequence: the median row of each family. */
    private static final double MAX_OVERHEAD = 0.05;
    /** Most the default build may add over the bare sequence in any one row. */
    private static final double MAX_ROW_OVERHEAD = 0.10;
    /** Most the registry may cost, as a multiple of the bare tree under the lock. */
    private static final double MAX_REGISTRY_RATIO = 1.20;
    /** Most the cost per element may grow from n = 1000 to n = 100000 and still count as flat. */
    private static final double MAX_ARRAY_GROWTH = 1.20;

    /** A goal of the fast build: the row's cost at most {@code limit} times the empty JNI native call. */
    private record FastGoal(String section, String row, double limit) {
    }

    private static final List<FastGoal> FAST_GOALS = List.of(
            new FastGoal("java", "PINT.intValue", 2.5),
            new FastGoal("java", "PINT.setIntValue", 2.5),
            new FastGoal("jvm", "QEVDJgetHandle", 2.5),
            new FastGoal("java", "new PINT(1) + close()", 45),
            new FastGoal("java", "PCHAR setString + toString (16 chars)", 12),
            new FastGoal("java", "PCHAR setString + toString (1024 chars)", 60));

    /**
     * An operation that the library's Java side and the peers both do: a peer's rows of family
     * {@code what} stand beside the library's Java rows of operation {@code library}, size by size.
     */
    private record Comparison(String what, String library) {
    }

    private static final List<Comparison> COMPARISONS = List.of(
            new Comparison("int read", "PINT.intValue"),
            new Comparison("int write", "PINT.setIntValue"),
            new Comparison("int cell create + free", "new PINT(1) + close()"),
            new Comparison("string create + free", "PCHAR create + close"),
            new Comparison("string read", "PCHAR.toString"),
            new Comparison("string write", "PCHAR.setString"),
            new Comparison("string write + read", "PCHAR setString + toString"));

    /**
     * A goal of the foreign-memory path: the row of the default build on the newest JDK with the path
     * on, at most {@code limit} times the empty JNI native call timed beside it; {@code what} names
     * the peers' rows beside it.
     */
    private record ForeignGoal(String operation, String parameter, double limit, String what) {
    }

    private static final List<ForeignGoal> FOREIGN_GOALS = List.of(
            new ForeignGoal("PINT.intValue", "", 0.10, "int read"),
            new ForeignGoal("PINT.setIntValue", "", 0.10, "int write"),
            new ForeignGoal("PCHAR setString + toString", "16 chars", 5, "string write + read"),
            new ForeignGoal("PCHAR setString + toString", "1024 chars", 35, "string write + read"));

    /** The default build's Java rows on the newest JDK, with the foreign-memory path on and off. */
    private static final String NEWEST_ON = "newest-on";
    private static final String NEWEST_OFF = "newest-off";
    /** The build column of bench/causes.md for the rows of the foreign-memory path's goals. */
    private static final String FOREIGN_CAUSES = "foreign";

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

    /** JavaBench's rows of the leak diagnostic's cost: on (library) beside off (bare), in child JVMs. */
    private static final String LEAK_FAMILY = "leak tracking";

    /** The result files of the library's default build. */
    private static final String DEFAULT = "default";
    /** The result files of the library's fast build (QEV_FAST_BUILD). */
    private static final String FAST = "fast";

    /**
     * What the report knows of each process besides its rows: whose it is (a build of the library or a
     * peer), its floor, and a peer's own description of itself.
     */
    private static final class Runs {
        /** Per source: default, fast, or the peer's name. */
        final Map<Integer, String> variant = new HashMap<>();
        /** Per source: the empty JNI native call timed in that process, when it has one. */
        final Map<Integer, Double> floor = new HashMap<>();
        /** Per row of a source ({@link #floorKey}): the empty JNI native call timed beside that row. */
        final Map<String, Double> rowFloor = new HashMap<>();
        /** Per peer, in the order first seen: its {@code #key value} lines. */
        final Map<String, Map<String, String>> peers = new LinkedHashMap<>();

        List<Row> add(int source, String variant, List<Row> rows) {
            this.variant.put(source, variant);
            for (Row r : rows) {
                if (r.family().equals("floor") && r.measured()) {
                    floor.put(source, r.library());
                }
            }
            return rows;
        }

        /**
         * Records a peer's process and returns its rows with the process's floor as their bare figure,
         * so that ratio() is the ratio to the floor and the merged row is the median process by it.
         */
        List<Row> addPeer(int source, List<Row> rows, Path path) throws IOException {
            Map<String, String> about = describe(path);
            String name = about.getOrDefault("peer", rows.isEmpty() ? path.getFileName().toString() : rows.get(0).section());
            peers.computeIfAbsent(name, k -> new LinkedHashMap<>()).putAll(about);
            add(source, name, rows);
            List<Row> result = new ArrayList<>();
            for (Row r : rows) {
                double f = floorOf(r);
                String note = Double.isNaN(f) && r.measured() ? "n/a: no floor measured in this process" : r.note();
                Row peer = new Row(name, r.family(), r.operation(), r.parameter(), r.library(), f, r.library() / f, note,
                        r.processes(), source);
                if (rowFloor.containsKey(floorKey(r))) {
                    rowFloor.put(floorKey(peer), rowFloor.get(floorKey(r)));
                }
                result.add(peer);
            }
            return result;
        }

        /** The median floor over the processes of a variant; NaN when none measured one. */
        double floorOf(String which) {
            double[] floors = floor.entrySet().stream().filter(e -> which.equals(variant.get(e.getKey())))
                    .mapToDouble(Map.Entry::getValue).toArray();
            return floors.length == 0 ? Double.NaN : median(floors);
        }

        /**
         * The floor a row's ratios use: the one timed beside the row, else its process's, or for a
         * process without one (the C++ programs) the median floor of the Java processes of the same
         * build.
         */
        double floorOf(Row r) {
            Double beside = rowFloor.get(floorKey(r));
            if (beside != null) {
                return beside;
            }
            Double own = floor.get(r.source());
            return own != null ? own : floorOf(variant.getOrDefault(r.source(), DEFAULT));
        }

        String label(String peer) {
            return peers.getOrDefault(peer, Map.of()).getOrDefault("label", peer);
        }
    }

    private Report() {
    }

    /** The {@code #key value} lines of a result file. */
    private static Map<String, String> describe(Path path) throws IOException {
        Map<String, String> about = new LinkedHashMap<>();
        for (String line : Files.readAllLines(path, StandardCharsets.UTF_8)) {
            if (line.startsWith("#")) {
                int tab = line.indexOf('\t');
                if (tab > 1) {
                    about.put(line.substring(1, tab), line.substring(tab + 1));
                }
            }
        }
        return about;
    }

    /**
     * Writes the report and the chart data, and prints the report.
     *
     * @param args the report file, the chart data file, the causes file, then the result files after
     *     {@code --default}, {@code --fast} and {@code --peers}
     * @throws IOException when a file cannot be read or written
     */
    public static void main(String[] args) throws IOException {
        if (args.length < 5) {
            usage();
        }
        Runs runs = new Runs();
        List<Row> defaultAll = new ArrayList<>();
        List<Row> fastAll = new ArrayList<>();
        List<Row> peerAll = new ArrayList<>();
        List<Row> onAll = new ArrayList<>();
        List<Row> offAll = new ArrayList<>();
        String mode = null;
        for (int i = 3; i < args.length; i++) {
            if (args[i].equals("--default") || args[i].equals("--fast") || args[i].equals("--peers")
                    || args[i].equals("--" + NEWEST_ON) || args[i].equals("--" + NEWEST_OFF)) {
                mode = args[i].substring(2);
                continue;
            }
            if (mode == null) {
                usage();
            }
            Path path = Paths.get(args[i]);
            List<Row> rows = read(path, i, runs.rowFloor);
            switch (mode) {
                case DEFAULT -> defaultAll.addAll(runs.add(i, DEFAULT, rows));
                case FAST -> fastAll.addAll(runs.add(i, FAST, rows));
                case NEWEST_ON -> onAll.addAll(runs.add(i, NEWEST_ON, rows));
                case NEWEST_OFF -> offAll.addAll(runs.add(i, NEWEST_OFF, rows));
                default -> peerAll.addAll(runs.addPeer(i, rows, path));
            }
        }
        List<Row> contention = defaultAll.stream().filter(r -> r.section().equals("contention")).toList();
        defaultAll.removeIf(r -> r.section().equals("contention"));
        // The leak diagnostic's cost (JavaBench's child JVMs): a table of its own, outside the goals.
        List<Row> tracking = merge(defaultAll.stream().filter(r -> r.family().equals(LEAK_FAMILY)).toList());
        List<Row> trackingFast = merge(fastAll.stream().filter(r -> r.family().equals(LEAK_FAMILY)).toList());
        defaultAll.removeIf(r -> r.family().equals(LEAK_FAMILY));
        fastAll.removeIf(r -> r.family().equals(LEAK_FAMILY));
        List<Row> rows = merge(defaultAll);
        List<Row> fast = merge(fastAll);
        List<Row> peers = merge(peerAll);
        if (rows.stream().noneMatch(r -> r.family().equals("floor") && r.measured())) {
            throw new IllegalStateException("no floor row (empty JNI native call) in the results of the default build");
        }
        Map<String, String> causes = causes(Paths.get(args[2]));
        String table = table(rows, fast, runs) + contentionTable(contention) + trackingTable(tracking, trackingFast);
        String goals = goals(rows, defaultAll);
        String fastGoals = fastGoals(rows, fast, runs);
        String peerTable = peers(rows, fast, peers, runs);
        String missed = missed(rows, fast, runs, causes, args[2]);
        String foreign = foreign(merge(onAll), merge(offAll), peers, runs, causes);
        int processes = rows.stream().filter(Row::measured).mapToInt(Row::processes).max().orElse(1);
        String header = header(runs, processes);
        Files.writeString(Paths.get(args[0]), header + table + "\n## Goals\n\n" + goals
                + "\n## Goals of the fast build\n\n" + fastGoals
                + "\n## Causes of missed goals\n\n" + missed
                + "\n## Peers: what each choice costs\n\n" + peerTable
                + "\n## The foreign-memory path (newest JDK)\n\n" + foreign, StandardCharsets.UTF_8);
        Files.writeString(Paths.get(args[1]), chartData(rows, fast, peers, runs), StandardCharsets.UTF_8);
        System.out.println(table);
        System.out.println(goals);
        System.out.println(fastGoals);
        System.out.println(missed);
        System.out.println(peerTable);
        System.out.println(foreign);
    }

    private static void usage() {
        System.err.println("usage: Report <results.md> <chart.dat> <causes.md> --default <result.tsv>... "
                + "[--fast <result.tsv>...] [--peers <result.tsv>...] [--newest-on <result.tsv>...] "
                + "[--newest-off <result.tsv>...]");
        System.exit(2);
    }

    /**
     * One row per (side, family, operation, parameter), in the order first seen: a program run several
     * times gives each row several times, and the row keeps the figures of the process whose library ÷
     * bare is the median (the lower middle one for an even count), since the two figures of one
     * process were timed together. For the floor, where both figures are the same, that is the
     * median floor. The merged row keeps the source of that process, whose floor its ratios use.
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
                    middle.bare(), middle.ratio(), first.note(), measured.size(), middle.source()));
        }
        return merged;
    }

    private static double median(double[] values) {
        double[] sorted = values.clone();
        java.util.Arrays.sort(sorted);
        int n = sorted.length;
        return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }

    /**
     * The rows of a result file. A row of a Java process may carry, after its note, the empty JNI
     * native call timed beside it: it goes to {@code rowFloors}, keyed by {@link #floorKey}.
     */
    private static List<Row> read(Path path, int source, Map<String, Double> rowFloors) throws IOException {
        List<Row> rows = new ArrayList<>();
        for (String line : Files.readAllLines(path, StandardCharsets.UTF_8)) {
            if (line.isBlank() || line.startsWith("#")) {
                continue;
            }
            String[] f = line.split("\t", -1);
            if (f.length < 7) {
                throw new IOException(path + ": malformed line: " + line);
            }
            boolean measured = !f[6].startsWith("n/a");
            double library = measured ? Double.parseDouble(f[4]) : Double.NaN;
            // A peer's rows have no bare figure.
            double bare = measured && !f[5].isEmpty() ? Double.parseDouble(f[5]) : Double.NaN;
            Row row = new Row(f[0], f[1], f[2], f[3], library, bare, library / bare, f[6], 1, source);
            rows.add(row);
            if (measured && f.length > 7 && !f[7].isEmpty()) {
                rowFloors.put(floorKey(row), Double.parseDouble(f[7]));
            }
        }
        return rows;
    }

    private static String header(Runs runs, int processes) {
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
        StringBuilder floors = new StringBuilder("**" + ns(runs.floorOf(DEFAULT)) + " ns** (default build)");
        if (!Double.isNaN(runs.floorOf(FAST))) {
            floors.append(", **").append(ns(runs.floorOf(FAST))).append(" ns** (fast build)");
        }
        StringBuilder peerVersions = new StringBuilder();
        for (Map.Entry<String, Map<String, String>> e : runs.peers.entrySet()) {
            if (!Double.isNaN(runs.floorOf(e.getKey()))) {
                floors.append(", **").append(ns(runs.floorOf(e.getKey()))).append(" ns** (")
                        .append(runs.label(e.getKey())).append(')');
            }
            String version = e.getValue().get("version");
            if (version != null) {
                peerVersions.append(peerVersions.length() == 0 ? "" : "; ").append(runs.label(e.getKey()))
                        .append(": ").append(version);
            }
        }
        return "# Benchmark results\n\n"
                + "Written by `bash scripts/run-bench.sh` on "
                + ZonedDateTime.now(ZoneOffset.UTC).format(DateTimeFormatter.ofPattern("yyyy-MM-dd HH:mm 'UTC'"))
                + ": " + Runtime.getRuntime().availableProcessors() + " cores (" + cpu + "), "
                + System.getProperty("java.vm.name") + " " + System.getProperty("java.vm.version")
                + ", build presets x86_64 (default build) and x86_64-fast (fast build)" + load() + ".\n\n"
                + "Each program ran " + processes + (processes == 1 ? " time" : " times") + " per build. In one process "
                + "a figure is the median wall time of up to 11 undisturbed timed runs after a warm-up, the library's runs "
                + "alternating with the bare runs (see `bench/README.md`); a row shows, per build, the process whose "
                + "library ÷ bare is the median over the processes. *Bare* is the JNI "
                + "call sequence that the default build must make, written out in bench-only code (`bench/native/`) "
                + "with nothing else; the fast build is compared with the same sequence. Ratios are to the empty JNI "
                + "native call timed in the same process, its runs taking turns with the row's (for the C++ programs, "
                + "the median floor of the same build's Java processes); the empty native timed alone at the start of "
                + "each process took a median " + floors + ". Array rows are per element."
                + (peerVersions.length() == 0 ? "" : " Peers: " + peerVersions + ".") + "\n\n";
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

    /** A row of one process: its source and its key. */
    private static String floorKey(Row r) {
        return r.source() + "\t" + key(r);
    }

    private static String key(Row r) {
        return r.section() + "\t" + r.family() + "\t" + r.operation() + "\t" + r.parameter();
    }

    private static Map<String, Row> byKey(List<Row> rows) {
        Map<String, Row> map = new LinkedHashMap<>();
        for (Row r : rows) {
            map.put(key(r), r);
        }
        return map;
    }

    /** The default build's rows, then the fast build's rows that the default build does not have. */
    private static List<Row> union(List<Row> rows, List<Row> fast) {
        List<Row> all = new ArrayList<>(rows);
        Map<String, Row> seen = byKey(rows);
        for (Row r : fast) {
            if (!seen.containsKey(key(r))) {
                all.add(r);
            }
        }
        return all;
    }

    /**
     * One line per row: both builds' figures, each build's ratios to its own floor and its overhead
     * over the bare sequence timed in the same process. The bare figures shown are the default
     * build's; "—" marks a row that one build did not run (the registry runs in the default build).
     */
    private static String table(List<Row> rows, List<Row> fast, Runs runs) {
        Map<String, Row> fastByKey = byKey(fast);
        Map<String, Row> defaultByKey = byKey(rows);
        StringBuilder s = new StringBuilder();
        s.append("| side | family | operation | default ns | fast ns | bare ns | default ÷ floor | fast ÷ floor "
                + "| bare ÷ floor | default vs bare | fast vs bare |\n");
        s.append("|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
        for (Row any : union(rows, fast)) {
            Row d = defaultByKey.get(key(any));
            Row f = fastByKey.get(key(any));
            s.append("| ").append(sideName(any.section())).append(" | ").append(any.family()).append(" | ")
                    .append(any.name()).append(" | ");
            if (any.family().equals("floor")) {
                s.append(d != null && d.measured() ? ns(d.library()) : "—").append(" | ")
                        .append(f != null && f.measured() ? ns(f.library()) : "—").append(" | — | 1.00× | ")
                        .append(f != null && f.measured() ? "1.00×" : "—").append(" | — | — | — |\n");
                continue;
            }
            Row bareSource = d != null && d.measured() ? d : f;
            s.append(cellNs(d)).append(" | ").append(cellNs(f)).append(" | ")
                    .append(bareSource != null && bareSource.measured() ? ns(bareSource.bare()) : "—").append(" | ")
                    .append(cellRatio(d, runs)).append(" | ").append(cellRatio(f, runs)).append(" | ")
                    .append(bareSource != null && bareSource.measured() ? ratio(bareSource.bare() / runs.floorOf(bareSource)) : "—")
                    .append(" | ").append(cellOverhead(d)).append(" | ").append(cellOverhead(f)).append(" |\n");
        }
        String notes = notMeasured(rows, DEFAULT) + notMeasured(fast, FAST);
        return s + (notes.isEmpty() ? "" : "\nNot measured:\n\n" + notes);
    }

    private static String cellNs(Row r) {
        return r == null ? "—" : r.measured() ? ns(r.library()) : "n/a";
    }

    private static String cellRatio(Row r, Runs runs) {
        return r == null ? "—" : r.measured() ? ratio(r.library() / runs.floorOf(r)) : "n/a";
    }

    private static String cellOverhead(Row r) {
        return r == null ? "—" : r.measured() ? percent(r.overhead()) : "n/a";
    }

    /** The reasons of the rows marked n/a, one list item each. */
    private static String notMeasured(List<Row> rows, String build) {
        StringBuilder s = new StringBuilder();
        for (Row r : rows) {
            if (!r.measured()) {
                s.append("- ").append(build).append(" build, ").append(sideName(r.section())).append(", ")
                        .append(r.name()).append(": ").append(r.note().replace("|", "/")).append('\n');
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
            String goal = "default build adds ≤ " + percentPlain(MAX_OVERHEAD) + " over bare (median row), ≤ "
                    + percentPlain(MAX_ROW_OVERHEAD) + " (worst row): " + e.getKey();
            String note = missing > 0 ? "; " + missing + " n/a" : "";
            if (worst == null) {
                s.append("| ").append(goal).append(" | n/a").append(note).append(" | n/a |\n");
            } else {
                double median = median(overheads.stream().mapToDouble(Double::doubleValue).toArray());
                s.append("| ").append(goal).append(" | median ").append(percent(median)).append(", worst ")
                        .append(percent(worst.overhead())).append(" (").append(worst.name()).append(")").append(note)
                        .append(" | ").append(familyMeetsGoal(median, worst.overhead()) ? "yes" : "**no**").append(" |\n");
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

    private static boolean familyMeetsGoal(double medianOverhead, double worstOverhead) {
        return medianOverhead <= MAX_OVERHEAD && worstOverhead <= MAX_ROW_OVERHEAD;
    }

    // ---- the fast build's goals, the causes of missed goals, the peers ----

    private static Row find(List<Row> rows, String section, String name) {
        return rows.stream().filter(r -> r.section().equals(section) && r.name().equals(name)).findFirst().orElse(null);
    }

    private static String floorRatio(Row r, Runs runs) {
        return r == null || !r.measured() ? "n/a" : ratio(r.library() / runs.floorOf(r));
    }

    /** Whether a fast-build goal's row was measured and met it; null when it was not measured. */
    private static Boolean fastGoalMet(FastGoal goal, List<Row> fast, Runs runs) {
        Row f = find(fast, goal.section(), goal.row());
        return f == null || !f.measured() ? null : f.library() / runs.floorOf(f) <= goal.limit();
    }

    private static String fastGoals(List<Row> rows, List<Row> fast, Runs runs) {
        StringBuilder s = new StringBuilder("| goal (fast build) | fast build | default build | met? |\n|---|---:|---:|---|\n");
        for (FastGoal goal : FAST_GOALS) {
            Boolean met = fastGoalMet(goal, fast, runs);
            s.append("| ").append(goal.row()).append(" ≤ ").append(ratio(goal.limit())).append(" the empty native | ")
                    .append(floorRatio(find(fast, goal.section(), goal.row()), runs)).append(" | ")
                    .append(floorRatio(find(rows, goal.section(), goal.row()), runs)).append(" | ")
                    .append(met == null ? "n/a" : met ? "yes" : "**no**").append(" |\n");
        }
        return s.toString();
    }

    /**
     * The registry under contention (qevbench_registry's "contention" rows): per operation and row
     * (calls back to back or with work between them, thread count), over the processes, the median
     * rate, ratio to one thread and 99.9th percentile call, and the largest worst call.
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

    private static String contentionTable(List<Row> rows) {
        if (rows.isEmpty()) {
            return "";
        }
        StringBuilder s = new StringBuilder("\n## Registry under contention\n\n"
                + "Threads each doing enter, lookup and remove of addresses of their own (qevbench_registry), back to "
                + "back or with about 2 µs of work of their own between two calls, beside the bare tree under "
                + "`std::recursive_mutex`; every call takes the lock once. The thread counts take turns in each round, "
                + "a ratio is taken within a round, rates and ratios are medians over rounds and processes; a call's "
                + "time is mostly its wait for the lock (and, with more threads than processors, for a processor): "
                + "p99.9 is over all calls of a process, its median over processes, the worst call the largest of "
                + "all.\n\n| calls, threads | library M acquisitions/s | bare M acquisitions/s | library ÷ 1 thread "
                + "| bare ÷ 1 thread | library p99.9 call µs | bare p99.9 call µs | library worst call µs "
                + "| bare worst call µs |\n|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
        for (String row : rows.stream().map(Row::parameter).distinct().toList()) {
            double[] rate = contention(rows, "rate, M acquisitions/s", row);
            double[] ratio = contention(rows, "rate / 1 thread", row);
            double[] tail = contention(rows, "p99.9 call, us", row);
            double[] worst = contention(rows, "worst call, us", row);
            s.append(String.format(Locale.ROOT, "| %s | %.2f | %.2f | %.2f | %.2f | %.1f | %.1f | %.0f | %.0f |%n",
                    row, rate[0], rate[1], ratio[0], ratio[1], tail[0], tail[1], worst[0], worst[1]));
        }
        return s.toString();
    }

    /**
     * The leak diagnostic's cost (JavaBench's "leak tracking" rows): per build and thread count, ns per
     * creation + close with the diagnostic off and on and the ratio, from the process whose ratio is
     * the median over the processes.
     */
    private static String trackingTable(List<Row> rows, List<Row> fast) {
        if (rows.isEmpty() && fast.isEmpty()) {
            return "";
        }
        StringBuilder s = new StringBuilder("\n## Leak tracking\n\n"
                + "`new PINT(1)` + `close()` with `-Dcom.zelmo.qev.nuv.j2cppaccess.leaks=track` (on) beside the same "
                + "without it (off), each side in child JVMs of its own that take turns (JavaBench); on several "
                + "threads, a figure is the wall time of a run over the creations of all its threads. Figures, no "
                + "goals.\n\n| build | threads | off ns | on ns | on ÷ off |\n|---|---|---:|---:|---:|\n");
        for (List<Row> build : List.of(rows, fast)) {
            for (Row r : build) {
                s.append("| ").append(build == rows ? DEFAULT : FAST).append(" | ").append(r.parameter()).append(" | ");
                s.append(r.measured() ? ns(r.bare()) + " | " + ns(r.library()) + " | " + ratio(r.ratio())
                        : "n/a | n/a | " + r.note().replace("|", "/")).append(" |\n");
            }
        }
        return s.toString();
    }

    /**
     * The causes noted for missed goals: the rows of a Markdown table {@code | build | row | cause |} in
     * the causes file, keyed by build and row name. A missing file notes nothing.
     */
    private static Map<String, String> causes(Path path) throws IOException {
        Map<String, String> causes = new HashMap<>();
        if (!Files.exists(path)) {
            return causes;
        }
        for (String line : Files.readAllLines(path, StandardCharsets.UTF_8)) {
            String t = line.trim();
            if (!t.startsWith("|")) {
                continue;
            }
            String[] cells = t.substring(1, t.endsWith("|") ? t.length() - 1 : t.length()).split("\\|", 3);
            if (cells.length < 3 || cells[0].trim().equals("build") || cells[0].trim().startsWith("---")) {
                continue;
            }
            // A cause is one cell of the report's table: a stray "|" would split it.
            causes.put(cells[0].trim() + "\t" + cells[1].trim(), cells[2].trim().replace("|", "/"));
        }
        return causes;
    }

    /**
     * One line per row that keeps a goal from being met, with its cause from the causes file: the
     * default build's rows above the per-family limit in a family that misses its goal, and the fast
     * build's rows above their limit.
     */
    private static String missed(List<Row> rows, List<Row> fast, Runs runs, Map<String, String> causes, String causesFile) {
        StringBuilder s = new StringBuilder("| build | row | measured | goal | cause |\n|---|---|---:|---|---|\n");
        int count = 0;
        Map<String, List<Row>> families = new LinkedHashMap<>();
        for (Row r : rows) {
            if (r.measured() && !r.family().equals("floor") && !r.section().equals("registry")) {
                families.computeIfAbsent(r.family(), k -> new ArrayList<>()).add(r);
            }
        }
        for (List<Row> family : families.values()) {
            double medianOverhead = median(family.stream().mapToDouble(Row::overhead).toArray());
            double worst = family.stream().mapToDouble(Row::overhead).max().orElse(0);
            if (familyMeetsGoal(medianOverhead, worst)) {
                continue;
            }
            for (Row r : family) {
                if (r.overhead() > MAX_OVERHEAD) {
                    s.append("| default | ").append(r.name()).append(" | ").append(percent(r.overhead()))
                            .append(" | ≤ ").append(percentPlain(MAX_OVERHEAD)).append(" (family ").append(r.family())
                            .append(": median ").append(percent(medianOverhead)).append(") | ")
                            .append(cause(causes, DEFAULT, r.name())).append(" |\n");
                    count++;
                }
            }
        }
        for (FastGoal goal : FAST_GOALS) {
            if (Boolean.FALSE.equals(fastGoalMet(goal, fast, runs))) {
                s.append("| fast | ").append(goal.row()).append(" | ")
                        .append(floorRatio(find(fast, goal.section(), goal.row()), runs)).append(" | ≤ ")
                        .append(ratio(goal.limit())).append(" | ").append(cause(causes, FAST, goal.row())).append(" |\n");
                count++;
            }
        }
        if (count == 0) {
            return "No goal of either build was missed.\n";
        }
        return s + "\nCauses are kept in `" + causesFile + "`, one line `| build | row | cause |` per row.\n";
    }

    private static String cause(Map<String, String> causes, String build, String row) {
        String cause = causes.get(build + "\t" + row);
        return cause == null || cause.isEmpty() ? "*not yet noted*" : cause;
    }

    /** The sizes at which a comparison was measured, in the order first seen. */
    private static List<String> parameters(Comparison c, List<Row> rows, List<Row> peers) {
        List<String> parameters = new ArrayList<>();
        for (Row r : rows) {
            if (r.section().equals("java") && r.operation().equals(c.library()) && !parameters.contains(r.parameter())) {
                parameters.add(r.parameter());
            }
        }
        for (Row r : peers) {
            if (r.family().equals(c.what()) && !parameters.contains(r.parameter())) {
                parameters.add(r.parameter());
            }
        }
        return parameters;
    }

    private static Row libraryRow(List<Row> rows, Comparison c, String parameter) {
        return rows.stream().filter(r -> r.section().equals("java") && r.operation().equals(c.library())
                && r.parameter().equals(parameter)).findFirst().orElse(null);
    }

    private static Row peerRow(List<Row> peers, String peer, Comparison c, String parameter) {
        return peers.stream().filter(r -> r.section().equals(peer) && r.family().equals(c.what())
                && r.parameter().equals(parameter)).findFirst().orElse(null);
    }

    /** A figure as a ratio to its process's floor, with its time. */
    private static String costCell(double ns, double floor) {
        return Double.isNaN(ns) || Double.isNaN(floor) ? "n/a" : ratio(ns / floor) + " (" + ns(ns) + " ns)";
    }

    /**
     * The library's two builds, the bare JNI sequence and every peer side by side, per operation that
     * they all do, as ratios to the empty JNI native call of each one's own process; then which calls
     * each column makes.
     */
    private static String peers(List<Row> rows, List<Row> fast, List<Row> peers, Runs runs) {
        StringBuilder s = new StringBuilder("Each figure is a multiple of the empty JNI native call timed beside it in the "
                + "same process (its time in brackets); the library's figures are those of the main table.\n\n");
        s.append("| operation | size | library, default build | library, fast build | bare JNI sequence");
        for (String peer : runs.peers.keySet()) {
            s.append(" | ").append(runs.label(peer));
        }
        s.append(" |\n|---|---|---:|---:|---:");
        s.append("|---:".repeat(runs.peers.size())).append("|\n");
        for (Comparison c : COMPARISONS) {
            for (String parameter : parameters(c, rows, peers)) {
                Row d = libraryRow(rows, c, parameter);
                Row f = libraryRow(fast, c, parameter);
                s.append("| ").append(c.what()).append(" | ").append(parameter.isEmpty() ? "—" : parameter).append(" | ")
                        .append(d == null || !d.measured() ? "n/a" : costCell(d.library(), runs.floorOf(d))).append(" | ")
                        .append(f == null || !f.measured() ? "n/a" : costCell(f.library(), runs.floorOf(f))).append(" | ")
                        .append(d == null || !d.measured() ? "n/a" : costCell(d.bare(), runs.floorOf(d)));
                for (String peer : runs.peers.keySet()) {
                    Row p = peerRow(peers, peer, c, parameter);
                    s.append(" | ").append(p == null || !p.measured() ? "n/a" : costCell(p.library(), p.bare()));
                }
                s.append(" |\n");
            }
        }
        s.append("\n| operation | library | ");
        s.append(String.join(" | ", runs.peers.keySet().stream().map(runs::label).toList()));
        s.append(" |\n|---|---|").append("---|".repeat(runs.peers.size())).append('\n');
        for (Comparison c : COMPARISONS) {
            s.append("| ").append(c.what()).append(" | `").append(c.library()).append('`');
            for (String peer : runs.peers.keySet()) {
                Row p = peers.stream().filter(r -> r.section().equals(peer) && r.family().equals(c.what()))
                        .findFirst().orElse(null);
                s.append(" | ").append(p == null ? "—" : "`" + p.operation() + "`");
            }
            s.append(" |\n");
        }
        StringBuilder notes = new StringBuilder();
        for (Map.Entry<String, Map<String, String>> e : runs.peers.entrySet()) {
            String missing = e.getValue().get("missing");
            if (missing != null) {
                notes.append("- ").append(runs.label(e.getKey())).append(": n/a, ").append(missing).append('\n');
            }
        }
        for (Row r : peers) {
            if (!r.measured()) {
                notes.append("- ").append(runs.label(r.section())).append(", ").append(r.name()).append(": ")
                        .append(r.note().replace("|", "/")).append('\n');
            }
        }
        return s + (notes.length() == 0 ? "" : "\nNot measured:\n\n" + notes);
    }

    // ---- the foreign-memory path ----

    private static Row javaRow(List<Row> rows, String operation, String parameter) {
        return rows.stream().filter(r -> r.section().equals("java") && r.operation().equals(operation)
                && r.parameter().equals(parameter)).findFirst().orElse(null);
    }

    /** A Java row's time as a multiple of the empty native timed beside it; NaN when not measured. */
    private static double toFloor(Row r, Runs runs) {
        return r == null || !r.measured() ? Double.NaN : r.library() / runs.floorOf(r);
    }

    /**
     * The goals of the foreign-memory path (the default build on the newest JDK, with the path on and
     * with it turned off, beside the peers there), then every row measured both ways.
     */
    private static String foreign(List<Row> on, List<Row> off, List<Row> peers, Runs runs,
            Map<String, String> causes) {
        if (on.isEmpty() && off.isEmpty()) {
            return "Not measured: the newest JDK here is older than 22 (see the FFM peer).\n";
        }
        List<String> newestPeers = runs.peers.keySet().stream().filter(p -> !p.equals("jna")).toList();
        StringBuilder s = new StringBuilder("The library's default build on the newest JDK, with native access "
                + "granted: the path on, and turned off with `-Dcom.zelmo.qev.nuv.j2cppaccess.foreign=false` (the "
                + "natives), in processes that take turns. Each figure is a multiple of the empty JNI native call "
                + "timed beside it in the same process (its time in brackets).\n\n| row | goal | path on | path off");
        for (String peer : newestPeers) {
            s.append(" | ").append(runs.label(peer));
        }
        s.append(" | met? |\n|---|---:|---:|---:").append("|---:".repeat(newestPeers.size())).append("|---|\n");
        StringBuilder missed = new StringBuilder();
        for (ForeignGoal g : FOREIGN_GOALS) {
            Row r = javaRow(on, g.operation(), g.parameter());
            Row o = javaRow(off, g.operation(), g.parameter());
            double ratio = toFloor(r, runs);
            s.append("| ").append(g.parameter().isEmpty() ? g.operation() : g.operation() + " (" + g.parameter() + ")")
                    .append(" | ≤ ").append(ratio(g.limit())).append(" | ")
                    .append(r == null || !r.measured() ? "n/a" : costCell(r.library(), runs.floorOf(r))).append(" | ")
                    .append(o == null || !o.measured() ? "n/a" : costCell(o.library(), runs.floorOf(o)));
            for (String peer : newestPeers) {
                Row p = peers.stream().filter(x -> x.section().equals(peer) && x.family().equals(g.what())
                        && x.parameter().equals(g.parameter())).findFirst().orElse(null);
                s.append(" | ").append(p == null || !p.measured() ? "n/a" : costCell(p.library(), p.bare()));
            }
            s.append(" | ").append(Double.isNaN(ratio) ? "n/a" : ratio <= g.limit() ? "yes" : "**no**").append(" |\n");
            if (!Double.isNaN(ratio) && ratio > g.limit()) {
                String name = g.parameter().isEmpty() ? g.operation() : g.operation() + " (" + g.parameter() + ")";
                missed.append("- ").append(name).append(": ")
                        .append(causes.getOrDefault(FOREIGN_CAUSES + "\t" + name, "not yet noted")).append('\n');
            }
        }
        if (missed.length() > 0) {
            s.append("\nCauses of the missed goals (`bench/causes.md`, build `").append(FOREIGN_CAUSES).append("`):\n\n")
                    .append(missed);
        }
        s.append("\n| row | path on | path off | on ÷ off |\n|---|---:|---:|---:|\n");
        for (Row r : on) {
            if (r.family().equals("floor")) {
                continue;
            }
            Row o = javaRow(off, r.operation(), r.parameter());
            double a = toFloor(r, runs);
            double b = toFloor(o, runs);
            s.append("| ").append(r.name()).append(" | ").append(Double.isNaN(a) ? "n/a" : ratio(a)).append(" | ")
                    .append(Double.isNaN(b) ? "n/a" : ratio(b)).append(" | ")
                    .append(Double.isNaN(a) || Double.isNaN(b) ? "n/a" : ratio(a / b)).append(" |\n");
        }
        return s.toString();
    }

    // ---- the chart ----

    private static String chartValue(double v) {
        return Double.isNaN(v) || Double.isInfinite(v) ? "NaN" : String.format(Locale.ROOT, "%.4f", v);
    }

    private static String quoted(String text) {
        return '"' + text.replace("\"", "'") + '"';
    }

    /**
     * One block per panel, blocks separated by two blank lines, each opening with a comment that gives
     * its number of columns and a line of column titles: per side of the library, "label" default÷floor
     * fast÷floor bare÷floor; then the peers' panel, "label" default fast bare and one column per peer.
     * NaN marks what was not measured.
     */
    private static String chartData(List<Row> rows, List<Row> fast, List<Row> peers, Runs runs) {
        StringBuilder s = new StringBuilder();
        Map<String, Row> defaultByKey = byKey(rows);
        Map<String, Row> fastByKey = byKey(fast);
        for (String section : new String[] {"java", "jvm", "registry"}) {
            s.append("# ").append(sideName(section)).append("\n# columns 4\n");
            s.append("\"row\" \"library, default build\" \"library, fast build\" \"bare JNI sequence\"\n");
            boolean any = false;
            for (Row r : union(rows, fast)) {
                if (!r.section().equals(section) || r.family().equals("floor")) {
                    continue;
                }
                Row d = defaultByKey.get(key(r));
                Row f = fastByKey.get(key(r));
                boolean dm = d != null && d.measured();
                boolean fm = f != null && f.measured();
                if (!dm && !fm) {
                    continue;
                }
                Row bareSource = dm ? d : f;
                s.append(quoted(chartLabel(r))).append(' ')
                        .append(chartValue(dm ? d.library() / runs.floorOf(d) : Double.NaN)).append(' ')
                        .append(chartValue(fm ? f.library() / runs.floorOf(f) : Double.NaN)).append(' ')
                        .append(chartValue(bareSource.bare() / runs.floorOf(bareSource))).append('\n');
                any = true;
            }
            if (!any) {
                s.append("\"(none)\" 1 1 1\n");
            }
            s.append("\n\n");
        }
        s.append("# Peers\n# columns ").append(4 + runs.peers.size())
                .append("\n\"operation\" \"library, default build\" \"library, fast build\" \"bare JNI sequence\"");
        for (String peer : runs.peers.keySet()) {
            s.append(' ').append(quoted(runs.label(peer)));
        }
        s.append('\n');
        for (Comparison c : COMPARISONS) {
            for (String parameter : parameters(c, rows, peers)) {
                Row d = libraryRow(rows, c, parameter);
                Row f = libraryRow(fast, c, parameter);
                String size = parameter.replace(" chars", "");
                s.append(quoted(size.isEmpty() ? c.what() : c.what() + " " + size)).append(' ')
                        .append(chartValue(d != null && d.measured() ? d.library() / runs.floorOf(d) : Double.NaN))
                        .append(' ')
                        .append(chartValue(f != null && f.measured() ? f.library() / runs.floorOf(f) : Double.NaN))
                        .append(' ')
                        .append(chartValue(d != null && d.measured() ? d.bare() / runs.floorOf(d) : Double.NaN));
                for (String peer : runs.peers.keySet()) {
                    Row p = peerRow(peers, peer, c, parameter);
                    s.append(' ').append(chartValue(p != null && p.measured() ? p.ratio() : Double.NaN));
                }
                s.append('\n');
            }
        }
        return s.toString();
    }

    private static String chartLabel(Row r) {
        String op = r.operation().replace("QEVDJEnterObjectPair + QEVDJRemoveEntry", "enter+remove")
                .replace("QEVDJGetJavaObject", "lookup").replace("QEVDJ", "").replace(" + close", "+close")
                .replace(" setString + toString", " set+toString")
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
