package com.zelmo.qev.nuv.j2cppaccess;

import java.lang.invoke.MethodHandle;
import java.lang.invoke.MethodHandles;
import java.lang.invoke.MethodType;
import java.lang.invoke.VarHandle;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/**
 * The cells of the package's own wrappers read and written from Java, through the JDK's foreign-memory
 * API ({@code java.lang.foreign}, JDK 22 and later), where that gives the natives' results bit for bit:
 * a load or a store that the compiler makes of it, in place of a call into the library.
 *
 * <p>The jar is compiled for JDK 17, so the API is reached by reflection, once, when this class is
 * initialised: its method handles are constants of this class, which the just-in-time compiler folds
 * into the accessors. The path is on ({@link #ON}) only when all of these hold:
 * <ul>
 * <li>the Java virtual machine is JDK 22 or later;
 * <li>native access is enabled for the package's module ({@code --enable-native-access}), asked before
 *     the library is loaded and before any restricted method is called, so that no virtual machine
 *     prints a warning it did not print before;
 * <li>the system property {@value #PROPERTY} is not {@code false};
 * <li>a C address is 64 bits wide (there C {@code long} has 8 bytes; the 32-bit target keeps the
 *     natives, which also read floating-point cells there in a way of their own).
 * </ul>
 * The wrappers take the path only for an object of exactly their own class: a subclass (which may
 * declare a {@code handle} of its own) takes the natives. Addresses are the cells' own: the segment
 * spans the whole address space, and each access is unaligned, as C++ code may hand any address to a
 * proxy.
 */
final class ForeignCells {
    /** The system property that turns the foreign-memory path off when it is {@code false}. */
    static final String PROPERTY = "com.zelmo.qev.nuv.j2cppaccess.foreign";

    /** Whether the wrappers reach their cells through the foreign-memory API. */
    static final boolean ON;

    private static final MethodHandle GET_BYTE;
    private static final MethodHandle SET_BYTE;
    private static final MethodHandle GET_SHORT;
    private static final MethodHandle SET_SHORT;
    private static final MethodHandle GET_CHAR;
    private static final MethodHandle SET_CHAR;
    private static final MethodHandle GET_INT;
    private static final MethodHandle SET_INT;
    private static final MethodHandle GET_LONG;
    private static final MethodHandle SET_LONG;
    private static final MethodHandle GET_FLOAT;
    private static final MethodHandle SET_FLOAT;
    private static final MethodHandle GET_DOUBLE;
    private static final MethodHandle SET_DOUBLE;
    // (byte[] source, int index, long address, int count) -> void: bytes of an array into memory.
    private static final MethodHandle COPY_BYTES_IN;
    // (long address, byte[] target, int index, int count) -> void: bytes of memory into an array.
    private static final MethodHandle COPY_BYTES_OUT;
    // (byte[] target, String s) -> void: the standard UTF-8 form of s and a zero byte, from target[0] on.
    private static final MethodHandle ENCODE_UTF8;

    // Each byte of a word, and the high bit of each: see asciiLength.
    private static final long BYTE_ONES = 0x0101_0101_0101_0101L;
    private static final long BYTE_HIGH_BITS = 0x8080_8080_8080_8080L;
    private static final boolean BIG_ENDIAN = ByteOrder.nativeOrder() == ByteOrder.BIG_ENDIAN;
    // The longest Java array that every virtual machine makes.
    private static final int MAX_ARRAY_LENGTH = Integer.MAX_VALUE - 8;

    static {
        MethodHandle[] handles = handles();
        ON = handles != null;
        MethodHandle[] h = handles != null ? handles : new MethodHandle[17];
        GET_BYTE = h[0];
        SET_BYTE = h[1];
        GET_SHORT = h[2];
        SET_SHORT = h[3];
        GET_CHAR = h[4];
        SET_CHAR = h[5];
        GET_INT = h[6];
        SET_INT = h[7];
        GET_LONG = h[8];
        SET_LONG = h[9];
        GET_FLOAT = h[10];
        SET_FLOAT = h[11];
        GET_DOUBLE = h[12];
        SET_DOUBLE = h[13];
        COPY_BYTES_IN = h[14];
        COPY_BYTES_OUT = h[15];
        ENCODE_UTF8 = h[16];
    }

    private ForeignCells() {
    }

    /**
     * Decides whether the path is on, if that is not decided yet: the package's base class calls this
     * before it loads the library, since loading it without native access (which JDK 24 and later allow
     * with a warning) leaves the module counted as having native access.
     */
    static void decide() {
    }

    /** {@return whether the path may be on in this virtual machine, before anything restricted is asked} */
    static boolean allowed() {
        if (__J2CPP_.ADDRESS_BITS != 64 || "false".equalsIgnoreCase(System.getProperty(PROPERTY, ""))
                || Runtime.version().feature() < 22) {
            return false;
        }
        try {
            Object enabled = Module.class.getMethod("isNativeAccessEnabled").invoke(ForeignCells.class.getModule());
            return Boolean.TRUE.equals(enabled);
        } catch (ReflectiveOperationException | RuntimeException e) {
            return false;
        }
    }

    // The getter and setter of each value layout, over one segment of the whole address space whose
    // offsets are addresses, as (long address) -> value and (long address, value) -> void; null when the
    // path is off. A failure of the reflection leaves the path off: the natives serve then.
    private static MethodHandle[] handles() {
        if (!allowed()) {
            return null;
        }
        try {
            Class<?> segmentClass = Class.forName("java.lang.foreign.MemorySegment");
            Class<?> layoutClass = Class.forName("java.lang.foreign.ValueLayout");
            Object nullSegment = segmentClass.getField("NULL").get(null);
            Object everything = segmentClass.getMethod("reinterpret", long.class).invoke(nullSegment, Long.MAX_VALUE);
            String[] layouts = {"JAVA_BYTE", "JAVA_SHORT_UNALIGNED", "JAVA_CHAR_UNALIGNED", "JAVA_INT_UNALIGNED",
                "JAVA_LONG_UNALIGNED", "JAVA_FLOAT_UNALIGNED", "JAVA_DOUBLE_UNALIGNED"};
            Class<?>[] types = {byte.class, short.class, char.class, int.class, long.class, float.class, double.class};
            MethodHandle[] handles = new MethodHandle[2 * layouts.length + 3];
            for (int i = 0; i < layouts.length; i++) {
                Object layout = layoutClass.getField(layouts[i]).get(null);
                VarHandle access = (VarHandle) layoutClass.getMethod("varHandle").invoke(layout);
                MethodHandle get = access.toMethodHandle(VarHandle.AccessMode.GET);
                MethodHandle set = access.toMethodHandle(VarHandle.AccessMode.SET);
                handles[2 * i] = MethodHandles.insertArguments(get, 0, everything)
                        .asType(MethodType.methodType(types[i], long.class));
                handles[2 * i + 1] = MethodHandles.insertArguments(set, 0, everything)
                        .asType(MethodType.methodType(void.class, long.class, types[i]));
            }
            // MemorySegment.copy(Object, int, MemorySegment, ValueLayout, long, int)
            MethodHandle copy = MethodHandles.publicLookup().findStatic(segmentClass, "copy",
                    MethodType.methodType(void.class, Object.class, int.class, segmentClass, layoutClass, long.class,
                            int.class));
            Object byteLayout = layoutClass.getField("JAVA_BYTE").get(null);
            handles[2 * layouts.length] = MethodHandles.insertArguments(copy, 2, everything, byteLayout)
                    .asType(MethodType.methodType(void.class, byte[].class, int.class, long.class, int.class));
            // MemorySegment.copy(MemorySegment, ValueLayout, long, Object, int, int)
            MethodHandle copyOut = MethodHandles.publicLookup().findStatic(segmentClass, "copy",
                    MethodType.methodType(void.class, segmentClass, layoutClass, long.class, Object.class, int.class,
                            int.class));
            handles[2 * layouts.length + 1] = MethodHandles.insertArguments(copyOut, 0, everything, byteLayout)
                    .asType(MethodType.methodType(void.class, long.class, byte[].class, int.class, int.class));
            // MemorySegment.ofArray(byte[]).setString(0, String): the JDK copies the text of a string
            // whose characters are all below U+0080 straight from the string.
            MethodHandle ofArray = MethodHandles.publicLookup().findStatic(segmentClass, "ofArray",
                    MethodType.methodType(segmentClass, byte[].class));
            MethodHandle setString = MethodHandles.publicLookup().findVirtual(segmentClass, "setString",
                    MethodType.methodType(void.class, long.class, String.class));
            handles[2 * layouts.length + 2] = MethodHandles.filterArguments(
                    MethodHandles.insertArguments(setString, 1, 0L), 0, ofArray)
                    .asType(MethodType.methodType(void.class, byte[].class, String.class));
            return handles;
        } catch (ReflectiveOperationException | RuntimeException e) {
            return null;
        }
    }

    static byte getByte(long address) {
        try {
            return (byte) GET_BYTE.invokeExact(address);
        } catch (Throwable t) {
            throw unexpected(t);
        }
    }

    static void setByte(long address, byte value) {
        try {
            SET_BYTE.invokeExact(address, value);
        } catch (Throwable t) {
            throw unexpected(t);
        }
    }

    static short getShort(long address) {
        try {
            return (short) GET_SHORT.invokeExact(address);
        } catch (Throwable t) {
            throw unexpected(t);
        }
    }

    static void setShort(long address, short value) {
        try {
            SET_SHORT.invokeExact(address, value);
        } catch (Throwable t) {
            throw unexpected(t);
        }
    }

    static char getChar(long address) {
        try {
            return (char) GET_CHAR.invokeExact(address);
        } catch (Throwable t) {
            throw unexpected(t);
        }
    }

    static void setChar(long address, char value) {
        try {
            SET_CHAR.invokeExact(address, value);
        } catch (Throwable t) {
            throw unexpected(t);
        }
    }

    static int getInt(long address) {
        try {
            return (int) GET_INT.invokeExact(address);
        } catch (Throwable t) {
            throw unexpected(t);
        }
    }

    static void setInt(long address, int value) {
        try {
            SET_INT.invokeExact(address, value);
        } catch (Throwable t) {
            throw unexpected(t);
        }
    }

    /** A C {@code long} or {@code unsigned long}: 8 bytes wherever the path is on. */
    static long getCLong(long address) {
        try {
            return (long) GET_LONG.invokeExact(address);
        } catch (Throwable t) {
            throw unexpected(t);
        }
    }

    static void setCLong(long address, long value) {
        try {
            SET_LONG.invokeExact(address, value);
        } catch (Throwable t) {
            throw unexpected(t);
        }
    }

    static float getFloat(long address) {
        try {
            return (float) GET_FLOAT.invokeExact(address);
        } catch (Throwable t) {
            throw unexpected(t);
        }
    }

    static void setFloat(long address, float value) {
        try {
            SET_FLOAT.invokeExact(address, value);
        } catch (Throwable t) {
            throw unexpected(t);
        }
    }

    static double getDouble(long address) {
        try {
            return (double) GET_DOUBLE.invokeExact(address);
        } catch (Throwable t) {
            throw unexpected(t);
        }
    }

    static void setDouble(long address, double value) {
        try {
            SET_DOUBLE.invokeExact(address, value);
        } catch (Throwable t) {
            throw unexpected(t);
        }
    }

    /**
     * Writes a byte string and its terminator at address.
     *
     * @param ascii the string's bytes from index 0, none of them zero
     * @param length the number of the string's bytes
     */
    static void setByteString(long address, byte[] ascii, int length) {
        try {
            COPY_BYTES_IN.invokeExact(ascii, 0, address, length);
        } catch (Throwable t) {
            throw unexpected(t);
        }
        setByte(address + length, (byte) 0);
    }

    /**
     * {@return the zero-terminated byte string at address when every byte of it is ASCII (its
     * characters are then its bytes, as modified UTF-8 reads them); null otherwise, and for a string
     * longer than a Java array}
     */
    static String asciiString(long address) {
        long length = asciiLength(address);
        if (length < 0) {
            return null;
        }
        int n = (int) length;
        // The bytes pass through this thread's scratch array: the string copies them anyway.
        byte[] bytes = n <= Scratch.LIMIT ? SCRATCH.get().units(n) : new byte[n];
        try {
            COPY_BYTES_OUT.invokeExact(address, bytes, 0, n);
        } catch (Throwable t) {
            throw unexpected(t);
        }
        return new String(bytes, 0, n, StandardCharsets.ISO_8859_1);
    }

    /**
     * The modified UTF-8 form of a string when each of its characters is U+0001 to U+007F: one byte per
     * character, its ASCII code.
     *
     * @param s a string
     * @return an array whose first {@code s.length()} bytes are that form (for a string of up to
     *     {@link Scratch#LIMIT} characters, this thread's scratch array, valid until the thread's next
     *     call here); null when a character is U+0000 or from U+0080 up
     */
    @SuppressWarnings("deprecation")  // String.getBytes(int, int, byte[], int): the low byte of each character
    static byte[] asciiBytes(String s) {
        int n = s.length();
        if (n > Scratch.LIMIT) {
            return AsciiText.bytesOf(s);
        }
        Scratch scratch = SCRATCH.get();
        byte[] units = scratch.units(n);
        if (n < Scratch.SHORT) {
            for (int i = 0; i < n; i++) {
                char c = s.charAt(i);
                if (c == 0 || c > 0x7F) {
                    return null;
                }
                units[i] = (byte) c;
            }
            return units;
        }
        // Longer text is checked with the JDK's own bulk operations, which read a string of Latin-1
        // characters as bytes. Standard UTF-8 has one byte per character exactly for U+0000 to U+007F
        // and for a surrogate without its pair (which the JDK encodes as '?'), and always at least one:
        // the byte after the first s.length() bytes is the terminator only when each character took one.
        if (s.indexOf('\0') >= 0) {
            return null;
        }
        byte[] utf8 = scratch.utf8(3 * n + 1);
        try {
            ENCODE_UTF8.invokeExact(utf8, s);
        } catch (Throwable t) {
            throw unexpected(t);
        }
        if (utf8[n] != 0) {
            return null;
        }
        // A lone surrogate's '?' differs from the surrogate's low byte unless that byte is 0x3F too.
        s.getBytes(0, n, units, 0);
        if (Arrays.mismatch(utf8, 0, n, units, 0, n) >= 0) {
            return null;
        }
        for (char c = '\uD83F'; c <= '\uDF3F'; c += 0x100) {
            if (s.indexOf(c) >= 0) {
                return null;
            }
        }
        return units;
    }

    // Each thread's scratch arrays for the text that passes between a string and a cell: grown to the
    // longest text the thread has moved (up to LIMIT characters), so that moving text allocates no array
    // beyond the string itself.
    private static final ThreadLocal<Scratch> SCRATCH = ThreadLocal.withInitial(Scratch::new);

    private static final class Scratch {
        // Text of up to this many characters passes through the scratch arrays; longer text gets arrays
        // of its own.
        static final int LIMIT = 1 << 14;
        // Text shorter than this is checked character by character, which is then the quickest.
        static final int SHORT = 32;

        private byte[] units = new byte[64];
        private byte[] utf8 = new byte[0];

        byte[] units(int length) {
            if (units.length < length) {
                units = new byte[Math.max(length, 2 * units.length)];
            }
            return units;
        }

        byte[] utf8(int length) {
            if (utf8.length < length) {
                utf8 = new byte[Math.max(length, 2 * utf8.length)];
            }
            return utf8;
        }
    }

    // The length of the zero-terminated byte string at address when every byte before its terminator
    // is ASCII and it fits a Java array; -1 otherwise. Nothing past the terminator's aligned 8-byte word
    // is read, as by the C library's own string functions: the string may end at the last readable
    // byte of its storage (a mapped file, a page followed by one that cannot be read), and a word
    // that starts at a multiple of 8 never reaches into the next page. The bytes before the first such
    // word are read one at a time.
    private static long asciiLength(long address) {
        long at = address;
        for (; (at & 7) != 0; at++) {
            byte b = getByte(at);
            if (b <= 0) {
                return b == 0 ? at - address : -1;
            }
        }
        for (; at - address <= MAX_ARRAY_LENGTH; at += 8) {
            long word = getCLong(at);
            if (BIG_ENDIAN) {
                word = Long.reverseBytes(word);  // the string's first byte in the low bits
            }
            // The lowest marked byte of zeros is the first zero byte (a byte above it may be marked too,
            // by the borrow of the subtraction); high marks each byte from 0x80 up.
            long zeros = (word - BYTE_ONES) & ~word & BYTE_HIGH_BITS;
            long high = word & BYTE_HIGH_BITS;
            if ((zeros | high) != 0) {
                int zero = Long.numberOfTrailingZeros(zeros);
                if (Long.numberOfTrailingZeros(high) < zero) {
                    return -1;
                }
                long length = at + (zero >>> 3) - address;
                return length <= MAX_ARRAY_LENGTH ? length : -1;
            }
        }
        return -1;
    }

    /** C {@code unsigned int}: the low 32 bits, read back without sign. */
    static long getUnsignedInt(long address) {
        return getInt(address) & 0xFFFF_FFFFL;
    }

    static void setUnsignedInt(long address, long value) {
        setInt(address, (int) value);
    }

    /** C {@code unsigned short}: the low 16 bits, read back without sign. */
    static int getUnsignedShort(long address) {
        return getShort(address) & 0xFFFF;
    }

    static void setUnsignedShort(long address, int value) {
        setShort(address, (short) value);
    }

    // The accesses throw nothing of their own for a cell's address; anything else is passed on as it is.
    private static RuntimeException unexpected(Throwable t) {
        if (t instanceof RuntimeException) {
            return (RuntimeException) t;
        }
        if (t instanceof Error) {
            throw (Error) t;
        }
        return new IllegalStateException(t);
    }
}
