package com.zelmo.qev.nuv.j2cppaccess;

/**
 * One C {@code unsigned char} in C heap storage (a cell), shared with C++ code through its address.
 *
 * <p>The byte crosses unchanged: nothing passes through a charset or the C locale. A Java character
 * goes into the cell as its low 8 bits (the high 8 bits are dropped), and the cell's byte comes back
 * as a character widened with zeros (U+0000 to U+00FF) or as a Java byte (-128 to 127). A wrapper
 * made by one of the owning constructors frees its cell when it is closed; one made with
 * {@code owns == false} leaves the cell to C++ code. Close the wrapper (it is {@link AutoCloseable})
 * to release it: until then its registry entry keeps it reachable, and C++ code can find it by the
 * cell's address.
 */
public class RUCHAR extends CellWrapper {
    /**
     * Allocates an owned cell holding 0.
     *
     * @throws OutOfMemoryError when the cell cannot be allocated
     */
    public RUCHAR() {
        super(true);
        InitRUCHAR_p();
    }

    /**
     * Allocates an owned cell holding the low 8 bits of {@code value}.
     *
     * @param value the first character of the cell
     * @throws OutOfMemoryError when the cell cannot be allocated
     */
    public RUCHAR(char value) {
        this(value, true);
    }

    /**
     * Allocates a cell holding the low 8 bits of {@code value}.
     *
     * @param value the first character of the cell
     * @param owns whether this wrapper frees the cell when released
     * @throws OutOfMemoryError when the cell cannot be allocated
     */
    public RUCHAR(char value, boolean owns) {
        super(owns);
        InitRUCHAR_pC(value);
    }

    /**
     * Allocates an owned cell holding {@code value}.
     *
     * @param value the first byte of the cell
     * @throws OutOfMemoryError when the cell cannot be allocated
     */
    public RUCHAR(byte value) {
        this(value, true);
    }

    /**
     * Allocates a cell holding {@code value}.
     *
     * @param value the first byte of the cell
     * @param owns whether this wrapper frees the cell when released
     * @throws OutOfMemoryError when the cell cannot be allocated
     */
    public RUCHAR(byte value, boolean owns) {
        super(owns);
        InitRUCHAR_pB(value);
    }

    /**
     * A proxy for a C {@code unsigned char} that C++ code owns.
     *
     * @param marker proxy marker
     */
    public RUCHAR(__NullConstructor_ marker) {
        super(marker);
    }

    private native void InitRUCHAR_p();

    private native void InitRUCHAR_pC(char value);

    private native void InitRUCHAR_pB(byte value);

    /** @return the cell's byte widened with zeros (U+0000 to U+00FF); 0 when the wrapper has no cell */
    public native char ucharValue();

    /** @return the cell's byte; 0 when the wrapper has no cell */
    public native byte byteValue();

    /**
     * Stores the low 8 bits of {@code value} into the cell; nothing when the wrapper has no cell.
     *
     * @param value the new character
     */
    public native void setUcharValue(char value);

    /**
     * Stores {@code value} into the cell; nothing when the wrapper has no cell.
     *
     * @param value the new byte
     */
    public native void setUcharValue_pB(byte value);

    @Override
    protected native void finalizer();
}
