package contracttest;

/**
 * Natives that stand for generated C++ code: they call the library's exports as such code does. In
 * a package of its own, as generated code's classes are. Addresses are unsigned on every target.
 */
public final class Glue {
    static {
        System.loadLibrary("qevtjs20");
        System.loadLibrary("qevcontractglue");
    }

    private Glue() {
    }

    /** Get-or-create for the class (slash form) at the address. */
    public static native Object getOrCreate(String className, long address);

    /** The object entered for the address, or null. */
    public static native Object entered(long address);

    /** Enters (NewGlobalRef(object), address); false when the address has an entry already. */
    public static native boolean enter(Object object, long address);

    /** Removes the address's entry and deletes its reference; false when there was none. */
    public static native boolean removeEntry(long address);

    /** The object's handle, read through the field accessor. */
    public static native long handleOf(Object object);

    /** A new proxy marker. */
    public static native Object marker();

    /** Zero-filled C storage of the glue's own; give it back with {@link #free}. */
    public static native long allocate(int bytes);

    public static native void free(long address);

    /** Frees a cell that a wrapper made without owning it, as C++ code that owns it does. */
    public static native void freeCell(long address);

    public static native byte[] peek(long address, int count);

    public static native void poke(long address, byte[] bytes);

    /** Cells the library has allocated and freed so far. */
    public static native long allocations();

    public static native long frees();

    /** The narrow character of a value object, through the converter. */
    public static native byte narrowChar(Object value);

    /** The wide character of a value object, through the converter and the C locale. */
    public static native char wideChar(Object value);

    public static native void setChar(Object value, char c);

    /**
     * Copies the value objects of {@code from} into new ones in {@code to} through a C buffer: kind 0
     * to 5 are UCHAR, WCHAR, SCHAR, USHORT, UINT and ULONG.
     */
    public static native void copyValues(int kind, Object[] from, Object[] to);
}
