package com.zelmo.qev.nuv.j2cppaccess;

import java.nio.charset.Charset;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * A scripted converter for the C++ tests, put behind the converters that the library makes through
 * QEVJConvert's test seam. It records what the library hands over and answers by fixed rules, so a
 * test can tell from the result which bytes or characters travelled:
 *
 * <ul>
 *   <li>getCharEnc(c) gives the byte {@code (c >>> 8) ^ c}, so a character cut to 8 bits on the way
 *       would show;
 *   <li>getWideCharEnc(c) gives the form put with {@link #putWideForm}, else the one byte {@code c}
 *       (null while {@link #nullWideForm} is set);
 *   <li>returnChar(b) gives {@code 0x100 | b[0]};
 *   <li>returnWChar(p) gives {@code p[0] << 8 | p[1]} (bytes taken without sign).
 * </ul>
 *
 * <p>The library's calls run on the test's thread, so plain static fields suffice.
 */
public final class ConvertDouble extends QEVJConvert {
    /** Converters the library made while a double or a charset was installed. */
    public static int constructions;
    /** Calls of any of the four methods so far. */
    public static int calls;
    /** The call (counting from 1) that throws IllegalStateException; 0 for none. */
    public static int throwAtCall;
    /** Characters handed to getCharEnc and getWideCharEnc, in order. */
    public static StringBuilder characters = new StringBuilder();
    /** Copies of the arrays handed to returnChar and returnWChar, in order. */
    public static List<byte[]> received = new ArrayList<>();
    /** The array that getWideCharEnc returned last (the object itself, to check it is unchanged). */
    public static byte[] lastWideForm;
    /** When true, getWideCharEnc returns null. */
    public static boolean nullWideForm;

    private static final Map<Character, byte[]> WIDE_FORMS = new HashMap<>();

    private ConvertDouble() {
        super(Charset.forName("ISO-8859-1"));
    }

    /** Library converters forward to a new double each; every record is cleared. */
    public static void install() {
        reset();
        QEVJConvert.forwardTo = () -> {
            constructions++;
            return new ConvertDouble();
        };
    }

    /** Library converters forward to a real converter in the named charset; records are cleared. */
    public static void installCharset(String name) {
        reset();
        Charset charset = Charset.forName(name);
        QEVJConvert.forwardTo = () -> {
            constructions++;
            return new QEVJConvert(charset);
        };
    }

    /** Library converters convert by themselves again. */
    public static void uninstall() {
        QEVJConvert.forwardTo = null;
    }

    /** Makes getWideCharEnc answer {@code form} (the array itself) for {@code c}; null removes it. */
    public static void putWideForm(char c, byte[] form) {
        if (form == null) {
            WIDE_FORMS.remove(c);
        } else {
            WIDE_FORMS.put(c, form);
        }
    }

    /** @return the number of arrays received by returnChar and returnWChar */
    public static int receivedCount() {
        return received.size();
    }

    /** @return a copy of the i-th array received */
    public static byte[] receivedAt(int i) {
        return received.get(i).clone();
    }

    private static void reset() {
        constructions = 0;
        calls = 0;
        throwAtCall = 0;
        characters = new StringBuilder();
        received = new ArrayList<>();
        lastWideForm = null;
        nullWideForm = false;
        WIDE_FORMS.clear();
    }

    private static void count() {
        calls++;
        if (calls == throwAtCall) {
            throw new IllegalStateException("converter refuses call " + calls);
        }
    }

    @Override
    public byte getCharEnc(char c) {
        count();
        characters.append(c);
        return (byte) ((c >>> 8) ^ c);
    }

    @Override
    public byte[] getWideCharEnc(char c) {
        count();
        characters.append(c);
        if (nullWideForm) {
            return null;
        }
        byte[] form = WIDE_FORMS.get(c);
        lastWideForm = form != null ? form : new byte[] {(byte) c};
        return lastWideForm;
    }

    @Override
    public char returnChar(byte[] b) {
        count();
        received.add(Arrays.copyOf(b, b.length));
        return (char) (0x100 | (b[0] & 0xFF));
    }

    @Override
    public char returnWChar(byte[] p) {
        count();
        received.add(Arrays.copyOf(p, p.length));
        return (char) ((p[0] & 0xFF) << 8 | (p[1] & 0xFF));
    }
}
