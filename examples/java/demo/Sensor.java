package demo;

import com.zelmo.qev.nuv.j2cppaccess.UINT;
import com.zelmo.qev.nuv.j2cppaccess.WCHAR;
import com.zelmo.qev.nuv.j2cppaccess.__J2CPP_;
import com.zelmo.qev.nuv.j2cppaccess.__NullConstructor_;

/** Proxy for the C++ class example::Sensor; C++ owns the object, {@link #destroy()} deletes it. */
public final class Sensor extends __J2CPP_ implements AutoCloseable {
    static {
        System.loadLibrary("sensorglue");
    }

    /** Proxy constructor, called by the library when C++ hands a Sensor to Java. */
    public Sensor(__NullConstructor_ marker) {
    }

    /**
     * The C++ object's address, as C++ prints it. The 32-bit jar's handle is an int, which Java
     * would widen with its sign; on 64-bit targets user-space addresses are never negative.
     */
    long address() {
        long h = handle;
        return h < 0 ? h + (1L << 32) : h;
    }

    static native Sensor create(int id, double scale, String name);

    native void destroy();

    native int id();

    native double scale();

    native String name();

    native double total();

    native void setReadings(UINT[] values);

    native UINT[] readings();

    native void setLabel(WCHAR[] chars);

    native WCHAR[] label();

    @Override
    public void close() {
        destroy();
    }
}
