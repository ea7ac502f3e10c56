package qevbench;

/**
 * The rows of a peer program (another way for Java to reach C memory, timed beside the library):
 * its own floor, the empty JNI native of libqevbench_bare timed in the same process, and one row per
 * operation, timed beside that floor, which the report divides by it. A peer row's family names the operation it
 * stands beside (for example {@code int read} beside {@code PINT.intValue}); {@link Report} pairs them.
 */
final class PeerRows {
    private final ResultFile out;
    private final Timing.Floor floor = new Timing.Floor();
    /** Why the floor could not be timed; null when it was. */
    private String noFloor;

    /**
     * @param out the process's result file; its section is the peer's name
     */
    PeerRows(ResultFile out) {
        this.out = out;
    }

    /** Times the empty JNI native call alone, as {@link JavaBench} does, and writes the floor row. */
    void floor() {
        try {
            BareNatives.empty(this);
        } catch (Throwable t) {
            out.missing("floor", "empty JNI native call", "", t.toString());
            noFloor = t.toString();
            return;
        }
        double[] f = floor.measure();
        out.row("floor", "empty JNI native call", "", f[0], f[0], Double.NaN, "runs " + (int) f[1] + "/" + (int) f[2]);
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
            if (noFloor != null) {
                double[] one = Timing.measure(loop);
                out.row(what, operation, parameter, one[0], Double.NaN, Double.NaN, "runs " + (int) one[1]);
            } else {
                double[] m = Timing.measureBeside(floor, loop);
                out.row(what, operation, parameter, m[0], Double.NaN, m[1], "runs " + (int) m[2] + ", floor " + (int) m[3]);
            }
        } catch (Throwable t) {
            out.missing(what, operation, parameter, t.toString());
        }
    }

    void describe(String key, String value) {
        out.describe(key, value);
    }
}
