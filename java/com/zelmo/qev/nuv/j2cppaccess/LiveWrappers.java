package com.zelmo.qev.nuv.j2cppaccess;

import java.io.PrintStream;
import java.lang.ref.Reference;
import java.lang.ref.ReferenceQueue;
import java.lang.ref.WeakReference;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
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
 * final} flag. With tracking on, each creation walks the top of the stack (8 frames past the
 * constructors, a few microseconds; the frames become text only when a report is made), and each
 * creation and release adds or removes one entry of a concurrent set, so threads that create and
 * release at once do not wait for each other. A listed wrapper is held through a weak reference, so
 * tracking never keeps a wrapper alive. Any other value of the property leaves the diagnostic off and
 * prints one warning to standard error that names the accepted values.
 *
 * <p>A creation that fails leaves nothing listed and nothing allocated, whatever it fails on: the
 * creation site is recorded before the creation native runs (a {@link StackOverflowError} or
 * {@link OutOfMemoryError} of the walk stops the creation before a cell exists), and once the native
 * has returned the constructor only marks the record as created, which cannot fail.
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
     * {@code report} also prints the report at exit (case and surrounding spaces do not matter). It is
     * read once, when the first wrapper is made; any other non-empty value prints one warning to
     * standard error and leaves the diagnostic off.
     */
    public static final String PROPERTY = "com.zelmo.qev.nuv.j2cppaccess.leaks";

    /** How many frames of the creation stack are kept, from the frame that called the constructor. */
    static final int FRAMES = 8;

    /** Whether creation sites are recorded; read once. */
    static final boolean TRACKING;

    private static final boolean REPORT_AT_EXIT;

    static {
        String value = System.getProperty(PROPERTY, "");
        String mode = value.trim().toLowerCase(Locale.ROOT);
        REPORT_AT_EXIT = mode.equals("report");
        TRACKING = REPORT_AT_EXIT || mode.equals("track");
        if (!TRACKING && !mode.isEmpty()) {
            System.err.println("qevtjs20: ignoring -D" + PROPERTY + "=" + value + ": the accepted values are track"
                    + " (list the wrappers created and not released) and report (the same, and print the list at exit);"
                    + " live wrappers are not tracked");
            System.err.flush();
        }
        if (REPORT_AT_EXIT) {
            Runtime.getRuntime().addShutdownHook(new Thread(() -> printReport(System.err), "qevtjs20 live wrappers"));
        }
    }

    /**
     * One tracked wrapper: a weak reference to it, its class and the top of its creation stack. The
     * record enters the set before the creation native runs; the wrapper's constructor sets
     * {@link #created} once the native has returned normally, and only then is the wrapper listed.
     * The record of a creation that failed stays unlisted and leaves the set when its wrapper is
     * finalized or collected (its reference is then queued).
     */
    static final class Record extends WeakReference<CellWrapper> {
        final Class<?> type;
        private final StackWalker.StackFrame[] frames;
        /** Set by the wrapper's constructor, as the last step of a creation that succeeded. */
        volatile boolean created;

        Record(CellWrapper wrapper, StackWalker.StackFrame[] frames) {
            super(wrapper, COLLECTED);
            this.type = wrapper.getClass();
            this.frames = frames;
        }

        /** @return whether the wrapper was created and is not released */
        boolean listed() {
            return created && get() != null;
        }

        /** @return the creation site as text: the frames from the code that called the constructor on */
        List<StackTraceElement> site() {
            List<StackTraceElement> site = new ArrayList<>(frames.length);
            for (StackWalker.StackFrame frame : frames) {
                site.add(frame.toStackTraceElement());
            }
            return site;
        }
    }

    /** Where the records of collected wrappers (creations that failed) are queued. */
    private static final ReferenceQueue<CellWrapper> COLLECTED = new ReferenceQueue<>();

    /**
     * The records of the wrappers being created or created and not yet released. A concurrent set:
     * creations and releases on different threads do not serialize on one lock.
     */
    private static final Set<Record> LIVE = ConcurrentHashMap.newKeySet();

    /**
     * The walker of creation stacks. Its first batch holds the frames a creation needs (the
     * constructors' frames and {@link #FRAMES} more), so that one batch usually does.
     */
    private static final StackWalker WALKER = TRACKING
            ? StackWalker.getInstance(Set.of(StackWalker.Option.RETAIN_CLASS_REFERENCE), FRAMES + 8) : null;

    /**
     * Test seam: when set, runs within the tracking step of each creation, after the walk and before
     * the record enters the set (a test makes it throw). Null otherwise.
     */
    static volatile Runnable trackingProbe;

    private LiveWrappers() {
    }

    /** {@return whether the diagnostic is on (the property is {@code track} or {@code report})} */
    public static boolean isTracking() {
        return TRACKING;
    }

    /** {@return how many wrappers are created and not released; 0 when the diagnostic is off} */
    public static int count() {
        int n = 0;
        for (Record r : LIVE) {
            if (r.listed()) {
                n++;
            }
        }
        return n;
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
        // The set's iteration does not block creations and releases; the frames become text here.
        Map<List<Object>, Integer> groups = new HashMap<>();
        int total = 0;
        for (Record r : LIVE) {
            if (r.listed()) {
                groups.merge(Arrays.asList(r.type.getName(), r.site()), 1, Integer::sum);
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
     * Records a wrapper's creation site before its creation native runs; the constructor sets the
     * record's {@link Record#created} when the native has returned. Called only when
     * {@link #TRACKING} is set, from {@link CellWrapper}'s constructor. When this throws (the walk
     * overflows the stack, memory runs out), nothing has entered the set and no cell exists yet.
     *
     * @param wrapper the wrapper being constructed
     * @return its record, which the wrapper keeps for {@link #released(Record)}
     */
    static Record enter(CellWrapper wrapper) {
        // Only the top of the stack is walked, and frames stay frames: their text is made by report().
        // The first two frames are this method and the CellWrapper constructor, its only caller.
        StackWalker.StackFrame[] site = WALKER.walk(frames -> frames
                .skip(2)
                .dropWhile(LiveWrappers::insideConstruction)
                .limit(FRAMES)
                .toArray(StackWalker.StackFrame[]::new));
        Record record = new Record(wrapper, site);
        Runnable probe = trackingProbe;
        if (probe != null) {
            probe.run();
        }
        removeCollected();
        LIVE.add(record);
        return record;
    }

    /**
     * Removes a released wrapper's record. Called from any thread that releases (the finalizer's
     * included); takes no lock of its own.
     *
     * @param record the record {@link #enter(CellWrapper)} returned; null does nothing
     */
    static void released(Record record) {
        if (record != null) {
            LIVE.remove(record);
            record.clear();
        }
    }

    /** @return the records in the set, listed or not, once those of collected wrappers are gone */
    static int records() {
        removeCollected();
        return LIVE.size();
    }

    // Drops the records of wrappers that were collected without a release: creations that failed after
    // their record entered the set. Released records are cleared, never queued.
    private static void removeCollected() {
        for (Reference<? extends CellWrapper> r; (r = COLLECTED.poll()) != null; ) {
            LIVE.remove(r);
        }
    }

    // Frames of the constructors of the wrapper classes (and their subclasses), which are skipped to
    // reach the code that made the wrapper. The class is tested first: a method's name costs more.
    private static boolean insideConstruction(StackWalker.StackFrame frame) {
        return CellWrapper.class.isAssignableFrom(frame.getDeclaringClass())
                && frame.getMethodName().equals("<init>");
    }
}
