package com.zelmo.qev.nuv.j2cppaccess;

/** Proxy classes for the C++ tests of proxy creation. */
public final class TestProxies {
    private TestProxies() {
    }

    /** A plain proxy class. */
    public static class Plain extends __J2CPP_ {
        public static int constructed;
        public Plain(__NullConstructor_ marker) {
            constructed++;
        }
    }

    /** Has no marker constructor. */
    public static class NoMarkerConstructor extends __J2CPP_ {
        public NoMarkerConstructor() {
        }
    }

    /** Its constructor throws. */
    public static class Throwing extends __J2CPP_ {
        public Throwing(__NullConstructor_ marker) {
            throw new IllegalStateException("constructor refuses");
        }
    }

    /** Its static initialiser throws: the class can never be initialised. */
    public static class FailingInitialiser extends __J2CPP_ {
        static final int REFUSED = refuse();

        public FailingInitialiser(__NullConstructor_ marker) {
        }

        private static int refuse() {
            throw new IllegalStateException("static initialiser refuses");
        }
    }

    /** Has the marker constructor but no handle field of the address type. */
    public static class NoHandle {
        public NoHandle(__NullConstructor_ marker) {
        }
    }

    /**
     * Its constructor creates and releases an owned wrapper on the same thread: both natives take
     * the registry lock that get-or-create holds.
     */
    public static class Reentrant extends __J2CPP_ {
        public static long innerAddress;
        public Reentrant(__NullConstructor_ marker) {
            PINT inner = new PINT(42);
            innerAddress = inner.address();
            inner.close();
        }
    }

    /** Its constructor calls a native hook that the C++ test registers. */
    public static class Hooked extends __J2CPP_ {
        public Hooked(__NullConstructor_ marker) {
            hook();
        }
        public static native void hook();
    }
}
