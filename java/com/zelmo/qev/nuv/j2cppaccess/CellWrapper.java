package com.zelmo.qev.nuv.j2cppaccess;

/**
 * Common base of the pointer and reference wrappers: an object whose cell (C heap storage) the
 * library allocates on creation and releases on {@link #close()} or finalization.
 *
 * <p>An owning wrapper ({@code delete_c_object} true) frees its cell when released; a non-owning one
 * leaves the cell to C++ code. A proxy, made with the {@link __NullConstructor_} constructor, stands
 * for storage it never owns.
 *
 * <p>Once released, a wrapper stands for no cell: its {@code handle} is 0, so the numeric and
 * character accessors read 0 and store nothing instead of touching freed memory, and a second
 * release does nothing.
 */
public abstract class CellWrapper extends __J2CPP_ implements AutoCloseable {
    private boolean closed;

    /**
     * A proxy for existing C storage; the library sets {@code handle}.
     *
     * @param marker proxy marker
     */
    protected CellWrapper(__NullConstructor_ marker) {
    }

    /**
     * A wrapper that allocates a cell; ownership is set before the creation native runs.
     *
     * @param owns whether this wrapper frees its cell when released
     */
    protected CellWrapper(boolean owns) {
        delete_c_object = owns;
    }

    /** @return whether this wrapper will free its cell when released */
    public boolean ownsCell() {
        return delete_c_object;
    }

    /** @return the C address of the cell, as C++ code sees it; 0 when there is none */
    public long address() {
        return handle;
    }

    /**
     * Releases the wrapper through {@link #deletep()}, once: later calls do nothing. An owned cell is
     * freed; the registry entry and the global reference that kept this wrapper alive are gone.
     */
    @Override
    public synchronized void close() {
        if (!closed) {
            closed = true;
            deletep();
        }
    }

    /**
     * Releases the cell: removes this wrapper's registry entry, frees the cell when this wrapper owns
     * it, and then forgets the address ({@code handle} becomes 0), so nothing reaches freed memory
     * through this wrapper afterwards.
     */
    @Override
    public void deletep() {
        super.deletep();
        handle = 0;
    }

    /** Runs the release native of the concrete class. */
    protected abstract void finalizer();

    @Override
    @SuppressWarnings("deprecation")
    protected void finalize() throws Throwable {
        try {
            finalizer();
        } finally {
            super.finalize();
        }
    }
}
