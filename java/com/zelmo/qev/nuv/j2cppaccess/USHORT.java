package com.zelmo.qev.nuv.j2cppaccess;

/**
 * One C {@code unsigned short} as a Java value, for the array accessors with which generated code copies C
 * arrays to and from Java arrays of {@code USHORT}.
 *
 * <p>The field {@link #value} holds the C value without sign (0 to 65535); from Java to C the low
 * 16 bits are kept.
 */
public class USHORT {
    /** The C value. */
    public int value;

    /** A value of 0. */
    public USHORT() {
    }

    /**
     * A value holding {@code value}.
     *
     * @param value the C value, carried as described for the class
     */
    public USHORT(int value) {
        this.value = value;
    }
}
