package com.zelmo.qev.nuv.j2cppaccess;

/**
 * One C {@code unsigned char} as a Java value, for the array accessors with which generated code copies C
 * arrays to and from Java arrays of {@code UCHAR}.
 *
 * <p>The field {@link #value} holds the C value widened without sign (U+0000 to U+00FF); from Java
 * to C the plain copies keep the low 8 bits of the character. The converting copies and the
 * character bridge instead pass the character through {@link QEVJConvert}.
 */
public class UCHAR {
    /** The C value. */
    public char value;

    /** A value of 0. */
    public UCHAR() {
    }

    /**
     * A value holding {@code value}.
     *
     * @param value the C value, carried as described for the class
     */
    public UCHAR(char value) {
        this.value = value;
    }
}
