package com.zelmo.qev.nuv.j2cppaccess;

/**
 * One C {@code unsigned int} as a Java value, for the array accessors with which generated code copies C
 * arrays to and from Java arrays of {@code UINT}.
 *
 * <p>The field {@link #value} holds the C value without sign (0 to 4294967295); from Java to C the
 * low 32 bits are kept.
 */
public class UINT {
    /** The C value. */
    public long value;

    /** A value of 0. */
    public UINT() {
    }

    /**
     * A value holding {@code value}.
     *
     * @param value the C value, carried as described for the class
     */
    public UINT(long value) {
        this.value = value;
    }
}
