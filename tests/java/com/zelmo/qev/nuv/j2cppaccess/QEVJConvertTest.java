package com.zelmo.qev.nuv.j2cppaccess;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.nio.charset.Charset;
import java.util.HexFormat;
import java.util.concurrent.atomic.AtomicInteger;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

class QEVJConvertTest {
    static byte[] hex(String s) {
        return s == null ? new byte[0] : HexFormat.of().parseHex(s);
    }

    static QEVJConvert in(String charset) {
        return new QEVJConvert(Charset.forName(charset));
    }

    @AfterEach
    void clearSeam() {
        QEVJConvert.forwardTo = null;
    }

    /** A character without a one-byte form (unmappable, lone surrogate, longer form) gives '?'. */
    @ParameterizedTest(name = "{0} U+{1}")
    @CsvSource({
        "ISO-8859-1, 00E9, E9",
        "ISO-8859-1, 4E2D, 3F",
        "UTF-8,      0041, 41",
        "UTF-8,      00E9, 3F",
        "UTF-8,      D800, 3F",
        "GBK,        4E2D, 3F",
        "GBK,        0000, 00",
        "US-ASCII,   00E9, 3F",
    })
    void narrowEncoding(String charset, String unit, String expected) {
        char c = (char) Integer.parseInt(unit, 16);
        assertEquals(hex(expected)[0], in(charset).getCharEnc(c));
    }

    /** The whole form, even when longer than two bytes; the replacement for an unmappable character. */
    @ParameterizedTest(name = "{0} U+{1}")
    @CsvSource({
        "ISO-8859-1, 0041, 41",
        "ISO-8859-1, 4E2D, 3F",
        "UTF-8,      00E9, C3A9",
        "UTF-8,      4E2D, E4B8AD",
        "UTF-8,      DC00, 3F",
        "GBK,        4E2D, D6D0",
        "GBK,        0041, 41",
    })
    void wideEncoding(String charset, String unit, String expected) {
        char c = (char) Integer.parseInt(unit, 16);
        assertArrayEquals(hex(expected), in(charset).getWideCharEnc(c));
    }

    /** Only the first byte counts; a byte that is not a whole character gives U+FFFD. */
    @ParameterizedTest(name = "{0} [{1}]")
    @CsvSource({
        "ISO-8859-1, E9,   00E9",
        "ISO-8859-1, FF41, 00FF",
        "UTF-8,      41FF, 0041",
        "UTF-8,      E9,   FFFD",
        "GBK,        D6,   FFFD",
        "GBK,        ,     0000",
    })
    void narrowDecoding(String charset, String bytes, String expected) {
        assertEquals((char) Integer.parseInt(expected, 16), in(charset).returnChar(hex(bytes)));
    }

    /** A second byte of 0 means a one-byte form; a form cut after two bytes gives U+FFFD. */
    @ParameterizedTest(name = "{0} [{1}]")
    @CsvSource({
        "UTF-8,      C3A9,   00E9",
        "UTF-8,      4100,   0041",
        "UTF-8,      41,     0041",
        "UTF-8,      0000,   0000",
        "UTF-8,      E4B8,   FFFD",
        "UTF-8,      ,       0000",
        "ISO-8859-1, E9C3,   00E9",
        "GBK,        D6D0,   4E2D",
        "GBK,        D6D0FF, 4E2D",
        "GBK,        D600,   FFFD",
    })
    void wideDecoding(String charset, String bytes, String expected) {
        assertEquals((char) Integer.parseInt(expected, 16), in(charset).returnWChar(hex(bytes)));
    }

    @Test
    void decodingTakesNoNullArray() {
        QEVJConvert convert = in("UTF-8");
        assertThrows(NullPointerException.class, () -> convert.returnChar(null));
        assertThrows(NullPointerException.class, () -> convert.returnWChar(null));
    }

    @Test
    void defaultIsTheNativeEncoding() {
        assertEquals(Charset.forName(System.getProperty("native.encoding")), new QEVJConvert().charset());
    }

    @Test
    void aCharsetThatCannotEncodeIsRefused() {
        assumeTrue(Charset.isSupported("ISO-2022-CN"));
        Charset decodeOnly = Charset.forName("ISO-2022-CN");
        assumeTrue(!decodeOnly.canEncode());
        assertThrows(IllegalArgumentException.class, () -> new QEVJConvert(decodeOnly));
    }

    /** The seam: each no-argument construction asks the supplier once and forwards all four methods. */
    @Test
    void seamForwardsConvertersMadeWithoutArguments() {
        AtomicInteger made = new AtomicInteger();
        QEVJConvert.forwardTo = () -> {
            made.incrementAndGet();
            return in("ISO-8859-1");
        };
        QEVJConvert convert = new QEVJConvert();
        QEVJConvert explicit = in("UTF-8");
        assertEquals(1, made.get(), "a converter with a charset does not use the seam");
        assertEquals((byte) 0xE9, convert.getCharEnc('\u00E9'));
        assertArrayEquals(hex("E9"), convert.getWideCharEnc('\u00E9'));
        assertEquals('\u00E9', convert.returnChar(hex("E9")));
        assertEquals('\u00E9', convert.returnWChar(hex("E900")));
        assertArrayEquals(hex("C3A9"), explicit.getWideCharEnc('\u00E9'));
    }
}
