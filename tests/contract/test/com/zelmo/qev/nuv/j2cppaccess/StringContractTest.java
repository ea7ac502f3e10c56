package com.zelmo.qev.nuv.j2cppaccess;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import contracttest.Glue;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.HexFormat;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The natives of the string wrappers of a contract-only Java side: PCHAR, PUCHAR and PSCHAR hold
 * modified UTF-8 bytes, PWCHAR 16-bit units (ASCII text only here, which every test locale decodes
 * alike). A proxy for a C string gets the string's length; one without storage reads empty and stores
 * nothing.
 */
class StringContractTest {
    /** One of the four classes, reached through the natives that all four declare. */
    record Str(String name) {
        boolean wide() {
            return name.equals("PWCHAR");
        }

        Class<?> cls() {
            return Contract.fixtureClass(name);
        }

        __J2CPP_ create(Class<?> argType, Object arg, boolean owns) {
            return Contract.construct(cls(), new Class<?>[] {argType, boolean.class}, arg, owns);
        }

        String text(__J2CPP_ w) {
            return (String) Contract.call(w, "toString_p", new Class<?>[0]);
        }

        byte[] bytes(__J2CPP_ w) {
            return (byte[]) Contract.call(w, "toBytes_p", new Class<?>[0]);
        }

        void setText(__J2CPP_ w, String s) {
            Contract.call(w, "setString_pS", new Class<?>[] {String.class}, s);
        }

        void setBytes(__J2CPP_ w, byte[] b) {
            Contract.call(w, "setByte_pBa", new Class<?>[] {byte[].class}, (Object) b);
        }

        int stringSize(__J2CPP_ w) {
            try {
                return cls().getDeclaredField("stringSize").getInt(w);
            } catch (ReflectiveOperationException e) {
                throw new AssertionError(name + " has no stringSize", e);
            }
        }

        /** The characters of s as this class's buffer holds them: one byte, or one unit, each. */
        byte[] memory(String s) {
            if (!wide()) {
                return s.getBytes(StandardCharsets.ISO_8859_1);
            }
            byte[] units = Contract.units(s);
            return Arrays.copyOf(units, units.length - 2);
        }

        @Override
        public String toString() {
            return name;
        }
    }

    static byte[] hex(String digits) {
        return HexFormat.of().parseHex(digits);
    }

    /** class, creation argument, the string read back, the bytes read back (hex). */
    static Stream<Arguments> creations() {
        Stream.Builder<Arguments> b = Stream.builder();
        for (String name : Contract.STRINGS) {
            Str s = new Str(name);
            b.add(Arguments.of(s, 0, "", ""));
            b.add(Arguments.of(s, 4, "", ""));
            b.add(Arguments.of(s, "abc", "abc", "616263"));
            b.add(Arguments.of(s, "", "", ""));
            b.add(Arguments.of(s, hex("410042"), "A", "41"));
            b.add(Arguments.of(s, new byte[0], "", ""));
        }
        for (String name : Contract.BYTE_STRINGS) {
            Str s = new Str(name);
            b.add(Arguments.of(s, "\u00e9", "\u00e9", "c3a9"));
            b.add(Arguments.of(s, "a\0b", "a\0b", "61c08062"));
        }
        return b.build();
    }

    @ParameterizedTest(name = "{0} from {1}")
    @MethodSource("creations")
    void createdContentReadsBackAsStringAndBytes(Str s, Object arg, String text, String bytes) {
        Class<?> argType = arg instanceof Integer ? int.class : arg.getClass();
        __J2CPP_ w = s.create(argType, arg, true);
        try {
            assertEquals(text, s.text(w));
            assertArrayEquals(hex(bytes), s.bytes(w));
            assertEquals(0, s.stringSize(w), "a creation native leaves stringSize alone");
        } finally {
            w.close();
        }
    }

    /** Writes end with a terminator and leave what lies behind it; the string ends there. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("strings")
    void overwritesEndAtTheirTerminator(Str s) {
        __J2CPP_ w = s.create(int.class, 6, true);
        try {
            long address = Glue.handleOf(w);
            int cell = s.memory("abcdef\0").length;
            s.setText(w, "abcdef");
            assertEquals("abcdef", s.text(w));
            s.setBytes(w, hex("7879"));
            assertEquals("xy", s.text(w));
            assertArrayEquals(hex("7879"), s.bytes(w));
            assertArrayEquals(s.memory("xy\0def\0"), Glue.peek(address, cell), "C++ sees the buffer Java wrote");
            s.setText(w, "");
            assertEquals("", s.text(w));
            assertArrayEquals(s.memory("\0y\0def\0"), Glue.peek(address, cell));
            Glue.poke(address, s.memory("C++\0"));
            assertEquals("C++", s.text(w), "Java reads what C++ wrote");
        } finally {
            w.close();
        }
    }

    static Stream<Str> strings() {
        return Stream.of(Contract.STRINGS).map(Str::new);
    }

    /** A proxy for a C string: its address, its length, no ownership, no entry. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("strings")
    void proxyForACStringGetsItsLength(Str s) {
        long address = Glue.allocate(64);
        try {
            Glue.poke(address, s.memory(s.wide() ? "ab\0" : "abc\0"));
            __J2CPP_ p = (__J2CPP_) Glue.getOrCreate(Contract.slashName(s.cls()), address);
            assertTrue(s.cls().isInstance(p));
            assertEquals(s.wide() ? 2 : 3, s.stringSize(p), "bytes, or 16-bit units, before the terminator");
            assertEquals(address, Glue.handleOf(p));
            assertFalse(p.delete_c_object);
            assertNull(Glue.entered(address), "a proxy is not entered");
            assertEquals(s.wide() ? "ab" : "abc", s.text(p));
            s.setText(p, "xyz");
            assertArrayEquals(s.memory("xyz\0"), Glue.peek(address, s.memory("xyz\0").length));
            assertNotSame(p, Glue.getOrCreate(Contract.slashName(s.cls()), address), "each call a new proxy");
        } finally {
            Glue.free(address);
        }
    }

    /** A proxy that get-or-create made for address 0 reads empty and stores nothing. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("strings")
    void proxyWithoutStorageReadsEmptyAndStoresNothing(Str s) {
        long frees = Glue.frees();
        __J2CPP_ p = Contract.proxyAtZero(s.cls());
        byte[] none = s.wide() ? new byte[2] : new byte[1];
        assertTrue(p.isNULL());
        assertEquals(0, s.stringSize(p));
        assertEquals("", s.text(p));
        assertArrayEquals(none, s.bytes(p), "the bytes of one zero unit, unlike a live empty buffer");
        s.setText(p, "abc");
        s.setBytes(p, hex("6162"));
        assertEquals("", s.text(p), "nothing was stored");
        assertArrayEquals(none, s.bytes(p));
        assertEquals(0L, Glue.handleOf(p));
        Contract.finalizer(p);
        p.deletep();
        assertEquals(frees, Glue.frees(), "nothing freed");
    }

    /**
     * Non-ASCII text in the wide string goes through the C locale: in UTF-8 it comes back whole, as
     * units and as bytes (two-byte characters, which the bytes' room of two per unit always holds).
     */
    @ParameterizedTest
    @ValueSource(strings = {"\u00e9t\u00e9", "\u00c0 \u00ff"})
    void wideStringInAUtf8Locale(String text) {
        assumeTrue("UTF-8".equals(System.getProperty("native.encoding")), "needs a UTF-8 locale");
        __J2CPP_ w = new PWCHAR(text, true);
        try {
            Str s = new Str("PWCHAR");
            assertEquals(text, s.text(w));
            assertArrayEquals(text.getBytes(StandardCharsets.UTF_8), s.bytes(w));
        } finally {
            w.close();
        }
    }

    /**
     * The natives refuse, for every Java side, a text that the locale cannot convert whole: here the
     * modified UTF-8 forms that are not UTF-8 (U+0000, a character beyond U+FFFF). Creation raises
     * IllegalArgumentException and keeps no cell; a write raises it and leaves the buffer as it was.
     */
    @ParameterizedTest
    @ValueSource(strings = {"a\u0000b", "x\ud83d\ude00"})
    void wideStringRefusesWhatAUtf8LocaleCannotConvert(String text) {
        assumeTrue("UTF-8".equals(System.getProperty("native.encoding")), "needs a UTF-8 locale");
        Str s = new Str("PWCHAR");
        long allocations = Glue.allocations();
        long frees = Glue.frees();
        IllegalArgumentException e =
                assertThrows(IllegalArgumentException.class, () -> s.create(String.class, text, true));
        assertTrue(e.getMessage().startsWith("cannot convert "), e.getMessage());
        assertTrue(e.getMessage().endsWith(" at index 1 of the string in the locale's codeset UTF-8"), e.getMessage());
        assertEquals(Glue.allocations() - allocations, Glue.frees() - frees, "no cell kept");
        __J2CPP_ w = s.create(String.class, "abcdefgh", true);
        try {
            assertThrows(IllegalArgumentException.class, () -> s.setText(w, text));
            assertEquals("abcdefgh", s.text(w), "unchanged");
        } finally {
            w.close();
        }
    }
}
