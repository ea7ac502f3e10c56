package com.zelmo.qev.nuv.j2cppaccess;

/**
 * One C {@code char} in C heap storage (a cell), shared with C++ code through its address.
 *
 * <p>The byte crosses unchanged: nothing passes through a charset or the C locale. A Java character
 * goes into the cell as its low 8 bits (the high 8 bits are dropped), and the cell's byte comes back
 * as a character widened with zeros (U+0000 to U+00FF) or as a Java byte (-128 to 127). A wrapper
 * made by one of the owning constructors frees its cell when it is closed; one made with
 * {@code owns == false} leaves the cell to C++ code. Close the wrapper (it is {@link AutoCloseable})
 * to release it: until then its registry entry keeps it reachable, and C++ code can find it by the
 * cell's address.
 */
public class RCHAR extends CellWrapper {
    /**
     * Allocates an owned cell holding 0.
     *
     * @throws OutOfMemoryError when the cell cannot be allocated
     */
    public RCHAR() {
        super(true);
        InitRCHAR_p();
    }

    /**
     * Allocates an owned cell holding the low 8 bits of {@code value}.
     *
     * @param value the first character of the cell
     * @throws OutOfMemoryError when the cell cannot be allocated
     */
    public RCHAR(char value) {
        this(value, true);
    }

    /**
     * Allocates a cell holding the low 8 bits of {@code value}.
     *
     * @param value the first character of the cell
     * @param owns whether this wrapper frees the cell when released
     * @throws OutOfMemoryError when the cell cannot be allocated
     */
    public RCHAR(char value, boolean owns) {
        super(owns);
        InitRCHAR_pC(value);
    }

    /**
     * Allocates an owned cell holding {@code value}.
     *
     * @param value the first byte of the cell
     * @throws OutOfMemoryError when the cell cannot be allocated
     */
    public RCHAR(byte value) {
        this(value, true);
    }

    /**
     * Allocates a cell holding {@code value}.
     *
     * @param value the first byte of the cell
     * @param owns whether this wrapper frees the cell when released
     * @throws OutOfMemoryError when the cell cannot be allocated
     */
    public RCHAR(byte value, boolean owns) {
        super(owns);
        InitRCHAR_pB(value);
    }

    /**
     * A proxy for a C {@code char} that C++ code owns.
     *
     * @param marker proxy marker
     */
    public RCHAR(__NullConstructor_ marker) {
        super(marker);
    }

    private native void InitRCHAR_p();

    private native void InitRCHAR_pC(char value);

    private native void InitRCHAR_pB(byte value);

    /** @return the cell's byte widened with zeros (U+0000 to U+00FF); 0 when the wrapper has no cell */
    public native char charValue();

    /** @return the cell's byte; 0 when the wrapper has no cell */
    public native byte byteValue();

    /**
     * Stores the low 8 bits of {@code value} into the cell; nothing when the wrapper has no cell.
     *
     * @param value the new character
     */
    public native void setCharValue(char value);

    /**
     * Stores {@code value} into the cell; nothing when the wrapper has no cell.
     *
     * @param value the new byte
     */
    public native void setCharValue_pB(byte value);

    @Override
    protected native void finalizer();
}
