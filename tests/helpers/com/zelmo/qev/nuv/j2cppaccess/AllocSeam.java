package com.zelmo.qev.nuv.j2cppaccess;

/**
 * The seams of the library's testing build: failing cell allocations, failing registry lock
 * attempts, and the counts of cells allocated and freed.
 */
public final class AllocSeam {
    static {
        NativeLibrary.load();
    }

    private AllocSeam() {
    }

    /** The next {@code count} cell allocations fail. */
    public static native void failNextAllocations(int count);

    /**
     * The calling thread's next {@code count} attempts to take the object registry lock fail, as if
     * the platform's wait had failed; 0 cancels the failures still pending. Other threads' attempts
     * (a finalizer's, say) are not affected.
     *
     * @param count how many attempts fail, from the next one on
     */
    public static native void failNextLocks(int count);

    /** Cells allocated so far. */
    public static native long allocations();

    /** Cells freed so far. */
    public static native long frees();
}
