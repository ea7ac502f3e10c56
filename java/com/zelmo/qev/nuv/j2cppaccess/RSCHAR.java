package com.zelmo.qev.nuv.j2cppaccess;

import java.lang.ref.Reference;

/**
 * One C {@code signed char} in C heap storage (a cell), shared with C++ code through its address.
 *
 * <p>The value is a Java byte throughout and crosses unchanged, sign and all (-128 to 127). A wrapper
 * made by one of the owning constructors frees its cell when it is closed; one made with
 * {@code owns == false} leaves the cell to C++ code. Close the wrapper (it is {@link AutoCloseable})
 * to release it: until then its registry entry keeps it reachable, and C++ code can find it by the
 * cell's address.
 *
 * <p>On JDK 22 and later, where native access is enabled for this package's module, the accessors of
 * this class (not of a subclass) read and write the cell from Java, through the JDK's foreign-memory
 * API, with the same results as the library's natives; {@code
 * -Dcom.zelmo.qev.nuv.j2cppaccess.foreign=false} makes them call the natives (see the package overview).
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

    private native void InitRSCHAR_p();  // handler: Init

    private native void InitRSCHAR_pB(byte value);  // handler: InitWithByte

    /**
     * {@return the cell's value, -128 to 127; 0 when the wrapper has no cell (a proxy for a null address)}
     *
     * @throws IllegalStateException when the wrapper has been released
     */
    public byte scharValue() {
        if (ForeignCells.ON && getClass() == RSCHAR.class) {
            requireLive();
            long address = unsignedHandle();
            byte value = address != 0 ? ForeignCells.getByte(address) : 0;
            Reference.reachabilityFence(this);  // the cell is freed when this wrapper is: see CellWrapper
            return value;
        }
        try {
            return scharValue_p();
        } catch (UnsatisfiedLinkError unbound) {
            meetClass();
            return scharValue_p();
        }
    }

    /**
     * Stores {@code value} into the cell; nothing when the wrapper has no cell.
     *
     * @param value the new value
     * @throws IllegalStateException when the wrapper has been released
     */
    public void setScharValue(byte value) {
        if (ForeignCells.ON && getClass() == RSCHAR.class) {
            requireLive();
            long address = unsignedHandle();
            if (address != 0) {
                ForeignCells.setByte(address, value);
            }
            Reference.reachabilityFence(this);  // the cell is freed when this wrapper is: see CellWrapper
            return;
        }
        try {
            setScharValue_p(value);
        } catch (UnsatisfiedLinkError unbound) {
            meetClass();
            setScharValue_p(value);
        }
    }

    // The accessors' natives. The library binds them when it first meets this class (when an accessor
    // finds them unbound, or when C++ code makes a proxy of it), to the natives it exports under the
    // accessors' names.
    private native byte scharValue_p();  // handler: GetByte; exported as scharValue

    private native void setScharValue_p(byte value);  // handler: SetByte; exported as setScharValue

    // The natives are unbound until the library meets this class (C++ code making a proxy of it meets it
    // too): the finalizer's native of a proxy that has no cell releases nothing, and makes the library
    // meet the class (the caller then tries once more). Creations do not meet it, so that they cost
    // nothing more.
    private static void meetClass() {
        new RSCHAR(new __NullConstructor_()).finalizer();
    }

    /** @hidden */
    @Override
    protected native void finalizer();  // handler: Finalize; binds the twins
}
