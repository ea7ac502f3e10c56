package com.zelmo.qev.nuv.j2cppaccess;

/** A zero-terminated C byte string in C heap storage, seen by C++ code through its address. */
public class PUCHAR extends CellWrapper {
    /** Length in bytes of the C string when this object was made as a proxy. */
    protected int stringSize;

    /**
     * A proxy for an existing C string; it never owns the storage.
     *
     * @param marker proxy marker
     */
    public PUCHAR(__NullConstructor_ marker) {
        super(marker);
    }

    /** @return the length of the string when this proxy was made (proxies only) */
    public int stringSize() {
        return stringSize;
    }

    @Override
    protected native void finalizer();
}
