package com.zelmo.qev.nuv.j2cppaccess;

/**
 * One C {@code signed char} in C heap storage (a cell), shared with C++ code through its address.
 *
 * <p>The value is a Java byte throughout and crosses unchanged, sign and all (-128 to 127). A wrapper
 * made by one of the owning constructors frees its cell when it is closed; one made with
 * {@code owns == false} leaves the cell to C++ code. Close the wrapper (it is {@link AutoCloseable})
 * to release it: until then its registry entry keeps it reachable, and C++ code can find it by the
 * cell's address.
 *
 * <p>Instances are not safe for concurrent use: use one from one thread at a time, and release it
 * only when no other thread uses it (see {@link CellWrapper}).
 */
public class RSCHAR extends CellWrapper {
    /**
     * Allocates an owned cell holding 0.
     *
     * @throws OutOfMemoryError when the cell cannot be allocated
     */
    public RSCHAR() {
        super(true);
        InitRSCHAR_p();
        if (LiveWrappers.TRACKING) {  // nothing but this after the creation native: see CellWrapper.liveRecord
            liveRecord.created = true;
        }
    }

    /**
     * Allocates an owned cell holding {@code value}.
     *
     * @param value the first value of the cell
     * @throws OutOfMemoryError when the cell cannot be allocated
     */
    public RSCHAR(byte value) {
        this(value, true);
    }

    /**
     * Allocates a cell holding {@code value}.
     *
     * @param value the first value of the cell
     * @param owns whether this wrapper frees the cell when released
     * @throws OutOfMemoryError when the cell cannot be allocated
     */
    public RSCHAR(byte value, boolean owns) {
        super(owns);
        InitRSCHAR_pB(value);
        if (LiveWrappers.TRACKING) {  // nothing but this after the creation native: see CellWrapper.liveRecord
            liveRecord.created = true;
        }
    }

    /**
     * A proxy for a C {@code signed char} that C++ code owns.
     *
     * @param marker proxy marker
     */
    public RSCHAR(__NullConstructor_ marker) {
        super(marker);
    }

    private native void InitRSCHAR_p();

    private native void InitRSCHAR_pB(byte value);

    /**
     * {@return the cell's value, -128 to 127; 0 when the wrapper has no cell (a proxy for a null address)}
     *
     * @throws IllegalStateException when the wrapper has been released
     */
    public native byte scharValue();

    /**
     * Stores {@code value} into the cell; nothing when the wrapper has no cell.
     *
     * @param value the new value
     * @throws IllegalStateException when the wrapper has been released
     */
    public native void setScharValue(byte value);

    /** @hidden */
    @Override
    protected native void finalizer();
}
