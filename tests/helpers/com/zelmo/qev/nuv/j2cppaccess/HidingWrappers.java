package com.zelmo.qev.nuv.j2cppaccess;

/** Wrapper subclasses that declare their own field of a name every wrapper inherits. */
public final class HidingWrappers {
    private HidingWrappers() {
    }

    /**
     * Declares its own {@code delete_c_object}, hiding CellWrapper's: the natives, which look the field
     * up in the object's class, read and write this one.
     */
    public static class OwnsHidingPchar extends PCHAR {
        public boolean delete_c_object;

        public OwnsHidingPchar(int size) {
            super(size);
        }
    }
}
