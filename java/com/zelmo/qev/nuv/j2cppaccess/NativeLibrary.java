package com.zelmo.qev.nuv.j2cppaccess;

import java.io.File;
import java.net.URISyntaxException;
import java.net.URL;
import java.security.CodeSource;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

/**
 * Loads the native library {@code libqevtjs20.so}, once per class loader of this package. Every class
 * of the package that has natives calls {@link #load()} from its static initialiser, so Java code
 * that uses only the wrapper classes never calls it itself.
 *
 * <p>Where the library comes from, in this order:
 * <ol>
 * <li>When the system property {@value #LIBRARY_PROPERTY} is set, the file it names, and nothing
 * else.</li>
 * <li>Otherwise {@code System.loadLibrary("qevtjs20")}, which searches the directories of
 * {@code java.library.path}.</li>
 * <li>When that finds nothing, {@code /usr/lib/<multiarch triplet>/jni/libqevtjs20.so} for the
 * architecture of the running Java virtual machine (for example {@code x86_64-linux-gnu}): the
 * directory into which the package {@code libqevtjs20-jni} installs the library, which a Java
 * virtual machine not built by Debian does not search by default.</li>
 * </ol>
 *
 * <p>Load order with glue libraries: a JNI glue library that links against {@code libqevtjs20.so}
 * names it as a dependency, and the dynamic linker, not {@code java.library.path}, resolves that
 * dependency when the glue is loaded. When the glue's directory is not on the linker's search path
 * (a build tree, a private prefix, a glue linked without a run path), call {@link #load()} in the
 * glue class's static initialiser before {@code System.loadLibrary} of the glue: the dynamic linker
 * then uses the library already in the process, and the process holds one library and one registry.
 *
 * <p>The jar has the address width of its target: {@code handle} is a {@code long} in the jar of the
 * 64-bit targets ({@code /usr/share/java/qevtjs20.jar}, package {@code libqevtjs20-java}) and an
 * {@code int} in the jar of a 32-bit one ({@code /usr/lib/<multiarch triplet>/qevtjs20/qevtjs20.jar},
 * shipped with that architecture's {@code libqevtjs20-jni}). A Java virtual machine loads only a
 * library of its own width, so before loading anything {@link #load()} compares the jar's width with
 * the virtual machine's ({@code sun.arch.data.model}) and, when they differ, throws
 * {@link UnsatisfiedLinkError} naming the jar this virtual machine needs.
 *
 * <p>On JDK 24 and later, loading a native library is a restricted operation that prints a warning
 * unless native access is enabled for the caller: run with
 * {@code --enable-native-access=com.zelmo.qev.nuv.j2cppaccess} when the jar is on the module path,
 * or {@code --enable-native-access=ALL-UNNAMED} when it is on the class path.
 */
public final class NativeLibrary {
    /**
     * System property that names the library file to load (an absolute path, as for
     * {@link System#load(String)}) instead of searching for it.
     */
    public static final String LIBRARY_PROPERTY = "com.zelmo.qev.nuv.j2cppaccess.library";

    /** The library's base name, as {@link System#loadLibrary(String)} takes it. */
    static final String NAME = "qevtjs20";

    /** The Debian package that installs the library where the fallback looks. */
    static final String PACKAGE = "libqevtjs20-jni";

    /** Where the package {@code libqevtjs20-java} installs the jar of the 64-bit targets. */
    static final String JAR_64 = "/usr/share/java/qevtjs20.jar";

    /** Set once the library is loaded; guarded by the class lock. */
    private static boolean loaded;

    private NativeLibrary() {
    }

    /**
     * Loads the library on the first successful call; later calls do nothing. A call after a failed
     * one tries again (and fails the same way unless something changed).
     *
     * @throws UnsatisfiedLinkError when the library cannot be loaded: its message names the library,
     *     every place searched, the reason the last attempt gave, and what to do; or, before anything
     *     is loaded, when this jar is of the other address width than this Java virtual machine: its
     *     message names the jar that the virtual machine needs
     */
    public static synchronized void load() {
        if (loaded) {
            return;
        }
        String osArch = System.getProperty("os.arch", "");
        checkAddressWidth(__J2CPP_.ADDRESS_BITS, System.getProperty("sun.arch.data.model"), osArch, jarPath());
        load(System.getProperty(LIBRARY_PROPERTY), System.getProperty("java.library.path", ""), osArch, SYSTEM);
        loaded = true;
    }

    /**
     * Refuses a Java virtual machine whose address width is not this jar's. Such a virtual machine
     * loads only a library of its own width, whose natives would not find {@code handle} with the
     * type they expect. Where the virtual machine does not give its width, nothing is refused here:
     * the library's natives then report the mismatch at the first address field they look for.
     *
     * @param jarBits the width of a C address in this jar, 32 or 64
     * @param dataModel the value of the system property {@code sun.arch.data.model} ("32" or "64"), or
     *     null
     * @param osArch the value of {@code os.arch}
     * @param jar where this jar is, or null when that is not known
     * @throws UnsatisfiedLinkError when the widths differ, naming the jar that the virtual machine
     *     needs and where the packages install it
     */
    static void checkAddressWidth(int jarBits, String dataModel, String osArch, String jar) {
        int jvmBits;
        if ("64".equals(dataModel)) {
            jvmBits = 64;
        } else if ("32".equals(dataModel)) {
            jvmBits = 32;
        } else {
            return;
        }
        if (jvmBits == jarBits) {
            return;
        }
        throw new UnsatisfiedLinkError("qevtjs20: " + (jar == null ? "this jar" : "the jar " + jar)
                + " is the Java side of a " + jarBits + "-bit target (its address field handle is "
                + (jarBits == 64 ? "a long" : "an int") + "), but this Java virtual machine is " + jvmBits
                + "-bit (os.arch " + osArch + "): " + jarNeeded(jvmBits, osArch));
    }

    /**
     * The jar that a Java virtual machine of the given width needs, and where the packages install it.
     *
     * @param jvmBits the virtual machine's address width, 32 or 64
     * @param osArch the value of {@code os.arch}
     * @return the advice, as the end of a sentence
     */
    static String jarNeeded(int jvmBits, String osArch) {
        if (jvmBits == 64) {
            return "a 64-bit Java virtual machine needs the 64-bit jar, " + JAR_64 + " (package libqevtjs20-java)";
        }
        String where = "i386-linux-gnu".equals(triplet(osArch))
                ? "/usr/lib/i386-linux-gnu/qevtjs20/qevtjs20.jar (package " + PACKAGE + ":i386)"
                : "/usr/lib/<multiarch triplet>/qevtjs20/qevtjs20.jar (package " + PACKAGE + " of that architecture)";
        return "a 32-bit Java virtual machine needs the jar of its architecture, " + where;
    }

    /** @return the file (or else the URL) of the jar that holds this class, or null when unknown */
    private static String jarPath() {
        try {
            CodeSource source = NativeLibrary.class.getProtectionDomain().getCodeSource();
            URL url = source == null ? null : source.getLocation();
            if (url == null) {
                return null;
            }
            try {
                return "file".equals(url.getProtocol()) ? new File(url.toURI()).getPath() : url.toString();
            } catch (URISyntaxException | IllegalArgumentException e) {
                return url.toString();
            }
        } catch (SecurityException e) {
            return null;
        }
    }

    /** The two ways of loading a library, and whether a file exists: a seam for the tests. */
    interface Loader {
        /**
         * As {@link System#loadLibrary(String)}.
         *
         * @param name base name
         */
        void loadLibrary(String name);

        /**
         * As {@link System#load(String)}.
         *
         * @param path absolute file name
         */
        void load(String path);

        /**
         * @param path a file name
         * @return whether the file exists
         */
        boolean exists(String path);
    }

    // The loads happen in this class, so the library belongs to the class loader of the package.
    private static final Loader SYSTEM = new Loader() {
        @Override
        public void loadLibrary(String name) {
            System.loadLibrary(name);
        }

        @Override
        public void load(String path) {
            System.load(path);
        }

        @Override
        public boolean exists(String path) {
            return new File(path).isFile();
        }
    };

    /**
     * Loads the library as described for the class.
     *
     * @param explicit the value of {@value #LIBRARY_PROPERTY}, or null
     * @param libraryPath the value of {@code java.library.path}
     * @param osArch the value of {@code os.arch}
     * @param loader what loads
     * @throws UnsatisfiedLinkError when every way failed, with the message the class describes
     */
    static void load(String explicit, String libraryPath, String osArch, Loader loader) {
        if (explicit != null && !explicit.isEmpty()) {
            try {
                loader.load(explicit);
                return;
            } catch (UnsatisfiedLinkError e) {
                throw failure("cannot load the native library " + NAME + " from " + explicit + ", the file that -D"
                        + LIBRARY_PROPERTY + " names: " + e.getMessage()
                        + ". Correct or remove the property (without it the library is searched for in"
                        + " java.library.path and in the directory of the package " + PACKAGE + ").", e);
            }
        }
        UnsatisfiedLinkError first;
        try {
            loader.loadLibrary(NAME);
            return;
        } catch (UnsatisfiedLinkError e) {
            first = e;
        }
        String fallback = fallbackPath(osArch);
        UnsatisfiedLinkError last = first;
        if (fallback != null && loader.exists(fallback)) {
            try {
                loader.load(fallback);
                return;
            } catch (UnsatisfiedLinkError e) {
                last = e;
                e.addSuppressed(first);
            }
        }
        List<String> searched = new ArrayList<>();
        for (String dir : libraryPath.split(File.pathSeparator, -1)) {
            if (!dir.isEmpty()) {
                searched.add(dir);
            }
        }
        StringBuilder m = new StringBuilder();
        m.append("cannot load the native library ").append(NAME).append(" (").append(System.mapLibraryName(NAME))
                .append("). Searched java.library.path ").append(searched.isEmpty() ? "(empty)" : String.join(":", searched));
        if (fallback != null) {
            m.append(" and ").append(fallback).append(loader.exists(fallback) ? "" : " (not there)");
        } else {
            m.append("; no package directory is known for os.arch ").append(osArch);
        }
        m.append(". Last error: ").append(last.getMessage())
                .append(". To fix: install the package ").append(PACKAGE)
                .append(", or run java with -Djava.library.path=<directory of ").append(System.mapLibraryName(NAME))
                .append(">, or name the file with -D").append(LIBRARY_PROPERTY).append("=<path of ")
                .append(System.mapLibraryName(NAME)).append('>');
        throw failure(m.toString(), last);
    }

    private static UnsatisfiedLinkError failure(String message, UnsatisfiedLinkError cause) {
        UnsatisfiedLinkError e = new UnsatisfiedLinkError(message);
        e.initCause(cause);
        return e;
    }

    /**
     * The file that the package {@code libqevtjs20-jni} installs for a Java virtual machine of the
     * given architecture.
     *
     * @param osArch the value of the system property {@code os.arch}
     * @return {@code /usr/lib/<multiarch triplet>/jni/libqevtjs20.so}, or null for an architecture
     *     without a package
     */
    static String fallbackPath(String osArch) {
        String triplet = triplet(osArch);
        return triplet == null ? null : "/usr/lib/" + triplet + "/jni/" + System.mapLibraryName(NAME);
    }

    /**
     * @param osArch the value of the system property {@code os.arch}
     * @return the Debian multiarch triplet of the architecture (for example {@code x86_64-linux-gnu}),
     *     or null for an architecture without packages
     */
    static String triplet(String osArch) {
        switch (osArch.toLowerCase(Locale.ROOT)) {
            case "amd64":
            case "x86_64":
                return "x86_64-linux-gnu";
            case "x86":
            case "i386":
            case "i486":
            case "i586":
            case "i686":
                return "i386-linux-gnu";
            case "aarch64":
            case "arm64":
                return "aarch64-linux-gnu";
            default:
                return null;
        }
    }
}
