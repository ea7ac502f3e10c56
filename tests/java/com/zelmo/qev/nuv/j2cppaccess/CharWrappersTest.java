package com.zelmo.qev.nuv.j2cppaccess;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.util.HexFormat;
import java.util.List;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Nested;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

class CharWrappersTest {
    static byte[] hex(String s) {
        return s == null ? new byte[0] : HexFormat.of().parseHex(s);
    }

    static char unit(String s) {
        return (char) Integer.parseInt(s, 16);
    }

    /** RCHAR and RUCHAR behave alike; one view lets every case run on both. */
    interface Narrow {
        CellWrapper make(char c);

        CellWrapper make(byte b);

        CellWrapper proxy();

        char charValue(CellWrapper w);

        byte byteValue(CellWrapper w);

        void set(CellWrapper w, char c);

        void set(CellWrapper w, byte b);
    }

    static final Narrow RCHAR_VIEW = new Narrow() {
        public CellWrapper make(char c) {
            return new RCHAR(c);
        }

        public CellWrapper make(byte b) {
            return new RCHAR(b);
        }

        public CellWrapper proxy() {
            return new RCHAR(new __NullConstructor_());
        }

        public char charValue(CellWrapper w) {
            return ((RCHAR) w).charValue();
        }

        public byte byteValue(CellWrapper w) {
            return ((RCHAR) w).byteValue();
        }

        public void set(CellWrapper w, char c) {
            ((RCHAR) w).setCharValue(c);
        }

        public void set(CellWrapper w, byte b) {
            ((RCHAR) w).setCharValue_pB(b);
        }
    };

    static final Narrow RUCHAR_VIEW = new Narrow() {
        public CellWrapper make(char c) {
            return new RUCHAR(c);
        }

        public CellWrapper make(byte b) {
            return new RUCHAR(b);
        }

        public CellWrapper proxy() {
            return new RUCHAR(new __NullConstructor_());
        }

        public char charValue(CellWrapper w) {
            return ((RUCHAR) w).ucharValue();
        }

        public byte byteValue(CellWrapper w) {
            return ((RUCHAR) w).byteValue();
        }

        public void set(CellWrapper w, char c) {
            ((RUCHAR) w).setUcharValue(c);
        }

        public void set(CellWrapper w, byte b) {
            ((RUCHAR) w).setUcharValue_pB(b);
        }
    };

    static final List<Narrow> NARROW = List.of(RCHAR_VIEW, RUCHAR_VIEW);

    @Nested
    class NarrowWrappers {
        /** A character keeps its low 8 bits; the byte reads back widened with zeros. */
        @ParameterizedTest(name = "U+{0}")
        @CsvSource({"00E9, 00E9, -23", "4E2D, 002D, 45", "00FF, 00FF, -1", "0000, 0000, 0", "0041, 0041, 65"})
        void characterIn(String in, String expectedChar, byte expectedByte) {
            for (Narrow view : NARROW) {
                try (CellWrapper w = view.make(unit(in))) {
                    assertEquals(unit(expectedChar), view.charValue(w));
                    assertEquals(expectedByte, view.byteValue(w));
                }
                try (CellWrapper w = view.make((byte) 7)) {
                    view.set(w, unit(in));
                    assertEquals(unit(expectedChar), view.charValue(w));
                    assertEquals(expectedByte, view.byteValue(w));
                }
            }
        }

        /** A byte goes in unchanged and reads back as a character from 0 to 255, never negative. */
        @ParameterizedTest(name = "{0}")
        @CsvSource({"-1, 00FF", "-128, 0080", "127, 007F", "0, 0000"})
        void byteIn(byte in, String expectedChar) {
            for (Narrow view : NARROW) {
                try (CellWrapper w = view.make(in)) {
                    assertEquals(unit(expectedChar), view.charValue(w));
                    assertEquals(in, view.byteValue(w));
                }
                try (CellWrapper w = view.make('x')) {
                    view.set(w, in);
                    assertEquals(unit(expectedChar), view.charValue(w));
                    assertEquals(in, view.byteValue(w));
                }
            }
        }

        @Test
        void noArgumentConstructorsHoldZero() {
            try (RCHAR c = new RCHAR(); RUCHAR u = new RUCHAR()) {
                assertEquals(0, c.charValue());
                assertEquals(0, u.byteValue());
            }
        }

        /** A wrapper without a cell (handle 0) reads 0 and stores nothing. */
        @Test
        void zeroHandleReadsZeroAndStoresNothing() {
            for (Narrow view : NARROW) {
                try (CellWrapper w = view.proxy()) {
                    assertTrue(w.isNULL());
                    view.set(w, 'A');
                    view.set(w, (byte) -1);
                    assertEquals(0, view.charValue(w));
                    assertEquals(0, view.byteValue(w));
                }
            }
        }
    }

    @Nested
    class SignedChar {
        @ParameterizedTest(name = "{0}")
        @CsvSource({"-128", "-1", "0", "127"})
        void keepsTheSign(byte value) {
            try (RSCHAR w = new RSCHAR(value)) {
                assertEquals(value, w.scharValue());
            }
            try (RSCHAR w = new RSCHAR()) {
                assertEquals(0, w.scharValue());
                w.setScharValue(value);
                assertEquals(value, w.scharValue());
            }
        }

        @Test
        void zeroHandleReadsZeroAndStoresNothing() {
            try (RSCHAR w = new RSCHAR(new __NullConstructor_())) {
                w.setScharValue((byte) 5);
                assertEquals(0, w.scharValue());
            }
        }
    }

    @Nested
    class WideChar {
        @ParameterizedTest(name = "U+{0}")
        @CsvSource({"FFFF", "4E2D", "0000", "D800", "00E9"})
        void keepsAll16Bits(String value) {
            try (RWCHAR w = new RWCHAR(unit(value))) {
                assertEquals(unit(value), w.wcharValue());
                w.setWcharValue('\u0001');
                assertEquals('\u0001', w.wcharValue());
            }
        }

        @Test
        void zeroHandleReadsZeroAndStoresNothing() {
            try (RWCHAR w = new RWCHAR(new __NullConstructor_())) {
                w.setWcharValue('A');
                w.setWcharValue_pB(hex("41"));
                assertEquals(0, w.wcharValue());
                assertArrayEquals(new byte[2], w.byteValue());
            }
        }

        @Test
        void nullArrayIsRefused() {
            assertThrows(NullPointerException.class, () -> new RWCHAR((byte[]) null));
            try (RWCHAR w = new RWCHAR('A')) {
                assertThrows(NullPointerException.class, () -> w.setWcharValue_pB(null));
                assertEquals('A', w.wcharValue());
            }
        }
    }

    /** The byte-array natives use the C locale, which the JVM took from LANG (C.UTF-8 in the suite). */
    @Nested
    class WideCharInUtf8 {
        @BeforeEach
        void utf8Only() {
            assumeTrue("UTF-8".equals(System.getProperty("native.encoding")), "needs a UTF-8 locale");
        }

        /**
         * At most the first two bytes are decoded, only those the array has; bytes that do not form
         * one character give 0 in a new cell and leave an existing cell as it was. The array is not
         * changed.
         */
        @ParameterizedTest(name = "[{0}]")
        @CsvSource({
            "41,     0041, true",
            "00,     0000, true",
            "C3A9,   00E9, true",
            "414243, 0041, true",
            "C3,     0000, false",
            ",       0000, false",
            "FF,     0000, false",
            "80,     0000, false",
            "C341,   0000, false",
            "E4B8AD, 0000, false",
        })
        void decodesAByteArray(String bytes, String expected, boolean decodes) {
            byte[] in = hex(bytes);
            byte[] copy = in.clone();
            try (RWCHAR w = new RWCHAR(in)) {
                assertEquals(unit(expected), w.wcharValue());
            }
            try (RWCHAR w = new RWCHAR('\u263A')) {
                w.setWcharValue_pB(in);
                assertEquals(decodes ? unit(expected) : '\u263A', w.wcharValue());
            }
            assertArrayEquals(copy, in);
        }

        /** Always a new pair: the form's first two bytes, the second 0 for a one-byte form. */
        @ParameterizedTest(name = "U+{0}")
        @CsvSource({"0041, 4100", "0000, 0000", "00E9, C3A9", "4E2D, E4B8", "D800, 0000", "DFFF, 0000"})
        void encodesABytePair(String value, String expected) {
            try (RWCHAR w = new RWCHAR(unit(value))) {
                byte[] first = w.byteValue();
                assertArrayEquals(hex(expected), first);
                assertNotSame(first, w.byteValue());
                assertEquals(unit(value), w.wcharValue());
            }
        }
    }
}
