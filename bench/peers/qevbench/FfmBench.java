package qevbench;

import java.lang.foreign.Arena;
import java.lang.foreign.MemorySegment;
import java.lang.foreign.SegmentAllocator;
import java.lang.foreign.ValueLayout;

/**
 * The Java foreign function and memory API doing what the library's wrappers do, on the newest JDK
 * of the machine (the API is final from JDK 22), timed beside an empty JNI native call measured in
 * the same process: reading and writing a {@code JAVA_INT} in an allocated segment, a confined arena
 * that allocates 4 bytes and closes, and strings of 16 and 1024 characters written into a segment and
 * read back. Strings are UTF-8, the API's default charset.
 *
 * <p>Segment reads and writes compile to plain memory accesses with a bounds and liveness check. A loop
 * that reads or writes one fixed offset lets the JIT compiler hoist the read out of the loop or keep
 * only the last write, so the int rows address the cell at {@code (i & offsetMask) * 4}: the mask is
 * zero when the program runs, but the compiler cannot know that, and every iteration makes its own
 * access.
 *
 * <p>Usage: {@code FfmBench <output.tsv>}; the JVM runs with {@code --enable-native-access=ALL-UNNAMED},
 * since the floor loads a JNI library.
 */
public final class FfmBench {
    /** Zero; not final, so that the JIT compiler treats offsets computed from it as unknown. */
    private static long offsetMask;

    private FfmBench() {
    }

    /**
     * Runs every row and writes one line per row.
     *
     * @param args the output file
     * @throws Exception when the output cannot be written
     */
    public static void main(String[] args) throws Exception {
        if (args.length != 1) {
            System.err.println("usage: FfmBench <output.tsv>");
            System.exit(2);
        }
        try (ResultFile file = new ResultFile(args[0], "ffm"); Arena arena = Arena.ofConfined()) {
            PeerRows out = new PeerRows(file);
            out.describe("label", "FFM, JDK " + Runtime.version().feature());
            out.describe("version", "Java " + Runtime.version());
            out.floor();

            MemorySegment cell = arena.allocate(ValueLayout.JAVA_INT);
            cell.set(ValueLayout.JAVA_INT, 0, 7);
            out.row("int read", "MemorySegment.get(JAVA_INT)", "", n -> {
                long s = 0;
                for (int i = 0; i < n; i++) {
                    s += cell.get(ValueLayout.JAVA_INT, (i & offsetMask) * 4);
                }
                return s;
            });
            out.row("int write", "MemorySegment.set(JAVA_INT)", "", n -> {
                for (int i = 0; i < n; i++) {
                    cell.set(ValueLayout.JAVA_INT, (i & offsetMask) * 4, i);
                }
                return cell.get(ValueLayout.JAVA_INT, 0);
            });
            out.row("int cell create + free", "Arena.ofConfined() + allocate(4) + close()", "", n -> {
                long s = 0;
                for (int i = 0; i < n; i++) {
                    try (Arena a = Arena.ofConfined()) {
                        s += a.allocate(4).byteSize();
                    }
                }
                return s;
            });

            for (int length : new int[] {16, 1024}) {
                String text = Timing.text(length);
                String parameter = length + " chars";
                MemorySegment reader = arena.allocateFrom(text);
                MemorySegment writer = arena.allocate(length + 1);
                // allocateFrom through a prefix allocator writes into the same segment every time, so the
                // write + read row allocates no memory per call, as the other rows of its kind do not.
                SegmentAllocator reuse = SegmentAllocator.prefixAllocator(writer);
                out.row("string create + free", "Arena.ofConfined() + allocateFrom + close()", parameter, n -> {
                    long s = 0;
                    for (int i = 0; i < n; i++) {
                        try (Arena a = Arena.ofConfined()) {
                            s += a.allocateFrom(text).byteSize();
                        }
                    }
                    return s;
                });
                out.row("string read", "MemorySegment.getString", parameter, n -> {
                    long s = 0;
                    for (int i = 0; i < n; i++) {
                        s += reader.getString(0).length();
                    }
                    return s;
                });
                out.row("string write", "MemorySegment.setString", parameter, n -> {
                    for (int i = 0; i < n; i++) {
                        writer.setString(0, text);
                    }
                    return n;
                });
                out.row("string write + read", "allocateFrom + getString", parameter, n -> {
                    long s = 0;
                    for (int i = 0; i < n; i++) {
                        s += reuse.allocateFrom(text).getString(0).length();
                    }
                    return s;
                });
            }
        }
        if (Timing.sink() == 42) {
            System.err.println("(checksum)");
        }
    }
}
