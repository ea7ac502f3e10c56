package qevbench;

import com.zelmo.qev.nuv.j2cppaccess.__J2CPP_;

/**
 * The bare counterpart of a wrapper for the creation and release benchmarks: it carries the same
 * fields ({@code handle}, {@code delete_c_object}, inherited from {@link __J2CPP_}) and the same Java
 * shape as the package's wrappers (a synchronized, once-only close and a finalizer), so that timing
 * it beside a wrapper compares only the natives.
 */
final class BenchCell extends __J2CPP_ implements AutoCloseable {
    private boolean closed;

    /**
     * A cell-less object; a creation native of {@link BareNatives} gives it a cell.
     *
     * @param owns whether the release frees the cell
     */
    BenchCell(boolean owns) {
        delete_c_object = owns;
    }

    /**
     * @return the C address of the cell, as {@link com.zelmo.qev.nuv.j2cppaccess.CellWrapper#address()}
     *     gives a wrapper's
     */
    long address() {
        return handle;
    }

    /** Releases the cell through the bare release protocol, once. */
    @Override
    public synchronized void close() {
        if (!closed) {
            closed = true;
            BareNatives.release(this);
            // The Java side ends ownership, so the finalizer's release frees nothing a second time.
            delete_c_object = false;
        }
    }

    @Override
    @SuppressWarnings("deprecation")
    protected void finalize() throws Throwable {
        try {
            BareNatives.finalizeCell(this);
        } finally {
            super.finalize();
        }
    }
}
