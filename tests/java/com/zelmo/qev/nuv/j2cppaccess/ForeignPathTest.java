package com.zelmo.qev.nuv.j2cppaccess;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The numeric wrappers' accessors against the natives they stand in front of. Where the foreign-memory
 * path is on, the accessors of the exact classes read and write the cell from Java; the natives are still
 * there, as the private twins that subclasses and the JDKs before 22 call. Every value written one way
 * reads back the same, bit for bit, the other way. The suite runs where the path is off too (JDK 17,
 * and the newest JDK with it turned off), where both ways are the natives.
 */
class ForeignPathTest {
    /**
     * Set by the test run to what it expects of the path (true where it runs the newest JDK with native
     * access enabled); unset elsewhere, where the path is off (JDK 17, a 32-bit target).
     */
    static final boolean EXPECTED = Boolean.getBoolean("qevtest.foreign.expected");

    @Test
    void thePathIsOnExactlyWhereTheRunExpectsIt() {
        assertEquals(EXPECTED, ForeignCells.ON);
    }

    @Test
    void theSwitchOffIsHonoured() {
        if ("false".equalsIgnoreCase(System.getProperty(ForeignCells.PROPERTY, ""))) {
            assertFalse(ForeignCells.ON);
            assertFalse(ForeignCells.allowed());
        }
    }

    /** One member's class, its accessors and its twins (the natives), and the values of the table. */
    record Member(Class<?> cls, Method get, Method set, Method nativeGet, Method nativeSet, List<Object> values) {
        @Override
        public String toString() {
            return cls.getSimpleName() + "." + get.getName();
        }

        /**
         * A new wrapper of the class, whose twins the library has bound: where the path is on, the
         * accessors never call them, and the tests below call them directly.
         */
        CellWrapper make() throws ReflectiveOperationException {
            Method meet = cls.getDeclaredMethod("meetClass");
            meet.setAccessible(true);
            meet.invoke(null);
            return (CellWrapper) cls.getConstructor().newInstance();
        }
    }

    // Values of each Java type: limits, values beyond the cell of the unsigned and narrower types
    // (they narrow on write), and floating-point bit patterns (signalling and quiet NaNs with payloads,
    // -0.0, the smallest subnormal, infinities).
    static List<Object> valuesOf(Class<?> type) {
        List<Object> values = new ArrayList<>();
        if (type == int.class) {
            for (int v : new int[] {0, 1, -1, Integer.MIN_VALUE, Integer.MAX_VALUE, 65535, 65536, -65536, 0x8000}) {
                values.add(v);
            }
        } else if (type == short.class) {
            for (short v : new short[] {0, 1, -1, Short.MIN_VALUE, Short.MAX_VALUE}) {
                values.add(v);
            }
        } else if (type == long.class) {
            for (long v : new long[] {0, 1, -1, Long.MIN_VALUE, Long.MAX_VALUE, 0xFFFF_FFFFL, 1L << 32, 0x8000_0000L,
                    -0x8000_0001L, 0x1234_5678_9ABC_DEF0L}) {
                values.add(v);
            }
        } else if (type == float.class) {
            for (int bits : new int[] {0x7F80_0001, 0x7FA0_1234, 0x7FC0_0000, 0x7FC0_0001, 0xFFBF_FFFF, 0xFFC0_0000,
                    0x8000_0000, 0x0000_0001, 0x7F80_0000, 0xFF80_0000, 0x3F80_0000}) {
                values.add(Float.intBitsToFloat(bits));
            }
        } else if (type == double.class) {
            for (long bits : new long[] {0x7FF0_0000_0000_0001L, 0x7FF4_0000_0000_1234L, 0x7FF8_0000_0000_0000L,
                    0x7FF8_0000_0000_0001L, 0xFFF7_FFFF_FFFF_FFFFL, 0x8000_0000_0000_0000L, 1L,
                    0x7FF0_0000_0000_0000L, 0x3FF0_0000_0000_0001L}) {
                values.add(Double.longBitsToDouble(bits));
            }
        } else if (type == char.class) {
            for (char v : new char[] {0, 'a', 0x7F, 0x80, 0xFF, 0x100, 0x1FF, 0xD800, 0xFFFF}) {
                values.add(v);
            }
        } else if (type == byte.class) {
            for (byte v : new byte[] {0, 1, -1, Byte.MIN_VALUE, Byte.MAX_VALUE}) {
                values.add(v);
            }
        } else {
            throw new AssertionError(type);
        }
        return values;
    }

    static Stream<Member> members() throws ReflectiveOperationException {
        List<Member> members = new ArrayList<>();
        for (Families.Numeric row : Families.NUMERIC) {
            for (String prefix : new String[] {"P", "R"}) {
                Class<?> cls = Class.forName(ForeignPathTest.class.getPackageName() + "." + prefix + row.token());
                Method nativeGet = cls.getDeclaredMethod(row.getter() + "_p");
                Method nativeSet = cls.getDeclaredMethod(row.setter() + "_p", row.javaType());
                nativeGet.setAccessible(true);
                nativeSet.setAccessible(true);
                members.add(new Member(cls, cls.getMethod(row.getter()), cls.getMethod(row.setter(), row.javaType()),
                        nativeGet, nativeSet, valuesOf(row.javaType())));
            }
        }
        // The character wrappers: each accessor of one byte or one 16-bit unit, paired by its Java type
        // with the setter of that type (RCHAR's byteValue with setCharValue_pB).
        List<String> chars = new ArrayList<>(Families.NARROW_CHARS);
        chars.add("RSCHAR");
        chars.add("RWCHAR");
        for (String name : chars) {
            Class<?> cls = Class.forName(ForeignPathTest.class.getPackageName() + "." + name);
            List<Method> getters = new ArrayList<>();
            List<Method> setters = new ArrayList<>();
            for (Method m : cls.getDeclaredMethods()) {
                if (Modifier.isNative(m.getModifiers()) && Modifier.isPrivate(m.getModifiers())
                        && m.getName().endsWith("_p") && !m.getName().startsWith("Init")) {
                    m.setAccessible(true);
                    (m.getParameterCount() == 0 ? getters : setters).add(m);
                }
            }
            assertTrue(!getters.isEmpty() && getters.size() == setters.size(), name + ": twins " + getters + setters);
            for (Method nativeGet : getters) {
                Class<?> type = nativeGet.getReturnType();
                Method nativeSet = setters.stream().filter(m -> m.getParameterTypes()[0] == type).findFirst()
                        .orElseThrow(() -> new AssertionError(name + ": no setter of " + type));
                members.add(new Member(cls, cls.getMethod(accessor(nativeGet)), cls.getMethod(accessor(nativeSet), type),
                        nativeGet, nativeSet, valuesOf(type)));
            }
        }
        return members.stream();
    }

    // The accessor that a twin stands behind: its name without the trailing "_p".
    static String accessor(Method twin) {
        return twin.getName().substring(0, twin.getName().length() - 2);
    }

    static Object call(Method m, Object receiver, Object... args) throws Throwable {
        try {
            return m.invoke(receiver, args);
        } catch (InvocationTargetException e) {
            throw e.getCause();
        }
    }

    /** The value's bits, so that NaN payloads and -0.0 compare as the cell holds them. */
    static Object bits(Object value) {
        if (value instanceof Float) {
            return Float.floatToRawIntBits((Float) value);
        }
        if (value instanceof Double) {
            return Double.doubleToRawLongBits((Double) value);
        }
        return value;
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("members")
    void theAccessorsAndTheNativesAgreeBitForBit(Member m) throws Throwable {
        try (CellWrapper w = m.make()) {
            for (Object value : m.values()) {
                call(m.nativeSet(), w, value);
                Object byNative = bits(call(m.nativeGet(), w));
                assertEquals(byNative, bits(call(m.get(), w)), m + ": stored by the native, read by the accessor: " + value);
                call(m.set(), w, value);
                assertEquals(byNative, bits(call(m.nativeGet(), w)), m + ": stored by the accessor: " + value);
                assertEquals(byNative, bits(call(m.get(), w)), m + ": stored and read by the accessor: " + value);
            }
        }
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("members")
    void aProxyForNoStorageReadsZeroAndStoresNothing(Member m) throws Throwable {
        m.make().close();  // the natives called directly below are bound
        Object proxy = m.cls().getConstructor(__NullConstructor_.class).newInstance(new __NullConstructor_());
        Object zero = bits(call(m.nativeGet(), proxy));
        assertEquals(zero, bits(call(m.get(), proxy)));
        call(m.set(), proxy, m.values().get(1));
        assertEquals(zero, bits(call(m.get(), proxy)));
        assertTrue(((__J2CPP_) proxy).isNULL());
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("members")
    void aReleasedWrapperRaisesAsTheNativesDo(Member m) throws Throwable {
        CellWrapper w = m.make();
        w.close();
        String message = assertThrows(IllegalStateException.class, () -> call(m.nativeGet(), w)).getMessage();
        assertEquals(message, assertThrows(IllegalStateException.class, () -> call(m.get(), w)).getMessage());
        assertEquals(message, assertThrows(IllegalStateException.class,
                () -> call(m.set(), w, m.values().get(1))).getMessage());
        assertEquals(m.cls().getSimpleName() + " has been released", message);
    }

    static Stream<String> byteStrings() {
        return Families.BYTE_STRINGS.stream();
    }

    static StringWrapper makeString(String cls, Class<?> argType, Object arg) throws ReflectiveOperationException {
        return (StringWrapper) Class.forName(ForeignPathTest.class.getPackageName() + "." + cls).getConstructor(argType)
                .newInstance(arg);
    }

    // Texts that the path writes (ASCII without U+0000), and texts it leaves to the natives: short ones,
    // checked character by character, and from 32 characters on, checked in bulk. A character whose low
    // byte is ASCII ('\u0141' ends in 0x41) and a lone surrogate whose low byte is the '?' that the JDK
    // encodes it as ('\uDB3F') must be told from ASCII.
    static final String LONG = "0123456789abcdef".repeat(2);
    static final List<String> TEXTS = List.of("", "a", "0123456789abcdef", "x".repeat(1024), "tab\tand\u007f",
            "caf\u00e9", "nul\u0000inside", "\ud83d\ude00", "lone \ud800", "\u0080", "\u4e16\u754c", "\u0141",
            "\uDB3F", LONG, LONG + "\u0141", "\u0141" + LONG, LONG + "\uDB3F", "\uD83F" + LONG, LONG + "\u0000",
            LONG + "\u00e9", LONG + "\ud83d\ude00", LONG + "\ud800", LONG.substring(1) + "\u0141", LONG + "?",
            "?".repeat(40), "\u007f".repeat(40), "x".repeat(1000) + "\u0100");

    /**
     * toString and setString against the natives they stand in front of: every text written one way
     * reads back the same both ways, a text that does not fit is refused with the natives' exception and
     * changes nothing, and bytes that are not ASCII read back as the natives make them.
     */
    @ParameterizedTest(name = "{0}")
    @MethodSource("byteStrings")
    void theByteStringsAgreeWithTheNatives(String cls) throws Throwable {
        try (StringWrapper w = makeString(cls, int.class, 1024)) {
            for (String text : TEXTS) {
                w.setString_pS(text);
                String byNative = w.toString_p();
                assertEquals(byNative, w.toString(), cls + ": stored by the native: " + text);
                w.setString(text);
                assertEquals(byNative, w.toString_p(), cls + ": stored by setString: " + text);
                assertEquals(byNative, w.toString(), cls + ": stored and read by the wrapper: " + text);
            }
            // Bytes from 0x80 up, and a byte string with none of them after one with some (so that bytes
            // from 0x80 up follow its terminator in the same word).
            byte[] high = new byte[12];
            java.util.Arrays.fill(high, (byte) 0xFF);
            for (byte[] bytes : new byte[][] {{(byte) 0xC3, (byte) 0xA9}, {(byte) 0x80}, {(byte) 0xFF, 'a'}, {'o', 'k'},
                    high, {'o', 'k'}, high, {}, high, {'0', '1', '2', '3', '4', '5', '6', '7', '8'}}) {
                w.setBytes(bytes);
                assertEquals(w.toString_p(), w.toString(), cls + ": bytes " + java.util.Arrays.toString(bytes));
            }
        }
        try (StringWrapper w = makeString(cls, int.class, 3)) {
            w.setString("abc");
            assertEquals("abc", w.toString());
            String refused = assertThrows(IndexOutOfBoundsException.class, () -> w.setString_pS("abcd")).getMessage();
            assertEquals(refused, assertThrows(IndexOutOfBoundsException.class, () -> w.setString("abcd")).getMessage());
            assertEquals("abc", w.toString(), "a refused text changes nothing");
            w.setString("z");
            assertEquals("z", w.toString());
        }
        // Text longer than the scratch arrays that shorter text passes through.
        try (StringWrapper w = makeString(cls, int.class, 40_000)) {
            for (String text : List.of("y".repeat(20_000), "y".repeat(20_000) + "\uDB3F", "\u0141".repeat(20_000),
                    "y".repeat(39_999))) {
                w.setString_pS(text);
                String byNative = w.toString_p();
                w.setString("");
                w.setString(text);
                assertEquals(byNative, w.toString_p(), cls + ": stored by setString, " + text.length() + " characters");
                assertEquals(byNative, w.toString(), cls + ": read by the wrapper, " + text.length() + " characters");
            }
        }
        try (StringWrapper w = makeString(cls, String.class, "made by the constructor")) {
            assertEquals("made by the constructor", w.toString());
            assertThrows(IndexOutOfBoundsException.class, () -> w.setString("made by the constructor!"));
            w.setString("made by the constructo");
            assertEquals("made by the constructo", w.toString_p());
        }
    }

    /** A proxy: no storage reads "", and over a buffer the path reads but does not write (no capacity). */
    @ParameterizedTest(name = "{0}")
    @MethodSource("byteStrings")
    void byteStringProxiesAndReleasedWrappers(String cls) throws Throwable {
        Class<?> c = Class.forName(ForeignPathTest.class.getPackageName() + "." + cls);
        StringWrapper none = (StringWrapper) c.getConstructor(__NullConstructor_.class).newInstance(new __NullConstructor_());
        assertEquals("", none.toString());
        none.setString("ignored");
        assertEquals("", none.toString());
        StringWrapper w = makeString(cls, String.class, "gone");
        w.close();
        String message = assertThrows(IllegalStateException.class, w::toString_p).getMessage();
        assertEquals(message, assertThrows(IllegalStateException.class, w::toString).getMessage());
        assertEquals(message, assertThrows(IllegalStateException.class, () -> w.setString("x")).getMessage());
        assertEquals(message, assertThrows(IllegalStateException.class, () -> w.setString(null)).getMessage());
        try (StringWrapper live = makeString(cls, String.class, "live")) {
            assertThrows(NullPointerException.class, () -> live.setString(null));
            assertEquals("live", live.toString());
        }
    }

    /**
     * A proxy for a C string whose terminator is the last readable byte (the page after it cannot be
     * read, as at the end of a mapped file): toString reads nothing past the terminator, whatever the
     * string's length and so its alignment, and gives the natives' text, ASCII or not.
     */
    @ParameterizedTest(name = "{0}")
    @MethodSource("byteStrings")
    void aStringEndingAtTheLastReadableByteIsReadAsTheNativesReadIt(String cls) throws Throwable {
        String slashName = ForeignPathTest.class.getPackageName().replace('.', '/') + "/" + cls;
        List<byte[]> texts = new ArrayList<>();
        for (int length = 0; length <= 17; length++) {
            byte[] ascii = new byte[length];
            for (int i = 0; i < length; i++) {
                ascii[i] = (byte) ('a' + i);
            }
            texts.add(ascii);
        }
        texts.add(new byte[] {'o', 'k', (byte) 0xC3, (byte) 0xA9});  // not ASCII: the natives read it
        texts.add(new byte[] {(byte) 0x80});
        texts.add(new byte[] {'0', '1', '2', '3', '4', '5', '6', '7', '8', (byte) 0xFF});
        for (byte[] text : texts) {
            long address = PageEdgeNatives.placeAtPageEnd(text);
            assertTrue(address != 0, "no string placed at the end of a page");
            try {
                StringWrapper proxy = (StringWrapper) PageEdgeNatives.proxy(slashName, address);
                String byNative = proxy.toString_p();
                assertEquals(byNative, proxy.toString(), cls + ": " + java.util.Arrays.toString(text));
                proxy.close();
            } finally {
                PageEdgeNatives.unmap(address);
            }
        }
    }

    /**
     * A byte string whose handle was pointed at another wrapper's buffer (generated code assigning one C
     * pointer to another writes handle with QEVDJsetHandle): setString is bounded by the buffer the handle
     * now holds, as the natives bound it, not by the one the constructor allocated. The longer text fits
     * the first buffer but not the second; the second's allocation has room past its capacity, so a write
     * that is not refused corrupts nothing else.
     */
    @ParameterizedTest(name = "{0}")
    @MethodSource("byteStrings")
    void aStringPointedAtAnotherBufferIsBoundByThatBuffer(String cls) throws Throwable {
        try (StringWrapper large = makeString(cls, int.class, 15); StringWrapper small = makeString(cls, int.class, 3)) {
            var own = large.handle;  // an int on a 32-bit target
            large.handle = small.handle;
            try {
                String refused = assertThrows(IndexOutOfBoundsException.class, () -> small.setString_pS("abcdefgh"))
                        .getMessage();
                assertEquals(refused, assertThrows(IndexOutOfBoundsException.class, () -> large.setString("abcdefgh"))
                        .getMessage());
                assertEquals("", small.toString_p(), "a refused text changes nothing");
                large.setString("abc");
                assertEquals("abc", small.toString_p());
            } finally {
                large.handle = own;
            }
        }
    }

    /**
     * A byte string whose buffer was freed through another wrapper pointed at it (generated code
     * assigning one C pointer to another and deleting through the copy), after which a smaller buffer
     * took the same address: the first wrapper's handle still holds the address its constructor
     * stored, but the buffer there is the new one, and setString is bound by that buffer, as the
     * natives bind it. The two sizes share an allocation size class, so the allocator hands the freed
     * block straight back; and a write that is not refused stays inside that block.
     */
    @ParameterizedTest(name = "{0}")
    @MethodSource("byteStrings")
    void aBufferReallocatedAtTheFreedAddressBindsSetString(String cls) throws Throwable {
        Class<?> c = Class.forName(ForeignPathTest.class.getPackageName() + "." + cls);
        StringWrapper first = makeString(cls, int.class, 100);
        var address = first.handle;  // an int on a 32-bit target
        StringWrapper alias = (StringWrapper) c.getConstructor(__NullConstructor_.class)
                .newInstance(new __NullConstructor_());
        alias.handle = address;
        alias.delete_c_object = true;
        alias.close();  // frees the first buffer; the first wrapper is not told
        try (StringWrapper second = makeString(cls, int.class, 90)) {
            assumeTrue(second.handle == address, "the allocator did not hand the freed address back");
            String text = "x".repeat(99);
            String refused = assertThrows(IndexOutOfBoundsException.class, () -> second.setString_pS(text))
                    .getMessage();
            assertEquals(refused, assertThrows(IndexOutOfBoundsException.class, () -> first.setString(text))
                    .getMessage());
            assertEquals("", second.toString_p(), "a refused text changes nothing");
        } finally {
            first.handle = 0;  // its buffer is gone: its release must not free the address again
            first.close();
        }
    }

    /** A subclass declaring its own handle: its accessors take the natives, which use that handle. */
    @Test
    void aSubclassTakesTheNatives() {
        try (HidingPints.ShadowingPint w = new HidingPints.ShadowingPint(7)) {
            assertTrue(w.ownHandle() != 0);
            assertEquals(0, w.address(), "the inherited handle stays 0: only the natives know the cell");
            assertEquals(7, w.intValue());
            w.setIntValue(-9);
            assertEquals(-9, w.intValue());
        }
    }
}
