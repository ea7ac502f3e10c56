package com.zelmo.qev.nuv.j2cppaccess;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.InvocationTargetException;
import java.util.HexFormat;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** PCHAR, PUCHAR and PSCHAR: every table runs over the three classes, which must behave alike. */
class ByteStringWrappersTest {
    /** One byte-string class, driven through its public API by reflection. */
    record Kind(Class<? extends CellWrapper> type) {
        CellWrapper create(Init init) {
            return call(() -> type.getConstructor(init.argType()).newInstance(init.arg()));
        }

        CellWrapper create(Init init, boolean owns) {
            return call(() -> type.getConstructor(init.argType(), boolean.class).newInstance(init.arg(), owns));
        }

        CellWrapper proxy() {
            return call(() -> type.getConstructor(__NullConstructor_.class).newInstance(new __NullConstructor_()));
        }

        byte[] toBytes(CellWrapper w) {
            return (byte[]) call(() -> type.getMethod("toBytes").invoke(w));
        }

        void set(CellWrapper w, Object value) {
            String method = value instanceof String ? "setString" : "setBytes";
            Class<?> argType = value instanceof String ? String.class : byte[].class;
            call(() -> type.getMethod(method, argType).invoke(w, value));
        }

        @Override
        public String toString() {
            return type.getSimpleName();
        }
    }

    /** How a wrapper is made: the argument of its constructor. */
    record Init(Class<?> argType, Object arg) {
        static Init size(int n) {
            return new Init(int.class, n);
        }

        static Init string(String s) {
            return new Init(String.class, s);
        }

        static Init bytes(String hex) {
            return new Init(byte[].class, hex(hex));
        }

        @Override
        public String toString() {
            return arg instanceof byte[] b ? "bytes " + HexFormat.of().formatHex(b) : argType.getSimpleName() + " " + arg;
        }
    }

    interface Reflective<T> {
        T run() throws ReflectiveOperationException;
    }

    /** Runs a reflective call and rethrows what the called member threw. */
    static <T> T call(Reflective<T> r) {
        try {
            return r.run();
        } catch (InvocationTargetException e) {
            if (e.getCause() instanceof RuntimeException re) {
                throw re;
            }
            if (e.getCause() instanceof Error err) {
                throw err;
            }
            throw new AssertionError(e.getCause());
        } catch (ReflectiveOperationException e) {
            throw new AssertionError(e);
        }
    }

    static final List<Kind> KINDS = Families.BYTE_STRINGS.stream().map(ByteStringWrappersTest::kindOf).toList();

    static Kind kindOf(String simpleName) {
        try {
            return new Kind(Class.forName(Kind.class.getPackageName() + "." + simpleName).asSubclass(CellWrapper.class));
        } catch (ClassNotFoundException e) {
            throw new AssertionError(e);
        }
    }

    /** Each case of a table, once per class: (kind, case arguments...). */
    static Stream<Arguments> overKinds(List<Object[]> cases) {
        return KINDS.stream().flatMap(k -> cases.stream().map(c -> {
            Object[] args = new Object[c.length + 1];
            args[0] = k;
            System.arraycopy(c, 0, args, 1, c.length);
            return Arguments.of(args);
        }));
    }

    static byte[] hex(String hex) {
        return HexFormat.of().parseHex(hex.replace(" ", ""));
    }

    /**
     * The first {@code count} bytes of the wrapper's buffer, terminators and what lies behind them
     * included, read through proxies that point into the buffer.
     */
    static byte[] raw(CellWrapper w, int count) {
        byte[] out = new byte[count];
        for (int i = 0; i < count; i++) {
            PCHAR at = new PCHAR(new __NullConstructor_());
            at.handle = w.handle + i;
            byte[] rest = at.toBytes();
            out[i] = rest.length == 0 ? 0 : rest[0];
        }
        return out;
    }

    // ---- Contents after creation ----

    static Stream<Arguments> creations() {
        return overKinds(List.of(
                new Object[] {Init.size(0), "", "", "00"},
                new Object[] {Init.size(3), "", "", "00 00 00 00"},
                new Object[] {Init.string(""), "", "", "00"},
                new Object[] {Init.string("abc"), "616263", "abc", "61 62 63 00"},
                new Object[] {Init.string("\u00e9"), "C3A9", "\u00e9", "C3 A9 00"},
                new Object[] {Init.string("a\u0000b"), "61C08062", "a\u0000b", "61 C0 80 62 00"},
                new Object[] {Init.string("\ud83d\ude00"), "EDA0BDEDB880", "\ud83d\ude00", "ED A0 BD ED B8 80 00"},
                new Object[] {Init.bytes("41 00 42"), "41", "A", "41 00 00 00"},
                new Object[] {Init.bytes(""), "", "", "00"},
                new Object[] {Init.bytes("C3 A9"), "C3A9", "\u00e9", "C3 A9 00"}));
    }

    /** Creation fills the buffer (capacity and every byte), and both readers see the string. */
    @ParameterizedTest(name = "{0} from {1}")
    @MethodSource("creations")
    void creationFillsTheBuffer(Kind kind, Init init, String bytes, String text, String buffer) {
        try (CellWrapper w = kind.create(init)) {
            assertTrue(w.ownsCell());
            assertArrayEquals(hex(bytes), kind.toBytes(w), "toBytes");
            assertEquals(text, w.toString(), "toString");
            assertArrayEquals(hex(buffer), raw(w, hex(buffer).length), "buffer");
        }
    }

    // ---- Overwriting ----

    static Stream<Arguments> writes() {
        return overKinds(List.of(
                new Object[] {Init.size(5), "abcde", "6162636465", "61 62 63 64 65 00"},
                new Object[] {Init.string("abcdef"), hex("7879"), "7879", "78 79 00 64 65 66 00"},
                new Object[] {Init.string("abc"), "", "", "00 62 63 00"},
                new Object[] {Init.size(4), hex("41 00 42 43"), "41", "41 00 00 00 00"},
                new Object[] {Init.string("abcd"), "\u00e9", "C3A9", "C3 A9 00 64 00"},
                new Object[] {Init.size(2), hex("C3A9"), "C3A9", "C3 A9 00"}));
    }

    /** A write covers its own length and terminator; the bytes behind stay as they were. */
    @ParameterizedTest(name = "{0} from {1} then set {2}")
    @MethodSource("writes")
    void writesLeaveTheRestOfTheBuffer(Kind kind, Init init, Object value, String bytes, String buffer) {
        try (CellWrapper w = kind.create(init)) {
            kind.set(w, value);
            assertArrayEquals(hex(bytes), kind.toBytes(w), "toBytes");
            assertArrayEquals(hex(buffer), raw(w, hex(buffer).length), "buffer");
        }
    }

    // ---- Refused writes: the library knows every buffer it allocated ----

    static Stream<Arguments> overflows() {
        return overKinds(List.of(
                new Object[] {Init.size(2), "abc", 4, 3},
                new Object[] {Init.size(1), "\u00e9", 3, 2},
                new Object[] {Init.bytes(""), "a", 2, 1},
                new Object[] {Init.string("ab"), hex("010203"), 4, 3},
                // The array's length counts, not the string before its first zero byte.
                new Object[] {Init.size(2), hex("41000000"), 5, 3}));
    }

    @ParameterizedTest(name = "{0} from {1} refuses {2}")
    @MethodSource("overflows")
    void writePastTheCapacityThrowsAndChangesNothing(Kind kind, Init init, Object value, int needed, int capacity) {
        try (CellWrapper w = kind.create(init)) {
            byte[] before = raw(w, capacity);
            IndexOutOfBoundsException e = assertThrows(IndexOutOfBoundsException.class, () -> kind.set(w, value));
            assertTrue(e.getMessage().contains("needs " + needed + " bytes"), e.getMessage());
            assertTrue(e.getMessage().contains("holds " + capacity), e.getMessage());
            assertArrayEquals(before, raw(w, capacity), "buffer unchanged");
        }
    }

    // ---- Arguments and allocation ----

    static Stream<Kind> kinds() {
        return KINDS.stream();
    }

    @ParameterizedTest
    @MethodSource("kinds")
    void negativeSizeThrowsAndAllocatesNothing(Kind kind) {
        long allocations = AllocSeam.allocations();
        NegativeArraySizeException e = assertThrows(NegativeArraySizeException.class, () -> kind.create(Init.size(-1)));
        assertTrue(e.getMessage().contains("-1"), e.getMessage());
        assertEquals(allocations, AllocSeam.allocations());
    }

    static Stream<Arguments> creationArguments() {
        return overKinds(List.of(
                new Object[] {Init.size(8)}, new Object[] {Init.string("abc")}, new Object[] {Init.bytes("6162")}));
    }

    @ParameterizedTest(name = "{0} from {1}")
    @MethodSource("creationArguments")
    void allocationFailureThrowsOutOfMemory(Kind kind, Init init) {
        long allocations = AllocSeam.allocations();
        AllocSeam.failNextAllocations(1);
        try {
            assertThrows(OutOfMemoryError.class, () -> kind.create(init));
        } finally {
            AllocSeam.failNextAllocations(0);
        }
        assertEquals(allocations, AllocSeam.allocations());
    }

    static Stream<Arguments> nullArguments() {
        return overKinds(List.of(new Object[] {String.class}, new Object[] {byte[].class}));
    }

    @ParameterizedTest(name = "{0} with a null {1}")
    @MethodSource("nullArguments")
    void nullArgumentThrowsAndChangesNothing(Kind kind, Class<?> argType) {
        long allocations = AllocSeam.allocations();
        assertThrows(NullPointerException.class, () -> kind.create(new Init(argType, null)));
        assertEquals(allocations, AllocSeam.allocations(), "nothing allocated");

        try (CellWrapper w = kind.create(Init.string("abc"))) {
            String method = argType == String.class ? "setString" : "setBytes";
            Executable set = () -> call(() -> kind.type().getMethod(method, argType).invoke(w, (Object) null));
            assertThrows(NullPointerException.class, set);
            assertEquals("abc", w.toString(), "nothing written");
        }
    }

    // ---- Text of every shape, short and long ----

    /** The modified UTF-8 form of s, as DataOutput writes it (after its two length bytes). */
    static byte[] modifiedUtf8(String s) {
        try (var bytes = new java.io.ByteArrayOutputStream(); var out = new java.io.DataOutputStream(bytes)) {
            out.writeUTF(s);
            out.flush();
            byte[] all = bytes.toByteArray();
            return java.util.Arrays.copyOfRange(all, 2, all.length);
        } catch (java.io.IOException e) {
            throw new AssertionError(e);
        }
    }

    static Stream<Arguments> texts() {
        List<String> shapes = List.of("plain text", "what?", "why?\ud800", "\udc00?", "a\u0000b?", "caf\u00e9",
                "\ud83d\ude00?", "\u20ac",
                "lone\ud800", "\udfff", "\ud800\ud800x");
        return overKinds(shapes.stream()
                .flatMap(t -> Stream.of(t, t.repeat(80), "x".repeat(63) + t, "y".repeat(64) + t))
                .map(t -> new Object[] {t})
                .toList());
    }

    /**
     * Whatever its length and characters, a string reads back as written and the buffer holds its
     * modified UTF-8 form; reading twice gives the same string (the fast build may read a long text
     * by another path the second time).
     */
    @ParameterizedTest(name = "{0} with {1}")
    @MethodSource("texts")
    void textReadsBackAsWrittenWhateverItsShape(Kind kind, String text) {
        byte[] form = modifiedUtf8(text);
        CellWrapper w = kind.create(Init.size(form.length));
        kind.set(w, text);
        assertArrayEquals(form, kind.toBytes(w));
        assertEquals(text, w.toString());
        assertEquals(text, w.toString());
        assertThrows(IndexOutOfBoundsException.class, () -> kind.set(w, text + "!"));
        assertArrayEquals(form, kind.toBytes(w), "a refused write changes nothing");
        w.close();
    }

    /** Bytes that are not ASCII read the same each time, whatever the length of the text before. */
    @ParameterizedTest
    @MethodSource("kinds")
    void bytesBeyondAsciiReadTheSameEachTime(Kind kind) {
        CellWrapper w = kind.create(Init.size(300));
        kind.set(w, "z".repeat(200));
        byte[] bytes = hex("C3A9 80 41 FF".repeat(40));
        kind.set(w, bytes);
        String first = w.toString();
        assertEquals(first, w.toString());
        CellWrapper fresh = kind.create(Init.bytes("C3A9 80 41 FF".repeat(40)));
        assertEquals(first, fresh.toString());
        fresh.close();
        CellWrapper none = kind.proxy();
        kind.set(none, "q".repeat(100));
        assertEquals("", none.toString(), "no buffer reads empty after a long text too");
        w.close();
    }

    /** Subclasses that hook the natives behind setString and toString, as their API allows. */
    static final class HookedPchar extends PCHAR {
        final List<String> calls = new java.util.ArrayList<>();

        HookedPchar(int size) {
            super(size);
        }

        @Override
        protected void setString_pS(String s) {
            calls.add("setString_pS");
            super.setString_pS(s.toUpperCase(java.util.Locale.ROOT));
        }

        @Override
        protected String toString_p() {
            calls.add("toString_p");
            return "<" + super.toString_p() + ">";
        }

        @Override
        protected void setByte_pBa(byte[] bytes) {
            calls.add("setByte_pBa");
            super.setByte_pBa(bytes);
        }

        @Override
        protected byte[] toBytes_p() {
            calls.add("toBytes_p");
            return super.toBytes_p();
        }
    }

    static final class HookedPuchar extends PUCHAR {
        final List<String> calls = new java.util.ArrayList<>();

        HookedPuchar(int size) {
            super(size);
        }

        @Override
        protected void setString_pS(String s) {
            calls.add("setString_pS");
            super.setString_pS(s);
        }

        @Override
        protected String toString_p() {
            calls.add("toString_p");
            return super.toString_p();
        }
    }

    /**
     * setString and toString reach a subclass's overrides of setString_pS and toString_p, and only
     * those, whatever the text and its length: a subclass sees the same calls in every build.
     */
    @ParameterizedTest
    @MethodSource("hookedTexts")
    void setStringAndToStringCallTheOverriddenNatives(String text) {
        try (HookedPchar pchar = new HookedPchar(200); HookedPuchar puchar = new HookedPuchar(200)) {
            pchar.setString(text);
            assertEquals(List.of("setString_pS"), pchar.calls);
            assertEquals("<" + text.toUpperCase(java.util.Locale.ROOT) + ">", pchar.toString());
            assertEquals("<" + text.toUpperCase(java.util.Locale.ROOT) + ">", pchar.toString());
            assertEquals(List.of("setString_pS", "toString_p", "toString_p"), pchar.calls);
            puchar.setString(text);
            assertEquals(text, puchar.toString());
            assertEquals(text, puchar.toString());
            assertEquals(List.of("setString_pS", "toString_p", "toString_p"), puchar.calls);
        }
    }

    static Stream<String> hookedTexts() {
        return Stream.of("abc", "", "q".repeat(63), "q".repeat(64), "r".repeat(150));
    }

    // ---- Wrappers without a buffer ----

    /** A proxy that points nowhere reads "" and {0}, and a write stores nothing. */
    @ParameterizedTest
    @MethodSource("kinds")
    void zeroHandleReadsEmptyAndStoresNothing(Kind kind) {
        CellWrapper w = kind.proxy();
        assertTrue(w.isNULL());
        assertEquals("", w.toString());
        assertArrayEquals(new byte[] {0}, kind.toBytes(w));
        assertDoesNotThrow(() -> kind.set(w, "abc"));
        assertDoesNotThrow(() -> kind.set(w, hex("6162")));
        assertArrayEquals(new byte[] {0}, kind.toBytes(w));
        w.close();
    }

    /** After release every accessor refuses, naming the class, and the buffer goes once. */
    @ParameterizedTest
    @MethodSource("kinds")
    void releasedWrapperRefusesEveryAccessor(Kind kind) {
        long frees = AllocSeam.frees();
        CellWrapper w = kind.create(Init.string("abc"));
        w.close();
        assertFalse(w.ownsCell(), "the buffer is freed and no longer owned");
        assertTrue(AllocSeam.frees() > frees, "the buffer is freed");
        IllegalStateException e = assertThrows(IllegalStateException.class, w::toString);
        assertEquals(w.getClass().getSimpleName() + " has been released", e.getMessage());
        assertThrows(IllegalStateException.class, () -> kind.toBytes(w));
        assertThrows(IllegalStateException.class, () -> kind.set(w, "x"));
        w.close();
    }

    /** A wrapper that does not own its buffer leaves it to C++ code, which frees it. */
    @ParameterizedTest
    @MethodSource("kinds")
    void bufferThatIsNotOwnedSurvivesRelease(Kind kind) {
        CellWrapper w = kind.create(Init.string("abc"), false);
        assertFalse(w.ownsCell());
        PCHAR cxx = new PCHAR(new __NullConstructor_());
        cxx.handle = w.handle;  // C++ code keeps the address
        w.close();
        assertEquals(0, w.address(), "the released wrapper forgets the address");
        assertEquals("abc", cxx.toString(), "still allocated");
        cxx.delete_c_object = true;  // as C++ code would, taking the buffer over
        long frees = AllocSeam.frees();
        cxx.close();
        assertTrue(AllocSeam.frees() > frees, "freed by its new owner");
    }
}
