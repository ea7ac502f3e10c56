package qevbench;

/**
 * The rows of a peer program (another way for Java to reach C memory, timed beside the library):
 * its own floor, the empty JNI native of libqevbench_bare timed in the same process, and one row per
 * operation, which the report divides by that floor. A peer row's family names the operation it
 * stands beside (for example {@code int read} beside {@code PINT.intValue}); {@link Report} pairs them.
 */
final class PeerRows {
    private final ResultFile out;

    /**
     * @param out the process's result file; its section is the peer's name
     */
    PeerRows(ResultFile out) {
        this.out = out;
    }

    /** Times the empty JNI native call, as {@link JavaBench} does, and writes the floor row. */
    void floor() {
        Object any = new Object();
        Timing.Loop empty = n -> {
            for (int i = 0; i < n; i++) {
                BareNatives.empty(any);
            }
            return n;
        };
        try {
            BareNatives.empty(any);
        } catch (Throwable t) {
            out.missing("floor", "empty JNI native call", "", t.toString());
            return;
        }
        double[] pair = Timing.measure(empty, empty);
        double ns = (pair[0] + pair[1]) / 2;
        out.row("floor", "empty JNI native call", "", ns, ns, "runs " + (int) pair[2] + "/" + (int) pair[3]);
    }

    /**
     * One row: the loop once as a probe (a failure gives "n/a"), then timed.
     *
     * @param what the operation of the comparison the row belongs to
     * @param operation the peer's own calls
     * @param parameter the size, or ""
     * @param loop the timed loop
     */
    void row(String what, String operation, String parameter, Timing.Loop loop) {
        try {
            Timing.consume(loop.run(1));
        } catch (Throwable t) {
            out.missing(what, operation, parameter, t.toString());
            return;
        }
        try {
            double[] one = Timing.measure(loop);
            out.row(what, operation, parameter, one[0], Double.NaN, "runs " + (int) one[1]);
        } catch (Throwable t) {
            out.missing(what, operation, parameter, t.toString());
        }
    }

    void describe(String key, String value) {
        out.describe(key, value);
    }
}
