package com.zelmo.qev.nuv.j2cppaccess;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import contracttest.Glue;
import java.util.HexFormat;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The natives of the character wrappers of a contract-only Java side: the narrow ones move the byte
 * itself (a char cut to its low 8 bits, a byte widened with zeros), RWCHAR all 16 bits, and its byte
 * arrays through the C locale. A proxy without storage reads 0 and stores nothing.
 */
class CharContractTest {
    /** An accessor of a class: its name, and the Java type it reads or takes. */
    record Accessor(String name, Class<?> type) {
    }

    /** A character wrapper class with its getters and setters. */
    record CharClass(String name, List<Accessor> getters, List<Accessor> setters) {
        Class<?> cls() {
            return Contract.fixtureClass(name);
        }

        @Override
        public String toString() {
            return name;
        }
    }

    static final List<CharClass> CLASSES = List.of(
            new CharClass("RCHAR",
                    List.of(new Accessor("charValue", char.class), new Accessor("byteValue", byte.class)),
                    List.of(new Accessor("setCharValue", char.class), new Accessor("setCharValue_pB", byte.class))),
            new CharClass("RUCHAR",
                    List.of(new Accessor("ucharValue", char.class), new Accessor("byteValue", byte.class)),
                    List.of(new Accessor("setUcharValue", char.class), new Accessor("setUcharValue_pB", byte.class))),
            new CharClass("RSCHAR",
                    List.of(new Accessor("scharValue", byte.class)),
                    List.of(new Accessor("setScharValue", byte.class))),
            new CharClass("RWCHAR",
                    List.of(new Accessor("wcharValue", char.class), new Accessor("byteValue", byte[].class)),
                    List.of(new Accessor("setWcharValue", char.class),
                            new Accessor("setWcharValue_pB", byte[].class))));

    static Stream<CharClass> classes() {
        return CLASSES.stream();
    }

    static byte[] hex(String digits) {
        return HexFormat.of().parseHex(digits);
    }

    static Object get(__J2CPP_ w, String getter) {
        return Contract.call(w, getter, new Class<?>[0]);
    }

    static void set(__J2CPP_ w, String setter, Class<?> type, Object value) {
        Contract.call(w, setter, new Class<?>[] {type}, value);
    }

    /** class (RCHAR or RUCHAR), value given (char or byte), the char read back, the byte read back. */
    static Stream<Arguments> narrowValues() {
        Stream.Builder<Arguments> b = Stream.builder();
        for (String name : new String[] {"RCHAR", "RUCHAR"}) {
            b.add(Arguments.of(name, 'A', 'A', (byte) 0x41));
            b.add(Arguments.of(name, '\u00e9', '\u00e9', (byte) -23));
            b.add(Arguments.of(name, '\u4e2d', '\u002d', (byte) 0x2d));
            b.add(Arguments.of(name, (byte) -1, '\u00ff', (byte) -1));
            b.add(Arguments.of(name, (byte) 0, '\0', (byte) 0));
        }
        return b.build();
    }

    @ParameterizedTest(name = "{0} <- {1}")
    @MethodSource("narrowValues")
    void narrowWrappersMoveTheByteItself(String name, Object value, char asChar, byte asByte) {
        CharClass c = CLASSES.stream().filter(k -> k.name().equals(name)).findFirst().orElseThrow();
        Class<?> type = value instanceof Character ? char.class : byte.class;
        __J2CPP_ given = Contract.construct(c.cls(), new Class<?>[] {type, boolean.class}, value, true);
        __J2CPP_ w = Contract.construct(c.cls(), new Class<?>[] {boolean.class}, true);
        try {
            assertEquals(asChar, get(given, c.getters().get(0).name()), "created with the value");
            assertEquals(asByte, get(given, "byteValue"));
            assertArrayEquals(new byte[] {asByte}, Glue.peek(Glue.handleOf(given), 1), "the cell's byte");

            assertEquals('\0', get(w, c.getters().get(0).name()), "created without a value");
            set(w, c.setters().get(type == char.class ? 0 : 1).name(), type, value);
            assertEquals(asChar, get(w, c.getters().get(0).name()), "set");
            assertEquals(asByte, get(w, "byteValue"));
        } finally {
            given.close();
            w.close();
        }
    }

    @ParameterizedTest(name = "{0}")
    @ValueSource(bytes = {-128, -1, 0, 127})
    void signedCharKeepsTheSign(byte value) {
        RSCHAR given = new RSCHAR(value, true);
        RSCHAR w = new RSCHAR(true);
        try {
            assertEquals(value, given.scharValue());
            assertArrayEquals(new byte[] {value}, Glue.peek(Glue.handleOf(given), 1));
            assertEquals(0, w.scharValue());
            w.setScharValue(value);
            assertEquals(value, w.scharValue());
        } finally {
            given.close();
            w.close();
        }
    }

    @ParameterizedTest(name = "U+{0}")
    @ValueSource(strings = {"FFFF", "4E2D", "D800", "0000"})
    void wideCharKeepsAll16Bits(String code) {
        char value = (char) Integer.parseInt(code, 16);
        RWCHAR given = new RWCHAR(value, true);
        RWCHAR w = new RWCHAR(true);
        try {
            assertEquals(value, given.wcharValue());
            assertArrayEquals(Contract.cellBuffer(2).putChar(value).array(), Glue.peek(Glue.handleOf(given), 2));
            assertEquals('\0', w.wcharValue());
            w.setWcharValue(value);
            assertEquals(value, w.wcharValue());
        } finally {
            given.close();
            w.close();
        }
    }

    /** ASCII bytes decode and encode alike in every test locale; other bytes need UTF-8 here. */
    @Test
    void wideCharBytesGoThroughTheLocale() {
        RWCHAR w = new RWCHAR(hex("41"), true);
        try {
            assertEquals('A', w.wcharValue(), "decoded at creation");
            assertArrayEquals(hex("4100"), w.byteValue(), "always a new pair");
            byte[] b = hex("42");
            w.setWcharValue_pB(b);
            assertEquals('B', w.wcharValue());
            assertArrayEquals(hex("42"), b, "the argument is left as it was");
            w.setWcharValue('\0');
            assertArrayEquals(hex("0000"), w.byteValue());
        } finally {
            w.close();
        }
        assumeTrue("UTF-8".equals(System.getProperty("native.encoding")), "needs a UTF-8 locale");
        RWCHAR e = new RWCHAR(hex("c3a9"), true);
        try {
            assertEquals('\u00e9', e.wcharValue());
            assertArrayEquals(hex("c3a9"), e.byteValue());
            e.setWcharValue_pB(hex("ff"));
            assertEquals('\u00e9', e.wcharValue(), "bytes that do not decode leave the cell");
        } finally {
            e.close();
        }
    }

    /** A proxy that get-or-create made for address 0: every getter reads 0, no setter stores. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("classes")
    void proxyWithoutStorageReadsZeroAndStoresNothing(CharClass c) {
        long frees = Glue.frees();
        __J2CPP_ p = Contract.proxyAtZero(c.cls());
        assertTrue(p.isNULL());
        for (int round = 0; round < 2; round++) {
            for (Accessor g : c.getters()) {
                Object value = get(p, g.name());
                if (g.type() == byte[].class) {
                    assertArrayEquals(new byte[2], (byte[]) value, g.name() + ": the pair of a zero character");
                } else if (g.type() == char.class) {
                    assertEquals('\0', value, g.name());
                } else {
                    assertEquals((byte) 0, value, g.name());
                }
            }
            for (Accessor s : c.setters()) {
                Object arg = s.type() == char.class ? (Object) 'A'
                        : s.type() == byte.class ? (Object) (byte) -1 : hex("41");
                set(p, s.name(), s.type(), arg);
            }
        }
        assertEquals(0L, Glue.handleOf(p));
        Contract.finalizer(p);
        p.deletep();
        assertEquals(frees, Glue.frees(), "nothing freed");
    }
}
