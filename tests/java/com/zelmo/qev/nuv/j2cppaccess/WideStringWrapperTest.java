package com.zelmo.qev.nuv.j2cppaccess;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.Arrays;
import java.util.HexFormat;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * PWCHAR. Bytes pass through the C locale's multibyte encoding, which the JVM took from LANG at
 * start-up: the build runs this class once per locale (C, C.UTF-8, en_US.ISO-8859-1, zh_CN.GBK), and
 * each table keeps the rows of the encoding in effect and those marked ANY.
 */
class WideStringWrapperTest {
    /** The C library's multibyte encoding, as the JVM names it. */
    static final String ENCODING = System.getProperty("native.encoding");

    static final String ANY = "ANY";
    static final String ASCII = "ANSI_X3.4-1968";
    static final String UTF8 = "UTF-8";
    static final String LATIN1 = "ISO-8859-1";
    static final String GBK = "GBK";

    /** The rows whose first column names the encoding in effect, or ANY; that column is dropped. */
    static Stream<Arguments> rowsForThisLocale(Object[]... rows) {
        Object[][] kept = Arrays.stream(rows).filter(r -> r[0].equals(ANY) || r[0].equals(ENCODING))
                .map(r -> Arrays.copyOfRange(r, 1, r.length)).toArray(Object[][]::new);
        assertTrue(kept.length > 0, "a table without rows for " + ENCODING + " (LANG=" + System.getenv("LANG") + ")");
        return Arrays.stream(kept).map(Arguments::of);
    }

    static byte[] hex(String hex) {
        return HexFormat.of().parseHex(hex.replace(" ", ""));
    }

    /** Length of the JNI modified UTF-8 form of s: the number of units a buffer for s has before its terminator. */
    static int modifiedUtf8Length(String s) {
        int n = 0;
        for (char c : s.toCharArray()) {
            n += (c >= 0x0001 && c <= 0x007F) ? 1 : c <= 0x07FF ? 2 : 3;
        }
        return n;
    }

    /**
     * The first {@code count} units of the wrapper's buffer, zero units and what lies behind them
     * included, read through proxies that point into the buffer.
     */
    static String raw(PWCHAR w, int count) {
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < count; i++) {
            PWCHAR at = new PWCHAR(new __NullConstructor_());
            at.handle = w.handle + 2 * i;
            String rest = at.toString();
            out.append(rest.isEmpty() ? '\0' : rest.charAt(0));
        }
        return out.toString();
    }

    static String zeros(int n) {
        return "\0".repeat(n);
    }

    // ---- The same in every locale: ASCII and the buffer's shape ----

    static Stream<Arguments> creations() {
        return Stream.of(
                Arguments.of("size 0", (Supplier<PWCHAR>) () -> new PWCHAR(0), "", "", zeros(1)),
                Arguments.of("size 3", (Supplier<PWCHAR>) () -> new PWCHAR(3), "", "", zeros(4)),
                Arguments.of("string abc", (Supplier<PWCHAR>) () -> new PWCHAR("abc"), "abc", "616263", "abc\0"),
                Arguments.of("bytes 41 00 42", (Supplier<PWCHAR>) () -> new PWCHAR(hex("410042")), "A", "41", "A\0\0\0"),
                Arguments.of("empty array", (Supplier<PWCHAR>) () -> new PWCHAR(new byte[0]), "", "", zeros(1)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("creations")
    void creationFillsTheBuffer(String label, Supplier<PWCHAR> create, String text, String bytes, String buffer) {
        try (PWCHAR w = create.get()) {
            assertTrue(w.ownsCell());
            assertEquals(text, w.toString());
            assertArrayEquals(hex(bytes), w.toBytes());
            assertEquals(buffer, raw(w, buffer.length()));
        }
    }

    static Stream<Arguments> writes() {
        return Stream.of(
                Arguments.of("abcdef", hex("7879"), "xy", "xy\0def\0"),
                Arguments.of("abc", "", "", "\0bc\0"),
                Arguments.of("abcde", hex("41004243"), "A", "A\0\0\0\0\0"),
                Arguments.of("     ", "abcde", "abcde", "abcde\0"));
    }

    /** A write clears its own length and terminator; the units behind stay as they were. */
    @ParameterizedTest(name = "{0} then set {1}")
    @MethodSource("writes")
    void writesLeaveTheRestOfTheBuffer(String initial, Object value, String text, String buffer) {
        try (PWCHAR w = new PWCHAR(initial)) {
            if (value instanceof String s) {
                w.setString(s);
            } else {
                w.setBytes((byte[]) value);
            }
            assertEquals(text, w.toString());
            assertEquals(buffer, raw(w, buffer.length()));
        }
    }

    static Stream<Arguments> overflows() {
        return Stream.of(
                Arguments.of(2, "abc", 4, 3),
                Arguments.of(2, hex("01020304"), 5, 3),
                Arguments.of(0, "a", 2, 1),
                // A string needs one unit per byte of its modified UTF-8 form, whatever the locale
                // makes of them: U+00E9 takes two.
                Arguments.of(2, "a\u00e9", 4, 3));
    }

    @ParameterizedTest(name = "size {0} refuses {1}")
    @MethodSource("overflows")
    void writePastTheCapacityThrowsAndChangesNothing(int size, Object value, int needed, int capacity) {
        try (PWCHAR w = new PWCHAR(size)) {
            w.setString("ab".substring(0, Math.min(2, size)));
            String before = raw(w, capacity);
            IndexOutOfBoundsException e = assertThrows(IndexOutOfBoundsException.class, () -> {
                if (value instanceof String s) {
                    w.setString(s);
                } else {
                    w.setBytes((byte[]) value);
                }
            });
            assertTrue(e.getMessage().contains("needs " + needed + " 16-bit units"), e.getMessage());
            assertTrue(e.getMessage().contains("holds " + capacity), e.getMessage());
            assertEquals(before, raw(w, capacity), "buffer unchanged");
        }
    }

    @Test
    void negativeSizeThrowsAndAllocatesNothing() {
        long allocations = AllocSeam.allocations();
        assertThrows(NegativeArraySizeException.class, () -> new PWCHAR(-5));
        assertThrows(NegativeArraySizeException.class, () -> new PWCHAR(Integer.MIN_VALUE, false));
        assertEquals(allocations, AllocSeam.allocations());
    }

    static Stream<Arguments> constructors() {
        return Stream.of(
                Arguments.of("size", (Supplier<PWCHAR>) () -> new PWCHAR(4)),
                Arguments.of("string", (Supplier<PWCHAR>) () -> new PWCHAR("abc")),
                Arguments.of("bytes", (Supplier<PWCHAR>) () -> new PWCHAR(hex("6162"))));
    }

    @ParameterizedTest(name = "from {0}")
    @MethodSource("constructors")
    void allocationFailureThrowsOutOfMemory(String label, Supplier<PWCHAR> create) {
        long allocations = AllocSeam.allocations();
        AllocSeam.failNextAllocations(1);
        try {
            assertThrows(OutOfMemoryError.class, create::get);
        } finally {
            AllocSeam.failNextAllocations(0);
        }
        assertEquals(allocations, AllocSeam.allocations());
    }

    @Test
    void nullArgumentsThrowAndChangeNothing() {
        long allocations = AllocSeam.allocations();
        assertThrows(NullPointerException.class, () -> new PWCHAR((String) null));
        assertThrows(NullPointerException.class, () -> new PWCHAR((byte[]) null, false));
        assertEquals(allocations, AllocSeam.allocations(), "nothing allocated");
        try (PWCHAR w = new PWCHAR("abc")) {
            assertThrows(NullPointerException.class, () -> w.setString(null));
            assertThrows(NullPointerException.class, () -> w.setBytes(null));
            assertEquals("abc\0", raw(w, 4));
        }
    }

    @Test
    void zeroHandleReadsEmptyAndStoresNothing() {
        PWCHAR w = new PWCHAR(new __NullConstructor_());
        assertTrue(w.isNULL());
        assertEquals(0, w.stringSize());
        assertEquals("", w.toString());
        assertArrayEquals(new byte[] {0, 0}, w.toBytes(), "two zero bytes, unlike a live empty buffer");
        assertDoesNotThrow(() -> w.setString("abc"));
        assertDoesNotThrow(() -> w.setBytes(hex("6162")));
        assertArrayEquals(new byte[] {0, 0}, w.toBytes());
        w.close();
    }

    @Test
    void releasedWrapperRefusesEveryAccessor() {
        PWCHAR w = new PWCHAR("abc");
        w.close();
        assertFalse(w.ownsCell());
        assertEquals("PWCHAR has been released", assertThrows(IllegalStateException.class, w::toString).getMessage());
        assertThrows(IllegalStateException.class, w::toBytes);
        assertThrows(IllegalStateException.class, () -> w.setString("x"));
        w.close();
    }

    // ---- Locale-dependent: multibyte forms ----

    static Stream<Arguments> multibyteForms() {
        return rowsForThisLocale(
                new Object[] {ANY, "616263", "abc"},
                new Object[] {UTF8, "C3A9", "\u00e9"},
                new Object[] {UTF8, "61 E4B8AD 62", "a\u4e2db"},
                new Object[] {UTF8, "F09F9880", "\ud83d\ude00"},
                new Object[] {LATIN1, "E9", "\u00e9"},
                new Object[] {LATIN1, "80FF", "\u0080\u00ff"},
                new Object[] {GBK, "D6D0", "\u4e2d"},
                new Object[] {GBK, "A8A6", "\u00e9"},
                new Object[] {GBK, "80", "\u20ac"});
    }

    /**
     * Bytes decode to units and encode back to the same bytes, by either the constructor or setBytes.
     * A form longer than two bytes per unit (three for U+4E2D in UTF-8) is not cut off, and a
     * supplementary character is one surrogate pair.
     */
    @ParameterizedTest(name = "{0} <-> {1}")
    @MethodSource("multibyteForms")
    void bytesRoundTripThroughTheLocale(String bytes, String text) {
        try (PWCHAR made = new PWCHAR(hex(bytes)); PWCHAR set = new PWCHAR(8)) {
            set.setBytes(hex(bytes));
            for (PWCHAR w : new PWCHAR[] {made, set}) {
                assertEquals(text, w.toString());
                assertArrayEquals(hex(bytes), w.toBytes());
            }
        }
    }

    static Stream<Arguments> stringDecodings() {
        return rowsForThisLocale(
                new Object[] {ANY, "abc", "abc"},
                new Object[] {ASCII, "a\u00e9b", "a"},
                new Object[] {ASCII, "x\ud83d\ude00", "x"},
                new Object[] {UTF8, "\u00e9\u4e2d", "\u00e9\u4e2d"},
                // The modified UTF-8 forms of U+0000 (C0 80) and of a surrogate pair (two 3-byte
                // surrogates) are not UTF-8: decoding stops there.
                new Object[] {UTF8, "a\u0000b", "a"},
                new Object[] {UTF8, "x\ud83d\ude00", "x"},
                new Object[] {LATIN1, "x\u00e9", "x\u00c3\u00a9"},
                new Object[] {LATIN1, "a\u0000b", "a\u00c0\u0080b"},
                new Object[] {GBK, "\u00e9", "\u8305"},
                new Object[] {GBK, "a\u0000b", "a\u7eaeb"},
                // E4 B8 is one character, AD alone is cut off.
                new Object[] {GBK, "x\u4e2d", "x\u6d93"});
    }

    /**
     * A string enters as its modified UTF-8 bytes decoded by the locale, in a buffer of one unit per
     * byte plus one; what decoding did not fill, after a failure too, is zero.
     */
    @ParameterizedTest(name = "{0} -> {1}")
    @MethodSource("stringDecodings")
    void stringsEnterDecodedByTheLocale(String s, String decoded) {
        int length = modifiedUtf8Length(s);
        try (PWCHAR w = new PWCHAR(s)) {
            assertEquals(decoded, w.toString());
            assertEquals(decoded + zeros(length + 1 - decoded.length()), raw(w, length + 1));
            assertThrows(IndexOutOfBoundsException.class, () -> w.setString(s + "!"), "capacity is L + 1 units");
        }
    }

    /** Overwriting clears the units the string may take, so a failed decoding leaves zeros there. */
    @ParameterizedTest(name = "{0} -> {1}")
    @MethodSource("stringDecodings")
    void overwriteClearsWhatDecodingDoesNotFill(String s, String decoded) {
        String initial = "ABCDEFGHIJKLMNOP";
        int length = modifiedUtf8Length(s);
        try (PWCHAR w = new PWCHAR(initial)) {
            w.setString(s);
            assertEquals(decoded, w.toString());
            String expected = decoded + zeros(length + 1 - decoded.length()) + initial.substring(length + 1) + "\0";
            assertEquals(expected, raw(w, initial.length() + 1));
        }
    }
}
