/**
 * The Java side of the native library {@code libqevtjs20.so}: Java objects that stand for C storage,
 * shared with C++ code through JNI glue. See the package {@link com.zelmo.qev.nuv.j2cppaccess}.
 */
module com.zelmo.qev.nuv.j2cppaccess {
    exports com.zelmo.qev.nuv.j2cppaccess;
}
