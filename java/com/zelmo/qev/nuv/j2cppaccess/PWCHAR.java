package com.zelmo.qev.nuv.j2cppaccess;

/**
 * A zero-terminated string of 16-bit C wide characters (units the width of a Java {@code char}) in C
 * heap storage (a buffer), shared with C++ code through its address.
 *
 * <p>Text that arrives as bytes is decoded, and text that leaves as bytes encoded, by the multibyte
 * encoding of the process's C locale; a character beyond U+FFFF is one surrogate pair in the buffer.
 * A Java string enters as its JNI modified UTF-8 bytes decoded by that encoding, which keeps ASCII in
 * every common locale and every character of the basic plane but U+0000 in a UTF-8 locale, and it
 * leaves through {@link #toString()} as the units themselves.
 *
 * <p>A text that the locale cannot convert whole is refused, never stored or returned in part: the
 * string and byte-array constructors and {@link #setString(String)} and {@link #setBytes(byte[])}
 * throw {@link IllegalArgumentException} (the argument cannot be represented in this locale, as
 * {@link java.nio.file.InvalidPathException}, an {@code IllegalArgumentException} too, reports a path
 * that the platform's encoding cannot represent), and {@link #toBytes()} throws
 * {@link IllegalStateException} (the buffer holds text this locale has no bytes for). A failed
 * constructor allocates and registers nothing; a failed write leaves the buffer as it was. The
 * message names the first character that cannot be converted, its code and its index, or for bytes
 * the index and the bytes where decoding stopped, and the locale's codeset, for example:
 * <pre>
 * cannot convert '&uuml;' (U+00FC) at index 2 of the string in the locale's codeset ANSI_X3.4-1968
 * cannot convert the bytes from index 1 of the array (E4 B8) in the locale's codeset UTF-8
 * cannot convert '&#x4E2D;' (U+4E2D) at index 0 of the C wide string in the locale's codeset ISO-8859-1
 * </pre>
 * (a control character or a lone surrogate is named by its code alone). Which texts a locale
 * converts: in the "C" locale only ASCII; in a UTF-8 locale every string without U+0000 and without
 * characters beyond U+FFFF (whose modified UTF-8 forms are not UTF-8); in a single-byte locale such as
 * ISO-8859-1 every string, whose modified UTF-8 bytes become one unit each; in a multibyte locale such
 * as GBK a string whose modified UTF-8 bytes the locale decodes to their end, into whatever
 * characters it reads there.
 *
 * <p>{@link #PWCHAR(char[])} and {@link #setUnits(String)} copy the 16-bit units of Java text into
 * the buffer as they are, with no locale: they never refuse a character, and what C++ code reads is
 * the Java text's UTF-16.
 *
 * <p>The buffer's capacity is fixed when it is allocated: {@code size + 1} units, one unit per byte
 * of the first string's modified UTF-8 form or of the first byte array plus one, or one per unit of
 * the first char array plus one, terminator included; {@link #capacity()} tells it. A write that does
 * not fit is refused and changes nothing.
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
        super(owns, capacityForSize(size));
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
     * @throws IllegalArgumentException when the locale cannot convert {@code s} whole; nothing is
     *     allocated, and the message names the first character it cannot convert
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
     * @throws IllegalArgumentException when the locale cannot convert {@code s} whole; nothing is
     *     allocated, and the message names the first character it cannot convert
     * @throws OutOfMemoryError when the buffer cannot be allocated
     */
    public PWCHAR(String s, boolean owns) {
        super(owns, capacityForText(s));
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
     * @throws IllegalArgumentException when the locale cannot decode the bytes before the first zero
     *     byte whole; nothing is allocated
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
     * @throws IllegalArgumentException when the locale cannot decode the bytes before the first zero
     *     byte whole; nothing is allocated
     * @throws OutOfMemoryError when the buffer cannot be allocated
     */
    public PWCHAR(byte[] bytes, boolean owns) {
        super(owns, capacityForBytes(bytes));
        InitPWCHAR_pBa(bytes);
        if (LiveWrappers.TRACKING) {  // nothing but this after the creation native: see CellWrapper.liveRecord
            liveRecord.created = true;
        }
    }

    /**
     * Allocates an owned buffer of {@code units.length + 1} units holding every unit of {@code units}
     * as it is, with no locale, then a zero unit. A zero unit among them ends the C string there.
     *
     * @param units the first contents, in UTF-16 (as a Java string holds them: {@code s.toCharArray()})
     * @throws NullPointerException when {@code units} is null; nothing is allocated
     * @throws OutOfMemoryError when the buffer cannot be allocated
     */
    public PWCHAR(char[] units) {
        this(units, true);
    }

    /**
     * Allocates a buffer of {@code units.length + 1} units holding every unit of {@code units} as it
     * is, with no locale, then a zero unit. A zero unit among them ends the C string there.
     *
     * @param units the first contents, in UTF-16 (as a Java string holds them: {@code s.toCharArray()})
     * @param owns whether this wrapper frees the buffer when released
     * @throws NullPointerException when {@code units} is null; nothing is allocated
     * @throws OutOfMemoryError when the buffer cannot be allocated
     */
    public PWCHAR(char[] units, boolean owns) {
        super(owns, capacityForUnits(units));
        // The one constructor with work after its creation native, so whatever that work needs is made
        // ready before it: the view, and the release native, linked by a first call (linking runs Java
        // code on this stack, where a StackOverflowError would strike the release itself).
        if (!releaseLinked) {
            linkRelease();
        }
        RWCHAR view = new RWCHAR(new __NullConstructor_());
        InitPWCHAR_pI(units.length);
        // The buffer is entered: a copy that fails (a StackOverflowError or OutOfMemoryError at any
        // call, a subclass refused) must not leave it to nobody, owned or not. The release native is
        // called from this frame, as the creation native was, so it has the stack that one had, and it
        // runs no code of a subclass (deletep() may be overridden, and would run on an object whose
        // subclass fields are not set yet). The wrapper stays unlisted (its record was never marked
        // created), and its finalizer finds nothing left to release.
        try {
            copyUnits(view, units, null, units.length);
        } catch (Throwable failure) {
            delete_c_object = true;
            finalizer();
            throw failure;
        }
        if (LiveWrappers.TRACKING) {  // nothing but this after the copy: see CellWrapper.liveRecord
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

    /**
     * {@inheritDoc}
     *
     * @throws IllegalArgumentException when the locale cannot convert {@code s} whole; nothing changes,
     *     and the message names the first character it cannot convert
     */
    @Override
    public void setString(String s) {
        super.setString(s);
    }

    /**
     * Writes every 16-bit unit of {@code s} as it is, with no locale, and a terminator to the start of
     * the buffer; what follows keeps its value. A zero unit in {@code s} ends the C string there. Does
     * nothing when the wrapper has no buffer.
     *
     * @param s the new contents
     * @throws NullPointerException when {@code s} is null; nothing changes
     * @throws IndexOutOfBoundsException when the library allocated the buffer and it holds fewer than
     *     {@code s.length() + 1} units; nothing changes
     * @throws UnsupportedOperationException when a subclass declares its own {@code handle}, which the
     *     copy cannot reach; nothing changes
     * @throws IllegalStateException when the wrapper has been released
     */
    public void setUnits(String s) {
        requireLive();
        if (s == null) {
            throw new NullPointerException("the string is null");
        }
        int length = s.length();
        long capacity = capacity();
        if (capacity != 0 && length + 1L > capacity) {
            throw new IndexOutOfBoundsException(
                    "the text needs " + (length + 1L) + " 16-bit units with its terminator but the C buffer holds "
                            + capacity);
        }
        if (capacity == 0 && handle != 0) {
            // A proxy: its storage may still be a buffer the library allocated for a wrapper that is
            // registered, whose size only the library knows. setBytes asks it and refuses, as setString
            // does, a text that does not fit; zeros are what the copy writes over in any case.
            setByte_pBa(new byte[length]);
        }
        copyUnits(new RWCHAR(new __NullConstructor_()), null, s, length);
    }

    /**
     * The capacity of a buffer made for {@code units}. A null array is refused here, before anything is
     * allocated, by an explicit test: the interpreter of a 32-bit JVM under user-mode emulation does not
     * survive the fault that an implicit null check of the array's length raises.
     */
    private static long capacityForUnits(char[] units) {
        if (units == null) {
            throw new NullPointerException("the char array is null");
        }
        return units.length + 1L;
    }

    /** Whether {@link #finalizer()} has been linked, which {@link #PWCHAR(char[], boolean)} needs first. */
    private static volatile boolean releaseLinked;

    /** Links the release native by calling it for a proxy without storage, where it does nothing. */
    private static void linkRelease() {
        new PWCHAR(new __NullConstructor_()).finalizer();
        releaseLinked = true;
    }

    /**
     * Writes {@code count} units of {@code units} or of {@code s} and a zero unit to the start of the
     * buffer, through {@code view}, a proxy of one unit that walks the buffer; nothing when there is
     * no buffer.
     */
    private void copyUnits(RWCHAR view, char[] units, String s, int count) {
        if (handle == 0) {
            if (getClass() != PWCHAR.class && !isNULL()) {
                // The library keeps the address in a field that hides this class's: no view can find it.
                throw new UnsupportedOperationException(
                        getClass().getName() + " declares its own handle: its units cannot be copied from Java");
            }
            return;
        }
        try {
            view.handle = handle;
            for (int i = 0; i < count; i++) {
                view.setWcharValue(units != null ? units[i] : s.charAt(i));
                view.handle += Character.BYTES;
            }
            view.setWcharValue((char) 0);
        } finally {
            view.handle = 0;
        }
    }

    /**
     * {@inheritDoc}
     *
     * @throws IllegalArgumentException when the locale cannot decode the bytes before the first zero
     *     byte whole; nothing changes
     */
    @Override
    public void setBytes(byte[] bytes) {
        super.setBytes(bytes);
    }

    /**
     * {@inheritDoc}
     *
     * @throws IllegalStateException when the locale cannot encode a unit of the string, a lone surrogate
     *     included (the message names it), or when the wrapper has been released
     */
    @Override
    public byte[] toBytes() {
        return super.toBytes();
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
