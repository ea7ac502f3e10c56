package com.zelmo.qev.nuv.j2cppaccess;

/**
 * One C {@code signed char} as a Java value, for the array accessors with which generated code copies C
 * arrays to and from Java arrays of {@code SCHAR}.
 *
 * <p>The field {@link #value} holds the C value unchanged, sign and all (-128 to 127).
 */
public class SCHAR {
    /** The C value. */
    public byte value;

    /** A value of 0. */
    public SCHAR() {
    }

    /**
     * A value holding {@code value}.
     *
     * @param value the C value, carried as described for the class
     */
    public SCHAR(byte value) {
        this.value = value;
    }
}
