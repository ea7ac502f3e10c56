package com.zelmo.qev.nuv.j2cppaccess;

/** Objects with the fields that the field accessors read and write, for the C++ tests. */
public final class FieldBoxes {
    private FieldBoxes() {
    }

    /** Every kind of {@code value} field cannot share one class, so one holder per kind. */
    public static class IntBox extends __J2CPP_ {
        public int value;
        public IntBox() {
        }
        public IntBox(int v) {
            value = v;
        }
    }

    /** Finds {@code value} through inheritance. */
    public static class SubIntBox extends IntBox {
        public SubIntBox() {
        }
    }

    public static class ShortBox {
        public short value;
        public ShortBox() {
        }
    }

    public static class LongBox {
        public long value;
        public LongBox() {
        }
    }

    public static class FloatBox {
        public float value;
        public FloatBox() {
        }
    }

    public static class DoubleBox {
        public double value;
        public DoubleBox() {
        }
    }

    public static class ByteBox {
        public byte value;
        public ByteBox() {
        }
    }

    public static class CharBox {
        public char value;
        public CharBox() {
        }
    }

    /** Has none of the fields. */
    public static class Empty {
        public Empty() {
        }
    }

    /** Declares handle, opaque and value with types no accessor looks for. */
    public static class WrongTypes {
        public String handle;
        public String opaque;
        public String value;
        public WrongTypes() {
        }
    }
}
