package com.zelmo.qev.nuv.j2cppaccess;

/**
 * Common base of the string pointer wrappers: a zero-terminated C string in C heap storage (a
 * buffer), shared with C++ code through its address. {@link PCHAR}, {@link PUCHAR} and
 * {@link PSCHAR} hold bytes, {@link PWCHAR} 16-bit units; each class says how text crosses.
 *
 * <p>The buffer's capacity is fixed when it is allocated, and {@link #capacity()} tells it. A write
 * that does not fit a buffer the library allocated is refused and changes nothing; the size of
 * storage behind a proxy is the business of the C++ code that made it.
 *
 * <p>A wrapper made by an owning constructor frees its buffer when it is released; one made with
 * {@code owns == false} leaves the buffer to C++ code. Release the wrapper with {@link #close()}:
 * until then its registry entry keeps it reachable, and C++ code can find it by the buffer's address.
 * A proxy, made with the {@link __NullConstructor_} constructor, stands for a C string it never owns.
 * Instances are not safe for concurrent use: see {@link CellWrapper} for the thread rules.
 */
public abstract class StringWrapper extends CellWrapper {
    /** Length of the C string, in the class's units, when this object was made as a proxy; else 0. */
    protected int stringSize;

    /**
     * Size of the buffer the creation native allocates, in the class's units, terminator included; 0
     * when it is not known. Set before the creation native runs: nothing may follow that native in a
     * constructor (see {@link CellWrapper}).
     */
    private final long capacity;

    /**
     * The handle that the creation native published, whose buffer {@link #capacity} is the size of; 0
     * when none. Stored by the byte strings' constructors right after their creation native (a store,
     * which cannot throw), and compared with {@code handle} before the capacity bounds a write from Java.
     */
    long capacityHandle;

    /**
     * A wrapper whose creation native allocates the buffer; its capacity is not known.
     *
     * @param owns whether this wrapper frees the buffer when released
     */
    protected StringWrapper(boolean owns) {
        this(owns, 0);
    }

    /**
     * A wrapper whose creation native allocates a buffer of {@code capacity} units.
     *
     * @param owns whether this wrapper frees the buffer when released
     * @param capacity the size of the buffer in the class's units, terminator included; 0 when not known
     */
    StringWrapper(boolean owns, long capacity) {
        super(owns);
        this.capacity = capacity;
    }

    /**
     * A proxy for an existing C string; the library sets its address and {@link #stringSize()}.
     *
     * @param marker proxy marker
     */
    protected StringWrapper(__NullConstructor_ marker) {
        super(marker);
        capacity = 0;
    }

    /**
     * The capacity of a buffer made for a string of {@code size} units; 0 for a negative size, which
     * the creation native refuses.
     */
    static long capacityForSize(int size) {
        return size < 0 ? 0 : size + 1L;
    }

    /**
     * The capacity of a buffer made for {@code s}: one unit per byte of its modified UTF-8 form, and
     * the terminator. 0 for null, which the creation native refuses.
     */
    static long capacityForText(String s) {
        if (s == null) {
            return 0;
        }
        int length = s.length();
        long bytes = length + 1L;
        for (int i = 0; i < length; i++) {
            char c = s.charAt(i);
            if (c >= 0x80 || c == 0) {
                bytes += c < 0x800 ? 1 : 2;  // two bytes for U+0000 and U+0080..U+07FF, three above
            }
        }
        return bytes;
    }

    /** The capacity of a buffer made for {@code bytes}: 0 for null, which the creation native refuses. */
    static long capacityForBytes(byte[] bytes) {
        return bytes == null ? 0 : bytes.length + 1L;
    }

    /**
     * {@return the length of the C string, in the class's units (0 or more), when this proxy was made; 0
     * for other wrappers}
     */
    public int stringSize() {
        return stringSize;
    }

    /** {@return the capacity that the constructor knew, even once released; 0 when none} */
    final long knownCapacity() {
        return capacity;
    }

    /**
     * The size of the buffer, when the library knows it: the number of the class's units (bytes for
     * {@link PCHAR}, {@link PUCHAR} and {@link PSCHAR}, 16-bit units for {@link PWCHAR}) that it holds,
     * <em>the terminator included</em>, so the longest string that fits has {@code capacity() - 1}
     * units. The library knows the size of every buffer it allocated for a wrapper: {@code size + 1}
     * for a buffer made with a size, the length of the first contents plus one otherwise (of the
     * string's modified UTF-8 form in bytes, of the array). It never changes: writes such as
     * {@link #setString(String)} leave it as it is. C++ code that writes into the buffer learns its
     * size from the Java side, which passes this value along.
     *
     * @return the capacity, 1 or more, of a buffer the library allocated for this wrapper; 0 when the
     *     library does not know the size, which is never the size of a buffer it allocated: a proxy
     *     (storage of C++ code, whose size only that code knows, or no storage at all)
     * @throws IllegalStateException when the wrapper has been released
     */
    public long capacity() {
        requireLive();
        return capacity;
    }

    /**
     * The string in the buffer, up to its first zero unit, as the class reads it.
     *
     * @return the string; "" when the wrapper has no buffer (a proxy for a null address)
     * @throws IllegalStateException when the wrapper has been released
     */
    @Override
    public String toString() {
        requireLive();
        return toString_p();
    }

    /**
     * The bytes of the string in the buffer, as the class encodes them.
     *
     * @return the bytes before the terminator (an empty array for an empty string); when the wrapper
     *     has no buffer, the bytes of one zero unit
     * @throws IllegalStateException when the wrapper has been released
     */
    public byte[] toBytes() {
        requireLive();
        return toBytes_p();
    }

    /**
     * Writes {@code s} and a terminator to the start of the buffer, as the class converts it; what
     * follows keeps its value. Does nothing when the wrapper has no buffer.
     *
     * @param s the new contents
     * @throws NullPointerException when {@code s} is null; nothing changes
     * @throws IndexOutOfBoundsException when the library allocated the buffer and the text does not
     *     fit; nothing changes
     * @throws IllegalStateException when the wrapper has been released
     */
    public void setString(String s) {
        requireLive();
        setString_pS(s);
    }

    /**
     * Writes the text of {@code bytes} (up to its first zero byte) and a terminator to the start of
     * the buffer, as the class converts it, clearing the buffer up to index {@code bytes.length};
     * what follows keeps its value. Does nothing when the wrapper has no buffer.
     *
     * @param bytes the new contents
     * @throws NullPointerException when {@code bytes} is null; nothing changes
     * @throws IndexOutOfBoundsException when the library allocated the buffer and it holds fewer than
     *     {@code bytes.length + 1} units; nothing changes
     * @throws IllegalStateException when the wrapper has been released
     */
    public void setBytes(byte[] bytes) {
        requireLive();
        setByte_pBa(bytes);
    }

    /**
     * Reads the string in the buffer (native), for {@link #toString()}.
     *
     * @return the string in the buffer
     * @hidden
     */
    protected abstract String toString_p();

    /**
     * Reads the bytes of the string in the buffer (native), for {@link #toBytes()}.
     *
     * @return the bytes of the string in the buffer
     * @hidden
     */
    protected abstract byte[] toBytes_p();

    /**
     * Writes a string into the buffer (native), for {@link #setString(String)}.
     *
     * @param s the new contents
     * @hidden
     */
    protected abstract void setString_pS(String s);

    /**
     * Writes bytes into the buffer (native), for {@link #setBytes(byte[])}.
     *
     * @param bytes the new contents
     * @hidden
     */
    protected abstract void setByte_pBa(byte[] bytes);
}
