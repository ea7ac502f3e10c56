package com.zelmo.qev.nuv.j2cppaccess;

/**
 * One C {@code 16-bit wide character} as a Java value, for the array accessors with which generated code copies C
 * arrays to and from Java arrays of {@code WCHAR}.
 *
 * <p>The field {@link #value} holds all 16 bits of the C wide character. The plain copies move it
 * unchanged; the converting copies and the character bridge pass it through {@link QEVJConvert}
 * and the C library's multibyte conversion.
 */
public class WCHAR {
    /** The C value. */
    public char value;

    /** A value of 0. */
    public WCHAR() {
    }

    /**
     * A value holding {@code value}.
     *
     * @param value the C value, carried as described for the class
     */
    public WCHAR(char value) {
        this.value = value;
    }
}
