package qevbench;

import com.sun.jna.Memory;
import com.sun.jna.Native;
import com.sun.jna.ptr.IntByReference;

/**
 * JNA (Debian's libjna-java) doing what the library's wrappers do, timed on the library's JDK beside
 * an empty JNI native call measured in the same process: reading and writing an int through
 * {@link IntByReference}, allocating and freeing a 4-byte {@link Memory}, and writing and reading a
 * string in a {@link Memory} at 16 and 1024 characters. JNA encodes strings in its default encoding,
 * the platform's (UTF-8 under the C.UTF-8 locale the benchmarks run in).
 *
 * <p>Usage: {@code JnaBench <output.tsv>}
 */
public final class JnaBench {
    private JnaBench() {
    }

    /**
     * Runs every row and writes one line per row.
     *
     * @param args the output file, and the feature version of the JDK that the library's own rows ran
     *     on when this one may differ
     * @throws Exception when the output cannot be written
     */
    public static void main(String[] args) throws Exception {
        if (args.length != 1 && args.length != 2) {
            System.err.println("usage: JnaBench <output.tsv> [library's JDK feature version]");
            System.exit(2);
        }
        // On the library's JDK the peer is "JNA"; on another (the newest, beside the foreign-memory path)
        // it is a peer of its own, named with the JDK.
        int jdk = Runtime.version().feature();
        boolean ownJdk = args.length < 2 || Integer.parseInt(args[1]) == jdk;
        try (ResultFile file = new ResultFile(args[0], ownJdk ? "jna" : "jna-jdk" + jdk)) {
            PeerRows out = new PeerRows(file);
            out.describe("label", ownJdk ? "JNA" : "JNA, JDK " + jdk);
            out.describe("version", "JNA " + Native.VERSION + ", Java " + Runtime.version());
            out.floor();

            IntByReference ref = new IntByReference(7);
            out.row("int read", "IntByReference.getValue", "", n -> {
                long s = 0;
                for (int i = 0; i < n; i++) {
                    s += ref.getValue();
                }
                return s;
            });
            out.row("int write", "IntByReference.setValue", "", n -> {
                for (int i = 0; i < n; i++) {
                    ref.setValue(i);
                }
                return n;
            });
            out.row("int cell create + free", "new Memory(4) + close()", "", n -> {
                long s = 0;
                for (int i = 0; i < n; i++) {
                    try (Memory m = new Memory(4)) {
                        s += m.size();
                    }
                }
                return s;
            });

            for (int length : new int[] {16, 1024}) {
                String text = Timing.text(length);
                String parameter = length + " chars";
                try (Memory reader = new Memory(length + 1); Memory writer = new Memory(length + 1)) {
                    reader.setString(0, text);
                    out.row("string create + free", "new Memory + setString + close()", parameter, n -> {
                        long s = 0;
                        for (int i = 0; i < n; i++) {
                            try (Memory m = new Memory(length + 1)) {
                                m.setString(0, text);
                                s += m.size();
                            }
                        }
                        return s;
                    });
                    out.row("string read", "Memory.getString", parameter, n -> {
                        long s = 0;
                        for (int i = 0; i < n; i++) {
                            s += reader.getString(0).length();
                        }
                        return s;
                    });
                    out.row("string write", "Memory.setString", parameter, n -> {
                        for (int i = 0; i < n; i++) {
                            writer.setString(0, text);
                        }
                        return n;
                    });
                    out.row("string write + read", "Memory setString + getString", parameter, n -> {
                        long s = 0;
                        for (int i = 0; i < n; i++) {
                            writer.setString(0, text);
                            s += writer.getString(0).length();
                        }
                        return s;
                    });
                }
            }
        }
        if (Timing.sink() == 42) {
            System.err.println("(checksum)");
        }
    }
}
