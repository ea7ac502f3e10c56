package com.zelmo.qev.nuv.j2cppaccess;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import contracttest.Glue;
import java.lang.reflect.Array;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The exports that read and build value objects, against the value classes and the converter of a
 * contract-only Java side: the character accessors ask the fixture's own QEVJConvert, and the array
 * accessors read the field value and build objects through the one-argument constructor.
 */
class ValueContractTest {
    @Test
    void narrowCharacterComesFromTheJavaSidesConverter() {
        assertEquals((byte) 'A', Glue.narrowChar(new UCHAR('A')));
        assertEquals((byte) '?', Glue.narrowChar(new UCHAR('\u00e9')), "the fixture maps non-ASCII to '?'");
        assertEquals((byte) 'z', Glue.narrowChar(new WCHAR('z')));
    }

    @Test
    void wideCharacterDecodesTheConvertersForm() {
        assertEquals('A', Glue.wideChar(new WCHAR('A')));
        assumeTrue("UTF-8".equals(System.getProperty("native.encoding")), "needs a UTF-8 locale");
        assertEquals('\u00e9', Glue.wideChar(new WCHAR('\u00e9')));
    }

    @Test
    void setCharStoresAll16Bits() {
        UCHAR u = new UCHAR('\0');
        Glue.setChar(u, '\u4e2d');
        assertEquals('\u4e2d', u.value);
    }

    /**
     * kind (the glue's number), value class, values in, values out where C long has 4 bytes, where it
     * has 8.
     */
    static Stream<Arguments> arrays() {
        long twoTo32 = 1L << 32;
        return Stream.of(
                Arguments.of(0, UCHAR.class, new Object[] {'A', '\u00e9', '\u4e2d'},
                        new Object[] {'A', '\u00e9', '\u002d'}, null),
                Arguments.of(1, WCHAR.class, new Object[] {'A', '\u4e2d', '\uffff'},
                        new Object[] {'A', '\u4e2d', '\uffff'}, null),
                Arguments.of(2, SCHAR.class, new Object[] {(byte) -128, (byte) -1, (byte) 127},
                        new Object[] {(byte) -128, (byte) -1, (byte) 127}, null),
                Arguments.of(3, USHORT.class, new Object[] {-1, 65536, 7}, new Object[] {65535, 0, 7}, null),
                Arguments.of(4, UINT.class, new Object[] {-1L, twoTo32, 7L}, new Object[] {4294967295L, 0L, 7L}, null),
                Arguments.of(5, ULONG.class, new Object[] {-1L, twoTo32, 7L}, new Object[] {4294967295L, 0L, 7L},
                        new Object[] {-1L, twoTo32, 7L}));
    }

    @ParameterizedTest(name = "{1}")
    @MethodSource("arrays")
    void arraysCrossThroughACBuffer(int kind, Class<?> cls, Object[] in, Object[] out32, Object[] out64)
            throws ReflectiveOperationException {
        Object[] expected = Contract.WIDE && out64 != null ? out64 : out32;
        Class<?> type = cls.getField("value").getType();
        Object[] from = (Object[]) Array.newInstance(cls, in.length);
        for (int i = 0; i < in.length; i++) {
            from[i] = cls.getConstructor(type).newInstance(in[i]);
        }
        Object[] to = (Object[]) Array.newInstance(cls, in.length);
        Glue.copyValues(kind, from, to);
        for (int i = 0; i < in.length; i++) {
            assertNotSame(from[i], to[i], "a new value object");
            assertEquals(expected[i], cls.getField("value").get(to[i]), cls.getSimpleName() + "[" + i + "]");
        }
    }
}
