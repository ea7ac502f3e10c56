package com.zelmo.qev.nuv.j2cppaccess;

/** Test-only natives that call the proxy and registry exports from C++ on given addresses. */
public final class StressNatives {
    static {
        NativeLibrary.load();
        System.loadLibrary("qevtjs20stress");
    }

    private StressNatives() {
    }

    /** Get-or-create at the address: 1 the registered object, 0 a proxy, -1 failed. */
    public static native int lookup(long address, String className);

    /** Enters a pair of its own at the address and removes it again: 1 entered, 0 refused. */
    public static native int enterAndRemove(long address, Object marker);

    /** Whether the registry has an entry for the address. */
    public static native boolean isEntered(long address);
}
