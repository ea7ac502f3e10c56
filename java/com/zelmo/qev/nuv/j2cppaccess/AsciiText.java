package com.zelmo.qev.nuv.j2cppaccess;

import java.nio.charset.StandardCharsets;

/**
 * Text of characters U+0001 to U+007F, whose modified UTF-8 form is its ASCII bytes: the byte
 * strings of the fast build convert it in Java, where the platform's encoder and decoder are fast.
 */
final class AsciiText {
    /** The length from which decoding a byte string's text in Java is cheaper than the native's. */
    static final int JAVA_DECODING_FROM = 64;

    private AsciiText() {
    }

    /**
     * @param s a string
     * @return the modified UTF-8 form of {@code s} when each of its characters is U+0001 to U+007F
     *     (one byte each, never zero); null otherwise
     */
    static byte[] bytesOf(String s) {
        byte[] bytes = s.getBytes(StandardCharsets.UTF_8);
        // One byte for each character means each is ASCII, or a lone surrogate that the encoder
        // replaced by '?' (modified UTF-8 gives it three bytes); U+0000 became a zero byte
        // (modified UTF-8: C0 80).
        if (bytes.length != s.length() || s.indexOf('\0') >= 0) {
            return null;
        }
        // The bytes read back as Latin-1 differ from the string exactly where it held a surrogate.
        // (String's own scans and comparisons are the platform's fastest.)
        return s.equals(new String(bytes, StandardCharsets.ISO_8859_1)) ? bytes : null;
    }

    /**
     * @param bytes the bytes of a C string, without its terminator (so without a zero byte)
     * @return the string that modified UTF-8 decoding gives when every byte is below 0x80; null
     *     otherwise
     */
    static String stringOf(byte[] bytes) {
        String s = new String(bytes, StandardCharsets.UTF_8);
        // One character for each byte means no multi-byte sequence was decoded, so every byte from
        // 0x80 up was malformed and became U+FFFD.
        return s.length() == bytes.length && s.indexOf('\uFFFD') < 0 ? s : null;
    }
}
