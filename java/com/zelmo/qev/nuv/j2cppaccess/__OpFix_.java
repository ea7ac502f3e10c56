package com.zelmo.qev.nuv.j2cppaccess;

/** Support class for generated operator code; holds the floating-point fix. */
public final class __OpFix_ {
    static {
        NativeLibrary.load();
    }

    private __OpFix_() {
    }

    /**
     * Masks the floating-point underflow exception of the calling thread.
     *
     * @return the control word in effect before the call
     */
    public static native int fixFloat();
}
