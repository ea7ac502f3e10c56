package com.zelmo.qev.nuv.j2cppaccess;

import java.nio.ByteBuffer;
import java.nio.CharBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.Charset;
import java.nio.charset.CharsetDecoder;
import java.nio.charset.CharsetEncoder;
import java.nio.charset.CodingErrorAction;
import java.util.Arrays;
import java.util.Objects;
import java.util.function.Supplier;

/**
 * Decides which bytes stand for a Java character on the C side, and which Java character a C byte or
 * byte pair stands for. The native library makes one converter, through the no-argument constructor,
 * for every call that converts characters, and calls the four conversion methods below.
 *
 * <p>A converter works in one {@link Charset}: by default the platform's native encoding (the system
 * property {@code native.encoding}), which is the encoding of the C locale that the Java virtual
 * machine took from the environment when it started, so the bytes agree with the C library's
 * multibyte conversions. A character that the charset cannot map, and bytes that do not form a
 * character, give the charset's replacement; no method throws for them.
 *
 * <p>A converter keeps coding state and is not safe for use by several threads at once.
 */
public class QEVJConvert {
    /**
     * Test seam, not for production use: when set, every converter made through the no-argument
     * constructor forwards its four conversion methods to a converter that this supplier makes for
     * it, once per construction. Null (the normal state) makes converters convert by themselves. The
     * supplier must make its converters with a charset, never through the no-argument constructor.
     */
    static volatile Supplier<? extends QEVJConvert> forwardTo;

    private final Charset charset;
    private final CharsetEncoder encoder;
    private final CharsetDecoder decoder;
    private final QEVJConvert target;

    /** A converter in the platform's native encoding. */
    public QEVJConvert() {
        this(nativeCharset(), forwardTarget());
    }

    /**
     * A converter in the given charset.
     *
     * @param charset the encoding of the C side's characters; it must support encoding
     * @throws IllegalArgumentException when the charset cannot encode
     * @throws NullPointerException when {@code charset} is null
     */
    public QEVJConvert(Charset charset) {
        this(charset, null);
    }

    private QEVJConvert(Charset charset, QEVJConvert target) {
        if (!charset.canEncode()) {
            throw new IllegalArgumentException(charset + " cannot encode");
        }
        this.charset = charset;
        this.encoder = charset.newEncoder()
                .onMalformedInput(CodingErrorAction.REPLACE)
                .onUnmappableCharacter(CodingErrorAction.REPLACE);
        this.decoder = charset.newDecoder()
                .onMalformedInput(CodingErrorAction.REPLACE)
                .onUnmappableCharacter(CodingErrorAction.REPLACE);
        this.target = target;
    }

    /** {@return the charset in which this converter works} */
    public Charset charset() {
        return charset;
    }

    /**
     * The narrow (one-byte) C character for a Java character.
     *
     * @param c the Java character
     * @return its one-byte form in the charset; for a character without a one-byte form (unmappable,
     *     a lone surrogate, or a form of several bytes) the charset's replacement byte, or {@code '?'}
     *     when the replacement is longer than one byte
     */
    public byte getCharEnc(char c) {
        if (target != null) {
            return target.getCharEnc(c);
        }
        byte[] form = encode(c);
        if (form.length == 1) {
            return form[0];
        }
        byte[] replacement = encoder.replacement();
        return replacement.length == 1 ? replacement[0] : (byte) '?';
    }

    /**
     * The multibyte form of a Java character, whose first one or two bytes the native library decodes
     * into a C wide character.
     *
     * @param c the Java character
     * @return a new array holding the whole form in the charset: one or two bytes for the characters
     *     that a C wide character can carry here. A form longer than two bytes is returned whole; the
     *     library never completes it and takes the character as one without a wide form (0). An
     *     unmappable character or a lone surrogate gives the charset's replacement bytes.
     */
    public byte[] getWideCharEnc(char c) {
        if (target != null) {
            return target.getWideCharEnc(c);
        }
        return encode(c);
    }

    /**
     * The Java character for a narrow C character.
     *
     * @param b an array whose first element is the narrow character; further elements are ignored
     * @return the character that the byte stands for; the charset's replacement character when the
     *     byte is not a whole character (for instance a lead byte); U+0000 for an empty array
     * @throws NullPointerException when {@code b} is null
     */
    public char returnChar(byte[] b) {
        if (target != null) {
            return target.returnChar(b);
        }
        Objects.requireNonNull(b, "b");
        return decode(b, Math.min(b.length, 1));
    }

    /**
     * The Java character for the byte pair of a C wide character.
     *
     * @param pair the first two bytes of the character's multibyte form; a second byte of 0 (or a
     *     one-element array) means a one-byte form. Further elements are ignored.
     * @return the character that the form stands for; the charset's replacement character when the
     *     bytes are not a whole character (a form cut after two bytes among them); U+0000 for an
     *     empty array or the pair {0, 0}
     * @throws NullPointerException when {@code pair} is null
     */
    public char returnWChar(byte[] pair) {
        if (target != null) {
            return target.returnWChar(pair);
        }
        Objects.requireNonNull(pair, "pair");
        int length = pair.length >= 2 && pair[1] != 0 ? 2 : Math.min(pair.length, 1);
        return decode(pair, length);
    }

    private byte[] encode(char c) {
        try {
            ByteBuffer out = encoder.reset().encode(CharBuffer.wrap(new char[] {c}));
            return Arrays.copyOfRange(out.array(), out.arrayOffset() + out.position(),
                    out.arrayOffset() + out.limit());
        } catch (CharacterCodingException e) {
            // Not reached: both coding errors are replaced. Kept total all the same.
            return encoder.replacement().clone();
        }
    }

    private char decode(byte[] bytes, int length) {
        if (length == 0) {
            return 0;
        }
        try {
            CharBuffer out = decoder.reset().decode(ByteBuffer.wrap(bytes, 0, length));
            return out.hasRemaining() ? out.get(0) : 0;
        } catch (CharacterCodingException e) {
            // Not reached: both coding errors are replaced. Kept total all the same.
            return decoder.replacement().charAt(0);
        }
    }

    /** The platform's native encoding, or the default charset when it is unknown or unsupported. */
    static Charset nativeCharset() {
        String name = System.getProperty("native.encoding");
        if (name != null) {
            try {
                return Charset.forName(name);
            } catch (IllegalArgumentException e) {
                // An illegal or unsupported charset name: fall back to the default charset.
            }
        }
        return Charset.defaultCharset();
    }

    private static QEVJConvert forwardTarget() {
        Supplier<? extends QEVJConvert> supplier = forwardTo;
        return supplier != null ? supplier.get() : null;
    }
}
