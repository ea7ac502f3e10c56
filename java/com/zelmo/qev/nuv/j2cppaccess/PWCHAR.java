package com.zelmo.qev.nuv.j2cppaccess;

/**
 * A zero-terminated string of 16-bit C wide characters (units the width of a Java {@code char}) in C
 * heap storage (a buffer), shared with C++ code through its address.
 *
 * <p>Text that arrives as bytes is decoded, and text that leaves as bytes encoded, by the multibyte
 * encoding of the process's C locale; a character beyond U+FFFF is one surrogate pair in the buffer.
 * A Java string enters as its JNI modified UTF-8 bytes decoded by that encoding, which keeps ASCII in
 * every common locale and every character of the basic plane but U+0000 in a UTF-8 locale, and it
 * leaves through {@link #toString()} as the units themselves. Decoding stops at the first byte
 * sequence the locale rejects; the units after what was decoded are zero.
 *
 * <p>The buffer's capacity is fixed when it is allocated: {@code size + 1} units, one unit per byte
 * of the first contents plus one. A write that does not fit is refused and changes nothing.
 *
 * <p>A wrapper made by an owning constructor frees its buffer when it is released; one made with
 * {@code owns == false} leaves the buffer to C++ code. Release the wrapper with {@link #close()}:
 * until then its registry entry keeps it reachable, and C++ code can find it by the buffer's address.
 * A proxy, made with the {@link __NullConstructor_} constructor, stands for a wide string it never
 * owns. Instances are not safe for concurrent use: see {@link CellWrapper} for the thread rules.
 */
public class PWCHAR extends StringWrapper {
    /**
     * Allocates an owned buffer of {@code size + 1} zero units: room for a string of {@code size}
     * units and its terminator.
     *
     * @param size the longest string the buffer is to hold, in 16-bit units
     * @throws NegativeArraySizeException when {@code size} is negative; nothing is allocated
     * @throws OutOfMemoryError when the buffer cannot be allocated
     */
    public PWCHAR(int size) {
        this(size, true);
    }

    /**
     * Allocates a buffer of {@code size + 1} zero units.
     *
     * @param size the longest string the buffer is to hold, in 16-bit units
     * @param owns whether this wrapper frees the buffer when released
     * @throws NegativeArraySizeException when {@code size} is negative; nothing is allocated
     * @throws OutOfMemoryError when the buffer cannot be allocated
     */
    public PWCHAR(int size, boolean owns) {
        super(owns);
        InitPWCHAR_pI(size);
        if (LiveWrappers.TRACKING) {  // nothing but this after the creation native: see CellWrapper.liveRecord
            liveRecord.created = true;
        }
    }

    /**
     * Allocates an owned buffer of L + 1 units, L the length of the modified UTF-8 form of {@code s}
     * in bytes, holding the units the locale decodes from that form; the rest is zero.
     *
     * @param s the first contents
     * @throws NullPointerException when {@code s} is null; nothing is allocated
     * @throws OutOfMemoryError when the buffer cannot be allocated
     */
    public PWCHAR(String s) {
        this(s, true);
    }

    /**
     * Allocates a buffer of L + 1 units, L the length of the modified UTF-8 form of {@code s} in
     * bytes, holding the units the locale decodes from that form; the rest is zero.
     *
     * @param s the first contents
     * @param owns whether this wrapper frees the buffer when released
     * @throws NullPointerException when {@code s} is null; nothing is allocated
     * @throws OutOfMemoryError when the buffer cannot be allocated
     */
    public PWCHAR(String s, boolean owns) {
        super(owns);
        InitPWCHAR_pLjava_lang_String(s);
        if (LiveWrappers.TRACKING) {  // nothing but this after the creation native: see CellWrapper.liveRecord
            liveRecord.created = true;
        }
    }

    /**
     * Allocates an owned buffer of {@code bytes.length + 1} units holding the units the locale
     * decodes from the bytes before the first zero byte; the rest is zero.
     *
     * @param bytes the first contents, in the locale's multibyte encoding
     * @throws NullPointerException when {@code bytes} is null; nothing is allocated
     * @throws OutOfMemoryError when the buffer cannot be allocated
     */
    public PWCHAR(byte[] bytes) {
        this(bytes, true);
    }

    /**
     * Allocates a buffer of {@code bytes.length + 1} units holding the units the locale decodes from
     * the bytes before the first zero byte; the rest is zero.
     *
     * @param bytes the first contents, in the locale's multibyte encoding
     * @param owns whether this wrapper frees the buffer when released
     * @throws NullPointerException when {@code bytes} is null; nothing is allocated
     * @throws OutOfMemoryError when the buffer cannot be allocated
     */
    public PWCHAR(byte[] bytes, boolean owns) {
        super(owns);
        InitPWCHAR_pBa(bytes);
        if (LiveWrappers.TRACKING) {  // nothing but this after the creation native: see CellWrapper.liveRecord
            liveRecord.created = true;
        }
    }

    /**
     * A proxy for an existing wide C string; it never owns the storage. The library sets its address
     * and {@link #stringSize()}.
     *
     * @param marker proxy marker
     */
    public PWCHAR(__NullConstructor_ marker) {
        super(marker);
    }

    private native void InitPWCHAR_pI(int size);  // handler: InitSize

    private native void InitPWCHAR_pLjava_lang_String(String s);  // handler: InitString

    private native void InitPWCHAR_pBa(byte[] bytes);  // handler: InitBytes

    /** @hidden */
    @Override
    protected native String toString_p();  // handler: ToString

    /** @hidden */
    @Override
    protected native byte[] toBytes_p();  // handler: ToBytes

    /** @hidden */
    @Override
    protected native void setString_pS(String s);  // handler: SetString

    /** @hidden */
    @Override
    protected native void setByte_pBa(byte[] bytes);  // handler: SetBytes

    /** @hidden */
    @Override
    protected native void finalizer();  // handler: Finalize
}
