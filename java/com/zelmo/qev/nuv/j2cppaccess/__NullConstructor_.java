package com.zelmo.qev.nuv.j2cppaccess;

/**
 * Marker argument of proxy constructors: a constructor that takes it builds an object that holds no
 * C storage of its own, for the library to point at existing storage.
 */
public final class __NullConstructor_ {
    /** Creates a marker. */
    public __NullConstructor_() {
    }
}
