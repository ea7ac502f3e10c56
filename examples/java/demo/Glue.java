package demo;

import com.zelmo.qev.nuv.j2cppaccess.PCHAR;
import com.zelmo.qev.nuv.j2cppaccess.PINT;
import com.zelmo.qev.nuv.j2cppaccess.PULONG;
import com.zelmo.qev.nuv.j2cppaccess.PWCHAR;
import com.zelmo.qev.nuv.j2cppaccess.RWCHAR;

/** Generated-style bindings of the example library's free functions. */
final class Glue {
    static {
        System.loadLibrary("sensorglue");
    }

    private Glue() {
    }

    /** {@code void Bump(int*)} on the wrapper's cell. */
    static native void bump(PINT value);

    /** {@code size_t Shout(char*)}: upper-cases the C string in place. */
    static native int shout(PCHAR text);

    /** {@code void AddToTotal(unsigned long*, unsigned long)}. */
    static native void addToTotal(PULONG total, long amount);

    /** The first 16-bit unit of the wide C string. */
    static native char firstUnit(PWCHAR text);

    /** Advances the wide character in the cell by one. */
    static native void nextChar(RWCHAR c);

    /** The Java object for a C address: the registered one, or a new proxy of {@code className}. */
    static native Object objectAt(long address, String className);
}
