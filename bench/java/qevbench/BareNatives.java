package qevbench;

/**
 * Bench-only natives (libqevbench_bare, registered when it loads): each makes the JNI call sequence
 * that the matching native of the library must make, and nothing more. The getters and setters work
 * on the library's own wrapper objects, reading their {@code handle} field; the creation natives work
 * on {@link BenchCell} objects, which carry the same fields.
 */
final class BareNatives {
    static {
        System.loadLibrary("qevbench_bare");
    }

    private BareNatives() {
    }

    /** Does nothing: the floor of any call from Java into native code. */
    static native void empty(Object any);

    static native int intValue(Object pint);

    static native void setIntValue(Object pint, int value);

    static native double doubleValue(Object pdouble);

    static native void setDoubleValue(Object pdouble, double value);

    /** Creation protocol with a C int cell holding {@code value}. */
    static native void createInt(Object cell, int value);

    /** Release protocol: registry entry, global reference, and the cell when owned. */
    static native void release(Object cell);

    /**
     * Release protocol as a finalizer runs it after {@link BenchCell#close()}: the entry goes only
     * when it names this very object, since its address may belong to a newer cell by now.
     */
    static native void finalizeCell(Object cell);

    /** Creation protocol with a byte buffer holding the modified UTF-8 form of {@code text}. */
    static native void createByteString(Object cell, String text);

    static native String byteStringToString(Object pchar);

    static native void byteStringSet(Object pchar, String text);

    /** Creation protocol with a buffer of 16-bit units decoded from {@code text} by the C locale. */
    static native void createWideString(Object cell, String text);

    static native String wideStringToString(Object pwchar);

    static native void wideStringSet(Object pwchar, String text);

    static native char narrowCharValue(Object rchar);

    static native void setNarrowCharValue(Object rchar, char value);

    static native char wideCharValue(Object rwchar);

    static native void setWideCharValue(Object rwchar, char value);
}
