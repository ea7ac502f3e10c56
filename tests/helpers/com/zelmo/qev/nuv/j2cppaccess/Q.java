package com.zelmo.qev.nuv.j2cppaccess;

/**
 * A wrapper subclass whose binary name has as many characters as the package's CellWrapper's
 * ("com.zelmo.qev.nuv.j2cppaccess.CellWrapper", 41) but not as many bytes: nine CJK characters of
 * three bytes each in modified UTF-8.
 */
public final class Q {
    private Q() {
    }

    /** A PINT proxy class named com.zelmo.qev.nuv.j2cppaccess.Q$ followed by nine U+4E2D. */
    public static class \u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d extends PINT {
        public \u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d(__NullConstructor_ marker) {
            super(marker);
        }
    }
}
