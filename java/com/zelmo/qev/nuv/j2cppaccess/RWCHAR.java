package com.zelmo.qev.nuv.j2cppaccess;

import java.lang.ref.Reference;

/**
 * One C wide character (a 16-bit unit) in C heap storage (a cell), shared with C++ code through its
 * address.
 *
 * <p>As a Java {@code char} the value crosses with all 16 bits unchanged. As bytes it crosses as a
 * byte pair, the C library's multibyte form of the character in the process's current locale: the
 * first byte of the form, then the second or 0 for a one-byte form. Only forms of one or two bytes
 * are carried: byte arrays are decoded from at most their first two elements, and a longer form is
 * cut to its first two bytes. A wrapper made by one of the owning constructors frees its cell when it
 * is closed; one made with {@code owns == false} leaves the cell to C++ code. Close the wrapper (it
 * is {@link AutoCloseable}) to release it: until then its registry entry keeps it reachable, and C++
 * code can find it by the cell's address.
 *
 * <p>On JDK 22 and later, where native access is enabled for this package's module, the accessors of a {@code char} of
 * this class (not of a subclass) read and write the cell from Java, through the JDK's foreign-memory
 * API, with the same results as the library's natives; {@code
 * -Dcom.zelmo.qev.nuv.j2cppaccess.foreign=false} makes them call the natives (see the package overview).
 *
 * <p>Instances are not safe for concurrent use: use one from one thread at a time, and release it
 * only when no other thread uses it (see {@link CellWrapper}).
 */
public class RWCHAR extends CellWrapper {
    /**
     * Allocates an owned cell holding 0.
     *
     * @throws OutOfMemoryError when the cell cannot be allocated
     */
    public RWCHAR() {
        super(true);
        InitRWCHAR_p();
        if (LiveWrappers.TRACKING) {  // nothing but this after the creation native: see CellWrapper.liveRecord
            liveRecord.created = true;
        }
    }

    /**
     * Allocates an owned cell holding {@code value}.
     *
     * @param value the first character of the cell
     * @throws OutOfMemoryError when the cell cannot be allocated
     */
    public RWCHAR(char value) {
        this(value, true);
    }

    /**
     * Allocates a cell holding {@code value}.
     *
     * @param value the first character of the cell
     * @param owns whether this wrapper frees the cell when released
     * @throws OutOfMemoryError when the cell cannot be allocated
     */
    public RWCHAR(char value, boolean owns) {
        super(owns);
        InitRWCHAR_pC(value);
        if (LiveWrappers.TRACKING) {  // nothing but this after the creation native: see CellWrapper.liveRecord
            liveRecord.created = true;
        }
    }

    /**
     * Allocates an owned cell holding the wide character whose multibyte form {@code bytes} begins
     * with.
     *
     * @param bytes a multibyte form of one or two bytes; only the first two elements are examined
     *     and the array is not changed. When they do not form a whole character in the current
     *     locale (an empty array, a lone lead byte, an invalid byte), the cell holds 0.
     * @throws NullPointerException when {@code bytes} is null
     * @throws OutOfMemoryError when the cell cannot be allocated
     */
    public RWCHAR(byte[] bytes) {
        this(bytes, true);
    }

    /**
     * Allocates a cell holding the wide character whose multibyte form {@code bytes} begins with, as
     * {@link #RWCHAR(byte[])} does.
     *
     * @param bytes a multibyte form of one or two bytes
     * @param owns whether this wrapper frees the cell when released
     * @throws NullPointerException when {@code bytes} is null
     * @throws OutOfMemoryError when the cell cannot be allocated
     */
    public RWCHAR(byte[] bytes, boolean owns) {
        super(owns);
        InitRWCHAR_pBa(bytes);
        if (LiveWrappers.TRACKING) {  // nothing but this after the creation native: see CellWrapper.liveRecord
            liveRecord.created = true;
        }
    }

    /**
     * A proxy for a C wide character that C++ code owns.
     *
     * @param marker proxy marker
     */
    public RWCHAR(__NullConstructor_ marker) {
        super(marker);
    }

    private native void InitRWCHAR_p();  // handler: Init

    private native void InitRWCHAR_pC(char value);  // handler: InitWithChar

    private native void InitRWCHAR_pBa(byte[] bytes);  // handler: InitWithBytes

    /**
     * {@return the cell's character, all 16 bits (U+0000 to U+FFFF, lone surrogates included); 0 when the
     * wrapper has no cell (a proxy for a null address)}
     *
     * @throws IllegalStateException when the wrapper has been released
     */
    public char wcharValue() {
        if (ForeignCells.ON && getClass() == RWCHAR.class) {
            requireLive();
            long address = unsignedHandle();
            char value = address != 0 ? ForeignCells.getChar(address) : 0;
            Reference.reachabilityFence(this);  // the cell is freed when this wrapper is: see CellWrapper
            return value;
        }
        try {
            return wcharValue_p();
        } catch (UnsatisfiedLinkError unbound) {
            meetClass();
            return wcharValue_p();
        }
    }

    /**
     * The cell's character as a byte pair.
     *
     * @return a new two-element array: the first two bytes of the character's multibyte form in the
     *     current locale, the second 0 for a one-byte form; {0, 0} when the character has no form
     *     there (a lone surrogate, a character the locale cannot represent) or the wrapper has no
     *     cell
     * @throws IllegalStateException when the wrapper has been released
     */
    public native byte[] byteValue();  // handler: GetBytes

    /**
     * Stores {@code value} into the cell; nothing when the wrapper has no cell.
     *
     * @param value the new character
     * @throws IllegalStateException when the wrapper has been released
     */
    public void setWcharValue(char value) {
        if (ForeignCells.ON && getClass() == RWCHAR.class) {
            requireLive();
            long address = unsignedHandle();
            if (address != 0) {
                ForeignCells.setChar(address, value);
            }
            Reference.reachabilityFence(this);  // the cell is freed when this wrapper is: see CellWrapper
            return;
        }
        try {
            setWcharValue_p(value);
        } catch (UnsatisfiedLinkError unbound) {
            meetClass();
            setWcharValue_p(value);
        }
    }

    /**
     * Stores the wide character whose multibyte form {@code bytes} begins with; nothing when the
     * wrapper has no cell.
     *
     * @param bytes a multibyte form of one or two bytes; only the first two elements are examined
     *     and the array is not changed. When they do not form a whole character in the current
     *     locale, the cell keeps its value.
     * @throws NullPointerException when {@code bytes} is null
     * @throws IllegalStateException when the wrapper has been released
     */
    public native void setWcharValue_pB(byte[] bytes);  // handler: SetFromBytes

    // The accessors' natives. The library binds them when it first meets this class (when an accessor
    // finds them unbound, or when C++ code makes a proxy of it), to the natives it exports under the
    // accessors' names.
    private native char wcharValue_p();  // handler: Get; exported as wcharValue

    private native void setWcharValue_p(char value);  // handler: Set; exported as setWcharValue

    // The natives are unbound until the library meets this class (C++ code making a proxy of it meets it
    // too): the finalizer's native of a proxy that has no cell releases nothing, and makes the library
    // meet the class (the caller then tries once more). Creations do not meet it, so that they cost
    // nothing more.
    private static void meetClass() {
        new RWCHAR(new __NullConstructor_()).finalizer();
    }

    /** @hidden */
    @Override
    protected native void finalizer();  // handler: Finalize; binds the twins
}
