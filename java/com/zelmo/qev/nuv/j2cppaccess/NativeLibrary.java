package com.zelmo.qev.nuv.j2cppaccess;

/** The one place that loads the native library {@code qevtjs20}. */
final class NativeLibrary {
    static {
        System.loadLibrary("qevtjs20");
    }

    private NativeLibrary() {
    }

    /** Loads the library on first use; later calls do nothing. */
    static void load() {
        // Class initialisation of NativeLibrary does the work, once, under the JVM's class-init lock.
    }
}
