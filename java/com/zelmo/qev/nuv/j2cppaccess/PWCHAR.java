package com.zelmo.qev.nuv.j2cppaccess;

/** A zero-terminated string of 16-bit C wide characters in C heap storage. */
public class PWCHAR extends CellWrapper {
    /** Length in 16-bit units of the C string when this object was made as a proxy. */
    protected int stringSize;

    /**
     * A proxy for an existing wide C string; it never owns the storage.
     *
     * @param marker proxy marker
     */
    public PWCHAR(__NullConstructor_ marker) {
        super(marker);
    }

    /** @return the length of the string when this proxy was made (proxies only) */
    public int stringSize() {
        return stringSize;
    }

    @Override
    protected native void finalizer();
}
