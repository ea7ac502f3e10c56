package qevbench;

import java.io.IOException;
import java.io.PrintWriter;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.Locale;

/**
 * The tab-separated result file of one Java-side benchmark process, which {@link Report} reads: one
 * line per row ({@code section, family, operation, parameter, ns, bare ns, note, floor ns}; the bare
 * figure is empty for a peer, which has no bare counterpart, and the floor is the empty JNI native
 * call timed beside the row), and {@code #key value} lines that describe the process. Every row is
 * echoed to standard error as it is measured.
 */
final class ResultFile implements AutoCloseable {
    private final PrintWriter out;
    private final String section;

    /**
     * @param path the file to write
     * @param section the side of the rows: {@code java} for the library, or the peer's name
     * @throws IOException when the file cannot be opened
     */
    ResultFile(String path, String section) throws IOException {
        this.out = new PrintWriter(Files.newBufferedWriter(Paths.get(path), StandardCharsets.UTF_8));
        this.section = section;
    }

    /** A description of the process, for example its label in the report. */
    void describe(String key, String value) {
        out.printf("#%s\t%s%n", key, value.replace('\t', ' ').replace('\n', ' '));
        out.flush();
    }

    /**
     * One measured row.
     *
     * @param bare the bare counterpart's ns, or NaN when the row has none
     * @param floor the empty JNI native call's ns timed beside the row, or NaN when it was not
     */
    void row(String family, String operation, String parameter, double ns, double bare, double floor, String note) {
        out.printf(Locale.ROOT, "%s\t%s\t%s\t%s\t%.3f\t%s\t%s\t%s%n", section, family, operation, parameter, ns,
                figure(bare), note, figure(floor));
        out.flush();
        String floorText = Double.isNaN(floor) ? "" : String.format(Locale.ROOT, "  %7.2f× floor", ns / floor);
        if (Double.isNaN(bare)) {
            System.err.printf(Locale.ROOT, "  %-20s %-42s %-20s %10.1f ns%s  (%s)%n", family, operation, parameter, ns,
                    floorText, note);
        } else {
            System.err.printf(Locale.ROOT, "  %-20s %-42s %-20s %10.1f ns  bare %10.1f ns  %+6.1f%%%s  (%s)%n", family,
                    operation, parameter, ns, bare, (ns / bare - 1) * 100, floorText, note);
        }
    }

    private static String figure(double ns) {
        return Double.isNaN(ns) ? "" : String.format(Locale.ROOT, "%.3f", ns);
    }

    /** A row that could not be measured, and why. */
    void missing(String family, String operation, String parameter, String why) {
        String reason = why.replace('\t', ' ').replace('\n', ' ');
        out.printf("%s\t%s\t%s\t%s\t\t\tn/a: %s%n", section, family, operation, parameter, reason);
        out.flush();
        System.err.printf("  %-20s %-42s %-20s n/a: %s%n", family, operation, parameter, reason);
    }

    @Override
    public void close() {
        out.close();
    }
}
