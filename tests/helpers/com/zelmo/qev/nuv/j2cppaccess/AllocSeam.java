package com.zelmo.qev.nuv.j2cppaccess;

/** The allocation seam of the library's testing build: failure injection and counts. */
public final class AllocSeam {
    static {
        NativeLibrary.load();
    }

    private AllocSeam() {
    }

    /** The next {@code count} cell allocations fail. */
    public static native void failNextAllocations(int count);

    /** Cells allocated so far. */
    public static native long allocations();

    /** Cells freed so far. */
    public static native long frees();
}
