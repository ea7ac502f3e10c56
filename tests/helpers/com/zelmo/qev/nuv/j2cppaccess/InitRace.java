package com.zelmo.qev.nuv.j2cppaccess;

/**
 * Proxy classes whose static initialisers pause and then create and release a wrapper, for the C++
 * test of class initialisation meeting the registry lock. Each class initialises once per JVM, so
 * each scenario has its own.
 */
public final class InitRace {
    private InitRace() {
    }

    /** How many of the slow initialisers have started. Kept here: this class is initialised already. */
    public static volatile int started;

    /** Milliseconds each initialiser waits before it creates its wrapper. */
    public static final long PAUSE_MILLIS = 500;

    static void slowInitialisation() {
        started++;
        try {
            Thread.sleep(PAUSE_MILLIS);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
        new PINT(1).close();  // needs the registry lock
    }

    /** Met by get-or-create from a Java thread. */
    public static class ForJavaThread extends __J2CPP_ {
        static {
            slowInitialisation();
        }

        public ForJavaThread(__NullConstructor_ marker) {
        }
    }

    /** Met by get-or-create from a native thread attached to the JVM. */
    public static class ForNativeThread extends __J2CPP_ {
        static {
            slowInitialisation();
        }

        public ForNativeThread(__NullConstructor_ marker) {
        }
    }

    /** Calls QEVDJGetorCreateJavaObject; registered by the C++ test. */
    public static native Object getOrCreate(String className, long address);

    /** The outcome of {@link #startGetOrCreate}: the object, or what was thrown. */
    public static final class Outcome {
        public volatile Object result;
        public volatile Throwable thrown;
    }

    /** Runs {@link #getOrCreate} on a new daemon Java thread. */
    public static Thread startGetOrCreate(String className, long address, Outcome outcome) {
        Thread thread = new Thread(() -> {
            try {
                outcome.result = getOrCreate(className, address);
            } catch (Throwable t) {
                outcome.thrown = t;
            }
        }, "get-or-create");
        thread.setDaemon(true);
        thread.start();
        return thread;
    }
}
