package com.zelmo.qev.nuv.j2cppaccess;

/** Subclasses of the value classes, for arrays whose elements are of several classes. */
public final class ValueSubclasses {
    private ValueSubclasses() {
    }

    /** Inherits {@code value} from USHORT. */
    public static class PlainUshort extends USHORT {
        public PlainUshort(int v) {
            super(v);
        }
    }

    /** Declares its own {@code value}, hiding USHORT's, which holds -1 (65535 as an unsigned short). */
    public static class ShadowingUshort extends USHORT {
        public int value;

        public ShadowingUshort(int v) {
            super(-1);
            value = v;
        }
    }

    /** Inherits {@code value} from WCHAR. */
    public static class PlainWchar extends WCHAR {
        public PlainWchar(char v) {
            super(v);
        }
    }

    /** Has a {@code value} of the wrong type only: no getter can read it. */
    public static class NoCharValue {
        public long value;

        public NoCharValue() {
        }
    }
}
