package com.zelmo.qev.nuv.j2cppaccess;

/**
 * One C {@code unsigned long} as a Java value, for the array accessors with which generated code copies C
 * arrays to and from Java arrays of {@code ULONG}.
 *
 * <p>The field {@link #value} is as wide as C unsigned long on the platform: with a 32-bit long it
 * holds the C value without sign (0 to 4294967295) and the low 32 bits are kept from Java to C;
 * with a 64-bit long every bit crosses, the Java long being the C value's bit pattern.
 */
public class ULONG {
    /** The C value. */
    public long value;

    /** A value of 0. */
    public ULONG() {
    }

    /**
     * A value holding {@code value}.
     *
     * @param value the C value, carried as described for the class
     */
    public ULONG(long value) {
        this.value = value;
    }
}
