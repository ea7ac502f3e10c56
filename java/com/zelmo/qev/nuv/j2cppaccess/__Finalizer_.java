package com.zelmo.qev.nuv.j2cppaccess;

/** Support class for generated finalization code; holds the floating-point fix. */
public final class __Finalizer_ {
    static {
        NativeLibrary.load();
    }

    private __Finalizer_() {
    }

    /**
     * Masks the floating-point underflow exception of the calling thread. On i386 and x86_64 this
     * sets the underflow mask of the x87 control word; on aarch64 it clears the underflow trap
     * enable (UFE, bit 11) of the FPCR. Nothing else changes.
     *
     * @return the control state in effect before the call, on every target a 16-bit word in the
     *         layout of the x87 control word, zero-extended: bits 0 to 5 are the exception masks (a
     *         set bit masks; underflow is {@code 0x10}), bits 10 and 11 the rounding. On aarch64 the
     *         word is made from the FPCR: a mask set for each clear trap enable, the rounding from
     *         its rounding mode, bit 6 and bits 8 and 9 set; a thread in the default state gives
     *         {@code 0x037F} there, as on x86_64
     */
    public static native int fixFloat();
}
