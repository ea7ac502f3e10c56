package com.zelmo.qev.nuv.j2cppaccess;

/**
 * Test-only natives that place a C string at the end of readable memory: its terminator is the last
 * byte of a page followed by one that cannot be read, so a read past the terminator faults.
 */
public final class PageEdgeNatives {
    static {
        NativeLibrary.load();
        System.loadLibrary("qevtjs20stress");
    }

    private PageEdgeNatives() {
    }

    /** {@return the address of a copy of text whose terminator ends a page; 0 when it cannot be placed} */
    public static native long placeAtPageEnd(byte[] text);

    /** Unmaps the pages of a string that {@link #placeAtPageEnd} placed. */
    public static native void unmap(long address);

    /**
     * {@return the proxy that generated code gets for the address (get-or-create)}
     *
     * @param className the class in slash form, e.g. {@code com/zelmo/qev/nuv/j2cppaccess/PCHAR}
     */
    public static native Object proxy(String className, long address);
}
