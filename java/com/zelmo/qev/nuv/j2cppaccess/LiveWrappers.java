package com.zelmo.qev.nuv.j2cppaccess;

import java.io.PrintStream;
import java.lang.ref.WeakReference;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Set;
import java.util.stream.Collectors;

/**
 * Finds wrappers that were created and never released (never closed): a leak diagnostic, off unless
 * the system property {@value #PROPERTY} is set when the Java virtual machine starts.
 *
 * <p>The registry holds every open wrapper reachable until it is released, by design (C++ code finds
 * the wrapper by its address), so an unclosed wrapper is never collected and its cell never freed.
 * With the property set to {@code track}, every wrapper records where it was created (the call stack
 * of its constructor) and stays listed until it is released; {@link #report()} then lists the live
 * ones, grouped by class and creation site and counted. With {@code report}, the same report is also
 * printed to standard error when the Java virtual machine exits. Proxies (made with the
 * {@link __NullConstructor_} constructor) are not listed: they are not in the registry and are
 * collected like any Java object.
 *
 * <p>Cost: with the property unset, a wrapper's creation and release each test one {@code static
 * final} flag. With tracking on, each creation walks the stack (microseconds) and each creation and
 * release takes one lock briefly; a listed wrapper is held through a weak reference, so tracking never
 * keeps a wrapper alive.
 *
 * <p>The report of a program that made three {@code PINT}s in a helper method and a {@code PCHAR} in
 * {@code main}, and closed one {@code PINT}:
 * <pre>
 * qevtjs20: 3 live wrappers (created, not released), by class and creation site:
 *   2 x com.zelmo.qev.nuv.j2cppaccess.PINT
 *       at demo.Leaky.counters(Leaky.java:57)
 *       at demo.Leaky.main(Leaky.java:41)
 *   1 x com.zelmo.qev.nuv.j2cppaccess.PCHAR
 *       at demo.Leaky.main(Leaky.java:43)
 * </pre>
 */
public final class LiveWrappers {
    /**
     * System property that turns the diagnostic on: {@code track} records creation sites,
     * {@code report} also prints the report at exit. It is read once, when the first wrapper is made.
     */
    public static final String PROPERTY = "com.zelmo.qev.nuv.j2cppaccess.leaks";

    /** How many frames of the creation stack are kept, from the frame that called the constructor. */
    static final int FRAMES = 8;

    /** Whether creation sites are recorded; read once. */
    static final boolean TRACKING;

    private static final boolean REPORT_AT_EXIT;

    static {
        String mode = System.getProperty(PROPERTY, "").trim().toLowerCase(Locale.ROOT);
        REPORT_AT_EXIT = mode.equals("report");
        TRACKING = REPORT_AT_EXIT || mode.equals("track");
        if (REPORT_AT_EXIT) {
            Runtime.getRuntime().addShutdownHook(new Thread(() -> printReport(System.err), "qevtjs20 live wrappers"));
        }
    }

    /** One listed wrapper: a weak reference to it, its class and its creation stack. */
    static final class Record extends WeakReference<CellWrapper> {
        final Class<?> type;
        final List<StackTraceElement> site;

        Record(CellWrapper wrapper, List<StackTraceElement> site) {
            super(wrapper);
            this.type = wrapper.getClass();
            this.site = site;
        }
    }

    /** The wrappers created and not yet released; guarded by itself. */
    private static final Set<Record> LIVE = new HashSet<>();

    private static final StackWalker WALKER = TRACKING
            ? StackWalker.getInstance(StackWalker.Option.RETAIN_CLASS_REFERENCE) : null;

    private LiveWrappers() {
    }

    /** @return whether the diagnostic is on (the property is {@code track} or {@code report}) */
    public static boolean isTracking() {
        return TRACKING;
    }

    /** @return how many wrappers are created and not released; 0 when the diagnostic is off */
    public static int count() {
        synchronized (LIVE) {
            int n = 0;
            for (Record r : LIVE) {
                if (r.get() != null) {
                    n++;
                }
            }
            return n;
        }
    }

    /**
     * The wrappers created and not yet released, grouped by class and creation site (the calls that
     * led to the constructor, up to eight frames), the largest groups first.
     *
     * @return the report, one line for the count and one per group, followed by the group's call
     *     stack; when the diagnostic is off, one line saying how to turn it on
     */
    public static String report() {
        if (!TRACKING) {
            return "qevtjs20: live wrappers are not tracked; run java with -D" + PROPERTY + "=track (or =report"
                    + " to print this report at exit)\n";
        }
        // Snapshot under the lock; group and format outside it.
        List<Record> snapshot;
        synchronized (LIVE) {
            snapshot = new ArrayList<>(LIVE);
        }
        Map<List<Object>, Integer> groups = new HashMap<>();
        int total = 0;
        for (Record r : snapshot) {
            if (r.get() != null) {
                groups.merge(Arrays.asList(r.type.getName(), r.site), 1, Integer::sum);
                total++;
            }
        }
        StringBuilder out = new StringBuilder();
        out.append("qevtjs20: ").append(total).append(total == 1 ? " live wrapper" : " live wrappers")
                .append(" (created, not released)").append(total == 0 ? "\n" : ", by class and creation site:\n");
        List<Map.Entry<List<Object>, Integer>> sorted = groups.entrySet().stream()
                .sorted((a, b) -> a.getValue().equals(b.getValue())
                        ? a.getKey().toString().compareTo(b.getKey().toString())
                        : b.getValue() - a.getValue())
                .collect(Collectors.toList());
        for (Map.Entry<List<Object>, Integer> g : sorted) {
            out.append("  ").append(g.getValue()).append(" x ").append(g.getKey().get(0)).append('\n');
            @SuppressWarnings("unchecked")
            List<StackTraceElement> site = (List<StackTraceElement>) g.getKey().get(1);
            for (StackTraceElement frame : site) {
                out.append("      at ").append(frame).append('\n');
            }
        }
        return out.toString();
    }

    /**
     * Prints {@link #report()} to {@code out}.
     *
     * @param out where to print
     */
    public static void printReport(PrintStream out) {
        out.print(report());
        out.flush();
    }

    /**
     * Lists a wrapper whose creation native has succeeded. Called only when {@link #TRACKING} is set.
     *
     * @param wrapper the new wrapper
     * @return its record, which the wrapper keeps for {@link #released(Record)}
     */
    static Record created(CellWrapper wrapper) {
        // The stack is walked before the lock is taken: only the set's update runs under it.
        List<StackTraceElement> site = WALKER.walk(frames -> frames
                .dropWhile(LiveWrappers::insideConstruction)
                .limit(FRAMES)
                .map(StackWalker.StackFrame::toStackTraceElement)
                .collect(Collectors.toUnmodifiableList()));
        Record record = new Record(wrapper, site);
        synchronized (LIVE) {
            LIVE.add(record);
        }
        return record;
    }

    /**
     * Removes a released wrapper's record. Called from any thread that releases (the finalizer's
     * included), never under a lock that the report takes besides the set's own.
     *
     * @param record the record {@link #created(CellWrapper)} returned; null does nothing
     */
    static void released(Record record) {
        if (record != null) {
            synchronized (LIVE) {
                LIVE.remove(record);
            }
            record.clear();
        }
    }

    // Frames of this class and of the constructors of the wrapper classes (and their subclasses),
    // which are skipped to reach the code that made the wrapper.
    private static boolean insideConstruction(StackWalker.StackFrame frame) {
        Class<?> c = frame.getDeclaringClass();
        if (c == LiveWrappers.class) {
            return true;
        }
        return CellWrapper.class.isAssignableFrom(c)
                && (frame.getMethodName().equals("<init>") || frame.getMethodName().equals("track"));
    }
}
