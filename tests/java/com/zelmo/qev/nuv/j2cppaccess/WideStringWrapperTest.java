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

    /** Units go in as they are, whatever the locale: none is refused, and toString gives them back. */
    static Stream<Arguments> unitTexts() {
        return Stream.of(
                Arguments.of("Gr\u00fc\u00dfe, \u4e16\u754c \u20ac", "Gr\u00fc\u00dfe, \u4e16\u754c \u20ac"),
                Arguments.of("x\ud83d\ude00", "x\ud83d\ude00"),
                Arguments.of("a\ud800b", "a\ud800b"),
                Arguments.of("a\u0000b", "a"),
                Arguments.of("", ""));
    }

    @ParameterizedTest(name = "[{index}] {0}")
    @MethodSource("unitTexts")
    void unitsGoInAsTheyAre(String units, String text) {
        try (PWCHAR made = new PWCHAR(units.toCharArray()); PWCHAR set = new PWCHAR(units.length())) {
            set.setUnits(units);
            for (PWCHAR w : new PWCHAR[] {made, set}) {
                assertEquals(text, w.toString());
                assertEquals(units + "\0", raw(w, units.length() + 1));
                assertEquals(units.length() + 1, w.capacity());
            }
        }
    }

    /** setUnits writes its units and a terminator; what follows stays, and a text that does not fit changes nothing. */
    @Test
    void setUnitsRespectsTheCapacity() {
        try (PWCHAR w = new PWCHAR("abcdef")) {
            w.setUnits("\u4e2d\ud83d\ude00");
            assertEquals("\u4e2d\ud83d\ude00\0ef\0", raw(w, 7));
            IndexOutOfBoundsException e = assertThrows(IndexOutOfBoundsException.class, () -> w.setUnits("1234567"));
            assertTrue(e.getMessage().contains("needs 8 16-bit units"), e.getMessage());
            assertTrue(e.getMessage().contains("holds 7"), e.getMessage());
            assertEquals("\u4e2d\ud83d\ude00\0ef\0", raw(w, 7), "buffer unchanged");
            w.setUnits("123456");
            assertEquals("123456", w.toString());
        }
    }

    /**
     * The units are copied through the inherited address; a subclass that keeps the address in a field
     * of its own is refused rather than left empty, and the buffer its constructor made is freed.
     */
    @Test
    void unitsOfASubclassWithItsOwnHandleAreRefusedAndItsBufferFreed() {
        long allocations = AllocSeam.allocations();
        long frees = AllocSeam.frees();
        UnsupportedOperationException e = assertThrows(UnsupportedOperationException.class,
                () -> new HidingPints.ShadowingPwchar("abc".toCharArray()));
        assertTrue(e.getMessage().contains("declares its own handle"), e.getMessage());
        assertEquals(AllocSeam.allocations() - allocations, AllocSeam.frees() - frees, "the new buffer is freed");
        try (HidingPints.ShadowingPwchar w = new HidingPints.ShadowingPwchar(3)) {
            w.setString("xyz");
            assertThrows(UnsupportedOperationException.class, () -> w.setUnits("abc"));
            assertEquals("xyz", w.toString(), "unchanged");
        }
        // The constructor that failed frees the buffer itself: it runs none of the subclass's code on the
        // half-made object (whose own fields are not set yet), so the failure it reports is the copy's.
        e = assertThrows(UnsupportedOperationException.class,
                () -> new HidingPints.CountingShadowingPwchar("abc".toCharArray()));
        assertTrue(e.getMessage().contains("declares its own handle"), e.getMessage());
        assertEquals(AllocSeam.allocations() - allocations, AllocSeam.frees() - frees, "every buffer is freed");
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
                Arguments.of("bytes", (Supplier<PWCHAR>) () -> new PWCHAR(hex("6162"))),
                Arguments.of("units", (Supplier<PWCHAR>) () -> new PWCHAR("ab".toCharArray())));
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
        assertThrows(NullPointerException.class, () -> new PWCHAR((char[]) null));
        assertEquals(allocations, AllocSeam.allocations(), "nothing allocated");
        try (PWCHAR w = new PWCHAR("abc")) {
            assertThrows(NullPointerException.class, () -> w.setString(null));
            assertThrows(NullPointerException.class, () -> w.setBytes(null));
            assertThrows(NullPointerException.class, () -> w.setUnits(null));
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
        assertDoesNotThrow(() -> w.setUnits("abc"));
        assertArrayEquals(new byte[] {0, 0}, w.toBytes());
        assertEquals(0, w.capacity(), "no buffer: its size is not known");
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
        assertThrows(IllegalStateException.class, () -> w.setUnits("x"));
        assertEquals("PWCHAR has been released", assertThrows(IllegalStateException.class, w::capacity).getMessage());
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
                new Object[] {UTF8, "\u00e9\u4e2d", "\u00e9\u4e2d"},
                new Object[] {LATIN1, "x\u00e9", "x\u00c3\u00a9"},
                new Object[] {LATIN1, "a\u0000b", "a\u00c0\u0080b"},
                new Object[] {GBK, "\u00e9", "\u8305"},
                new Object[] {GBK, "a\u0000b", "a\u7eaeb"});
    }

    /**
     * A string enters as its modified UTF-8 bytes decoded by the locale, in a buffer of one unit per
     * byte plus one; what decoding did not fill is zero. (The strings a locale cannot convert are in
     * the table of texts by locale below.)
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

    /** Overwriting clears the units the string may take, so a shorter decoding leaves zeros there. */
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

    // ---- Text the locale cannot convert: refused whole, never stored or returned in part ----

    /** The column of this locale in the tables of texts by locale (after the text's own column). */
    static int localeColumn() {
        return switch (ENCODING) {
            case ASCII -> 1;
            case UTF8 -> 2;
            case LATIN1 -> 3;
            case GBK -> 4;
            default -> throw new AssertionError("no column for " + ENCODING + " (LANG=" + System.getenv("LANG") + ")");
        };
    }

    /** Each row's text and its outcome in this locale. */
    static Stream<Arguments> inThisLocale(Object[][] rows) {
        return Arrays.stream(rows).map(r -> Arguments.of(r[0], r[localeColumn()]));
    }

    /** A character that the locale cannot convert, as the message names it: the character (or its code alone) and its index. */
    record Refused(String name, int index) {
        String message(String what) {
            return "cannot convert " + name + " at index " + index + " of " + what + " in the locale's codeset " + ENCODING;
        }

        @Override
        public String toString() {
            return "refused at " + index;
        }
    }

    static Refused refused(String name, int index) {
        return new Refused(name, index);
    }

    /**
     * Strings by locale: what the buffer holds (the string's modified UTF-8 bytes decoded by the
     * locale, which in a single-byte locale makes one character of each byte), or the first character
     * that the locale cannot convert. In UTF-8 the modified UTF-8 forms of U+0000 (C0 80) and of a
     * surrogate (three bytes each) are not UTF-8; in GBK a character may start inside the form of one
     * character of the string and end inside the next, or be cut off at its end.
     */
    static final Object[][] STRINGS = {
        // text, C, C.UTF-8, en_US.ISO-8859-1, zh_CN.GBK
        {"abc", "abc", "abc", "abc", "abc"},
        {"Gr\u00fc\u00dfe, \u4e16\u754c \u20ac", refused("'\u00fc' (U+00FC)", 2), "Gr\u00fc\u00dfe, \u4e16\u754c \u20ac",
            "Gr\u00c3\u00bc\u00c3\u009fe, \u00e4\u00b8\u0096\u00e7\u0095\u008c \u00e2\u0082\u00ac",
            refused("'\u20ac' (U+20AC)", 10)},
        {"a\u00e9b", refused("'\u00e9' (U+00E9)", 1), "a\u00e9b", "a\u00c3\u00a9b", "a\u8305b"},
        {"x\u4e2d", refused("'\u4e2d' (U+4E2D)", 1), "x\u4e2d", "x\u00e4\u00b8\u00ad", refused("'\u4e2d' (U+4E2D)", 1)},
        {"\u20ac", refused("'\u20ac' (U+20AC)", 0), "\u20ac", "\u00e2\u0082\u00ac", refused("'\u20ac' (U+20AC)", 0)},
        {"x\ud83d\ude00", refused("'\ud83d\ude00' (U+1F600)", 1), refused("'\ud83d\ude00' (U+1F600)", 1),
            "x\u00ed\u00a0\u00bd\u00ed\u00b8\u0080", "x\u980e\u5dfe\u7af4"},
        {"a\u0000b", refused("U+0000", 1), refused("U+0000", 1), "a\u00c0\u0080b", "a\u7eaeb"},
        {"a\ud800b", refused("U+D800", 1), refused("U+D800", 1), "a\u00ed\u00a0\u0080b", "a\u980e\u20acb"},
    };

    static Stream<Arguments> strings() {
        return inThisLocale(STRINGS);
    }

    /** The cells allocated and not freed since the counts were read. */
    static long cellsKept(long allocations, long frees) {
        return (AllocSeam.allocations() - allocations) - (AllocSeam.frees() - frees);
    }

    /**
     * A string the locale converts fills a buffer of L + 1 units (L its modified UTF-8 length); one it
     * cannot convert raises IllegalArgumentException naming the character, and no cell stays.
     */
    @ParameterizedTest(name = "{0} -> {1}")
    @MethodSource("strings")
    void creationFromAStringConvertsWholeOrNotAtAll(String s, Object outcome) {
        int length = modifiedUtf8Length(s);
        long allocations = AllocSeam.allocations();
        long frees = AllocSeam.frees();
        if (outcome instanceof Refused r) {
            IllegalArgumentException e = assertThrows(IllegalArgumentException.class, () -> new PWCHAR(s));
            assertEquals(r.message("the string"), e.getMessage());
            assertThrows(IllegalArgumentException.class, () -> new PWCHAR(s, false));
            assertEquals(0, cellsKept(allocations, frees), "no cell stays behind");
            return;
        }
        String decoded = (String) outcome;
        try (PWCHAR w = new PWCHAR(s)) {
            assertEquals(decoded, w.toString());
            assertEquals(decoded + zeros(length + 1 - decoded.length()), raw(w, length + 1));
            assertEquals(length + 1, w.capacity());
        }
        assertEquals(0, cellsKept(allocations, frees));
    }

    /** setString converts the same way; a refused string leaves the buffer as it was. */
    @ParameterizedTest(name = "{0} -> {1}")
    @MethodSource("strings")
    void setStringConvertsWholeOrChangesNothing(String s, Object outcome) {
        String initial = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        int length = modifiedUtf8Length(s);
        try (PWCHAR w = new PWCHAR(initial)) {
            String before = raw(w, initial.length() + 1);
            if (outcome instanceof Refused r) {
                IllegalArgumentException e = assertThrows(IllegalArgumentException.class, () -> w.setString(s));
                assertEquals(r.message("the string"), e.getMessage());
                assertEquals(before, raw(w, initial.length() + 1), "buffer unchanged");
                return;
            }
            w.setString(s);
            String decoded = (String) outcome;
            assertEquals(decoded, w.toString());
            assertEquals(decoded + zeros(length + 1 - decoded.length()) + initial.substring(length + 1) + "\0",
                    raw(w, initial.length() + 1));
            assertEquals(initial.length() + 1, w.capacity(), "a write leaves the capacity");
        }
    }

    /** The bytes from where decoding stopped, as the message shows them (four at most). */
    record RefusedBytes(int index, String shown) {
        String message() {
            return "cannot convert the bytes from index " + index + " of the array (" + shown + ") in the locale's codeset "
                    + ENCODING;
        }

        @Override
        public String toString() {
            return "refused at " + index;
        }
    }

    static RefusedBytes refusedBytes(int index, String shown) {
        return new RefusedBytes(index, shown);
    }

    /**
     * Byte arrays by locale: the units the locale decodes from the bytes before the first zero byte,
     * or where it stops: an invalid byte, or a character cut off by the end of the text.
     */
    static final Object[][] BYTES = {
        // bytes, C, C.UTF-8, en_US.ISO-8859-1, zh_CN.GBK
        {"41 42", "AB", "AB", "AB", "AB"},
        {"41 E9 42", refusedBytes(1, "E9 42"), refusedBytes(1, "E9 42"), "A\u00e9B", "A\u953d"},
        {"61 FF 62", refusedBytes(1, "FF 62"), refusedBytes(1, "FF 62"), "a\u00ffb", refusedBytes(1, "FF 62")},
        {"61 E4 B8", refusedBytes(1, "E4 B8"), refusedBytes(1, "E4 B8"), "a\u00e4\u00b8", "a\u6d93"},
        {"61 D6 00 41", refusedBytes(1, "D6"), refusedBytes(1, "D6"), "a\u00d6", refusedBytes(1, "D6")},
        {"C3 A9 FF FF FF FF FF", refusedBytes(0, "C3 A9 FF FF ..."), refusedBytes(2, "FF FF FF FF ..."),
            "\u00c3\u00a9\u00ff\u00ff\u00ff\u00ff\u00ff", refusedBytes(2, "FF FF FF FF ...")},
    };

    static Stream<Arguments> byteTexts() {
        return inThisLocale(BYTES);
    }

    /** Bytes the locale cannot decode raise IllegalArgumentException, by the constructor (no cell stays) and by setBytes (nothing changes). */
    @ParameterizedTest(name = "{0} -> {1}")
    @MethodSource("byteTexts")
    void bytesConvertWholeOrNotAtAll(String bytes, Object outcome) {
        long allocations = AllocSeam.allocations();
        long frees = AllocSeam.frees();
        String initial = "ABCDEFGH";
        try (PWCHAR w = new PWCHAR(initial)) {
            String before = raw(w, initial.length() + 1);
            if (outcome instanceof RefusedBytes r) {
                assertEquals(r.message(), assertThrows(IllegalArgumentException.class, () -> new PWCHAR(hex(bytes))).getMessage());
                assertEquals(r.message(), assertThrows(IllegalArgumentException.class, () -> w.setBytes(hex(bytes))).getMessage());
                assertEquals(before, raw(w, initial.length() + 1), "buffer unchanged");
            } else {
                try (PWCHAR made = new PWCHAR(hex(bytes))) {
                    assertEquals(outcome, made.toString());
                }
                w.setBytes(hex(bytes));
                assertEquals(outcome, w.toString());
            }
        }
        assertEquals(0, cellsKept(allocations, frees), "no cell stays behind");
    }

    /**
     * Units by locale, placed as they are: the bytes toBytes gives, or the first unit the locale cannot
     * encode (a lone surrogate in every locale).
     */
    static final Object[][] UNITS = {
        // units, C, C.UTF-8, en_US.ISO-8859-1, zh_CN.GBK
        {"abc", "616263", "616263", "616263", "616263"},
        {"\u00e9", refused("'\u00e9' (U+00E9)", 0), "C3A9", "E9", "A8A6"},
        {"a\u4e2d", refused("'\u4e2d' (U+4E2D)", 1), "61 E4B8AD", refused("'\u4e2d' (U+4E2D)", 1), "61 D6D0"},
        {"\u20ac", refused("'\u20ac' (U+20AC)", 0), "E282AC", refused("'\u20ac' (U+20AC)", 0), "80"},
        {"ab\ud83d\ude00", refused("'\ud83d\ude00' (U+1F600)", 2), "6162 F09F9880", refused("'\ud83d\ude00' (U+1F600)", 2),
            refused("'\ud83d\ude00' (U+1F600)", 2)},
        {"a\ud800b", refused("U+D800", 1), refused("U+D800", 1), refused("U+D800", 1), refused("U+D800", 1)},
        {"a\u0001", "6101", "6101", "6101", "6101"},
    };

    static Stream<Arguments> unitsToEncode() {
        return inThisLocale(UNITS);
    }

    /** toBytes encodes every unit or raises IllegalStateException naming the first it cannot encode. */
    @ParameterizedTest(name = "{0} -> {1}")
    @MethodSource("unitsToEncode")
    void toBytesEncodesWholeOrRefuses(String units, Object outcome) {
        try (PWCHAR w = new PWCHAR(units.toCharArray())) {
            if (outcome instanceof Refused r) {
                IllegalStateException e = assertThrows(IllegalStateException.class, w::toBytes);
                assertEquals(r.message("the C wide string"), e.getMessage());
                assertEquals(units, w.toString(), "the buffer is read, not changed");
            } else {
                assertArrayEquals(hex((String) outcome), w.toBytes());
            }
        }
    }
}
