package com.zelmo.qev.nuv.j2cppaccess;

/**
 * Common base of the pointer and reference wrappers: an object whose cell (C heap storage) the
 * library allocates on creation and releases on {@link #close()} or finalization.
 *
 * <p>An owning wrapper ({@code delete_c_object} true) frees its cell when released; a non-owning one
 * leaves the cell to C++ code. A proxy, made with the {@link __NullConstructor_} constructor, stands
 * for storage it never owns.
 *
 * <p>A wrapper is released exactly once, whichever of {@link #close()}, {@link #deletep()} and the
 * finalizer comes first and from whatever threads they are called; later calls do nothing. Once
 * released, a wrapper stands for no cell: its {@code handle} is 0, and every accessor of every
 * family throws {@link IllegalStateException} naming the wrapper's class. A live wrapper whose
 * {@code handle} is 0 (a proxy for a null address) is different: it reads 0 (or "") and stores
 * nothing.
 *
 * <p>Until it is released, a wrapper is held by the library's registry (C++ code finds it by its
 * address), so a wrapper that is never released is never collected and its cell never freed.
 * {@link LiveWrappers} lists such wrappers with their creation sites when the leak diagnostic is on.
 *
 * <p>Threads: a wrapper is not safe for concurrent use. Use it from one thread at a time, and release
 * it only when no other thread is reading or writing it: an accessor that runs on one thread while
 * another thread releases the wrapper may touch freed memory. Only the release itself is guarded
 * against concurrent calls.
 */
public abstract class CellWrapper extends __J2CPP_ implements AutoCloseable {
    /**
     * Set once, under this object's lock, when the release has completed. Read without the lock only
     * by the thread that uses the wrapper (the thread rule above); the releases read it under the lock.
     */
    private boolean released;

    /**
     * This wrapper's record in the live-wrapper list while {@link LiveWrappers} tracks; null when it
     * does not, for a proxy, and once the wrapper is released.
     *
     * <p>Each constructor that runs a creation native ends with
     * {@code if (LiveWrappers.TRACKING) { liveRecord.created = true; }}, written out in place and
     * nothing else after the native (the byte strings first store their handle in a field of their
     * own, a store that cannot throw): no method is called between a creation native that returned
     * and the end of the constructor, so nothing can throw there (not even a {@link StackOverflowError}
     * at a call) and leave a cell entered for a wrapper that nobody can reach. Everything that can fail is
     * done before the native, in the constructor below. The one exception, {@link PWCHAR#PWCHAR(char[],
     * boolean)}, copies its units after the native and, when the copy fails, releases the cell through
     * the release native called from the constructor's own frame before it rethrows.
     */
    LiveWrappers.Record liveRecord;

    /**
     * A proxy for existing C storage; the library sets {@code handle}.
     *
     * @param marker proxy marker
     */
    protected CellWrapper(__NullConstructor_ marker) {
    }

    /**
     * A wrapper that allocates a cell; ownership is set before the creation native runs. With the
     * leak diagnostic on, the creation site is recorded here too, before the subclass's creation
     * native runs: when the walk of the stack fails, no cell exists yet. With it off this tests one
     * constant.
     *
     * @param owns whether this wrapper frees its cell when released
     */
    protected CellWrapper(boolean owns) {
        delete_c_object = owns;
        if (LiveWrappers.TRACKING) {
            liveRecord = LiveWrappers.enter(this);
        }
    }

    /** {@return whether this wrapper will free its cell when released} */
    public boolean ownsCell() {
        return delete_c_object;
    }

    /**
     * {@return the C address of the cell, as C++ code sees it: never negative, at most 4294967295 on a
     * 32-bit target; 0 when there is none}
     */
    public long address() {
        return unsignedHandle();
    }

    /** {@return whether this wrapper has been released} */
    protected final boolean isReleased() {
        return released;
    }

    /**
     * Throws when this wrapper has been released. The accessors call it first; the natives of the
     * numeric and character wrappers call it when they find no cell.
     *
     * @throws IllegalStateException naming this wrapper's class when it has been released
     */
    protected final void requireLive() {
        if (released) {
            String name = getClass().getSimpleName();
            throw new IllegalStateException((name.isEmpty() ? getClass().getName() : name) + " has been released");
        }
    }

    /**
     * Releases the wrapper through {@link #deletep()}: an owned cell is freed; the registry entry and
     * the global reference that kept this wrapper alive are gone. Later calls do nothing.
     *
     * @throws InternalError when the library cannot take its registry lock; nothing is released then
     *     and the call may be repeated
     */
    @Override
    public void close() {
        deletep();
    }

    /**
     * Releases the cell, once: removes this wrapper's registry entry, frees the cell when this
     * wrapper owns it, and then forgets the address ({@code handle} becomes 0), so nothing reaches
     * freed memory through this wrapper afterwards. Later calls, and the finalizer, do nothing.
     *
     * @throws InternalError when the library cannot take its registry lock; nothing is released then
     *     and the call may be repeated
     */
    @Override
    public synchronized void deletep() {
        if (released) {
            return;
        }
        super.deletep();
        handle = 0;
        released = true;
        untrack();
    }

    // Called once, by the release that completed, under this object's lock.
    private void untrack() {
        if (LiveWrappers.TRACKING) {
            LiveWrappers.released(liveRecord);
            liveRecord = null;
        }
    }

    /**
     * Runs the release native of the concrete class.
     *
     * @hidden
     */
    protected abstract void finalizer();

    /**
     * Releases the wrapper when the virtual machine finalizes it unreleased: the release of last
     * resort, for a wrapper whose registry entry C++ code has removed and that nobody closed. Does
     * nothing for a wrapper that was released before.
     *
     * @throws Throwable when {@link Object#finalize()} throws
     */
    @Override
    @SuppressWarnings("deprecation")
    protected void finalize() throws Throwable {
        try {
            synchronized (this) {
                if (!released) {
                    finalizer();
                    handle = 0;
                    released = true;
                    untrack();
                }
            }
        } finally {
            super.finalize();
        }
    }
}
