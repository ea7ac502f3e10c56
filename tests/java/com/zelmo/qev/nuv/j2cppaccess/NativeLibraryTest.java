package com.zelmo.qev.nuv.j2cppaccess;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.Set;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * The order in which the loader tries its sources, and what its error says, against a loader that
 * records calls and fails where told. The real loads (an explicit file, a missing library, a glue
 * library loaded after the package's) run in child JVMs under CTest (tests/load_check.cmake).
 */
class NativeLibraryTest {
    private static final String X86_64 = "/usr/lib/x86_64-linux-gnu/jni/libqevtjs20.so";

    /** Records every call; loads fail for the names and paths in {@code failing}. */
    private static final class FakeLoader implements NativeLibrary.Loader {
        final List<String> calls = new ArrayList<>();
        final Set<String> failing;
        final Set<String> files;

        FakeLoader(Set<String> failing, Set<String> files) {
            this.failing = failing;
            this.files = files;
        }

        @Override
        public void loadLibrary(String name) {
            calls.add("loadLibrary " + name);
            if (failing.contains(name)) {
                throw new UnsatisfiedLinkError("no " + name + " in java.library.path: /a:/b");
            }
        }

        @Override
        public void load(String path) {
            calls.add("load " + path);
            if (failing.contains(path)) {
                throw new UnsatisfiedLinkError(path + ": wrong ELF class");
            }
        }

        @Override
        public boolean exists(String path) {
            return files.contains(path);
        }
    }

    @ParameterizedTest
    @CsvSource({
        "amd64,   /usr/lib/x86_64-linux-gnu/jni/libqevtjs20.so",
        "x86_64,  /usr/lib/x86_64-linux-gnu/jni/libqevtjs20.so",
        "x86,     /usr/lib/i386-linux-gnu/jni/libqevtjs20.so",
        "i386,    /usr/lib/i386-linux-gnu/jni/libqevtjs20.so",
        "i686,    /usr/lib/i386-linux-gnu/jni/libqevtjs20.so",
        "aarch64, /usr/lib/aarch64-linux-gnu/jni/libqevtjs20.so",
        "ppc64le, ",
        "'',      ",
    })
    void fallbackFollowsTheArchitectureOfTheJvm(String arch, String expected) {
        assertEquals(expected, NativeLibrary.fallbackPath(arch));
    }

    /**
     * (jar's width, sun.arch.data.model, os.arch) -> the end of the error, or nothing refused: the same
     * width, or a virtual machine that does not give its width. The jar that a 32-bit virtual machine
     * needs is named for i386, the one 32-bit architecture with packages.
     */
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "64 | 64     | amd64   | ",
        "32 | 32     | i386    | ",
        "64 |        | amd64   | ",
        "32 | unknown| amd64   | ",
        "32 | 64     | amd64   | a 64-bit Java virtual machine needs the 64-bit jar, /usr/share/java/qevtjs20.jar (package libqevtjs20-java)",
        "32 | 64     | aarch64 | a 64-bit Java virtual machine needs the 64-bit jar, /usr/share/java/qevtjs20.jar (package libqevtjs20-java)",
        "64 | 32     | i386    | a 32-bit Java virtual machine needs the jar of its architecture, /usr/lib/i386-linux-gnu/qevtjs20/qevtjs20.jar (package libqevtjs20-jni:i386)",
        "64 | 32     | arm     | a 32-bit Java virtual machine needs the jar of its architecture, /usr/lib/<multiarch triplet>/qevtjs20/qevtjs20.jar (package libqevtjs20-jni of that architecture)",
    })
    void aJarOfTheOtherWidthNamesTheJarThisMachineNeeds(int jarBits, String dataModel, String osArch, String needed) {
        if (needed == null) {
            NativeLibrary.checkAddressWidth(jarBits, dataModel, osArch, "/x/q.jar");
            return;
        }
        UnsatisfiedLinkError e = assertThrows(UnsatisfiedLinkError.class,
                () -> NativeLibrary.checkAddressWidth(jarBits, dataModel, osArch, "/x/q.jar"));
        assertEquals("qevtjs20: the jar /x/q.jar is the Java side of a " + jarBits + "-bit target (its address field handle"
                + " is " + (jarBits == 64 ? "a long" : "an int") + "), but this Java virtual machine is " + dataModel
                + "-bit (os.arch " + osArch + "): " + needed, e.getMessage());
    }

    /** (explicit file, failing, existing files) -> the calls made, and whether the load succeeds. */
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        // The base name is found: nothing else is tried.
        "''          | ''                    | ''      | loadLibrary qevtjs20                                | true",
        // Not found: the package's directory for this JVM's architecture, if the file is there.
        "''          | qevtjs20              | FALLBACK | loadLibrary qevtjs20,load FALLBACK                  | true",
        "''          | qevtjs20              | ''      | loadLibrary qevtjs20                                | false",
        "''          | qevtjs20,FALLBACK     | FALLBACK | loadLibrary qevtjs20,load FALLBACK                  | false",
        // An explicit file is the only thing tried, whether it loads or not.
        "/opt/q/l.so | ''                    | ''      | load /opt/q/l.so                                    | true",
        "/opt/q/l.so | /opt/q/l.so           | FALLBACK | load /opt/q/l.so                                    | false",
    })
    void triesItsSourcesInOrder(String explicit, String failing, String files, String calls, boolean loads) {
        FakeLoader loader = new FakeLoader(set(failing), set(files));
        if (loads) {
            NativeLibrary.load(explicit, "/a:/b", "amd64", loader);
        } else {
            assertThrows(UnsatisfiedLinkError.class, () -> NativeLibrary.load(explicit, "/a:/b", "amd64", loader));
        }
        assertEquals(List.of(calls.replace("FALLBACK", X86_64).split(",")), loader.calls);
    }

    @Test
    void notFoundNamesTheLibraryThePlacesSearchedAndTheFixes() {
        FakeLoader loader = new FakeLoader(Set.of("qevtjs20"), Set.of());
        UnsatisfiedLinkError e = assertThrows(UnsatisfiedLinkError.class,
                () -> NativeLibrary.load(null, "/opt/one::/opt/two", "amd64", loader));
        String m = e.getMessage();
        for (String part : new String[] {
            "libqevtjs20.so", "java.library.path /opt/one:/opt/two", X86_64 + " (not there)",
            "no qevtjs20 in java.library.path", "install the package libqevtjs20-jni",
            "-Djava.library.path=<directory of libqevtjs20.so>",
            "-Dcom.zelmo.qev.nuv.j2cppaccess.library=<path of libqevtjs20.so>"}) {
            assertTrue(m.contains(part), () -> "missing \"" + part + "\" in: " + m);
        }
        assertTrue(e.getCause() instanceof UnsatisfiedLinkError, "the original error is the cause");
    }

    @Test
    void aFallbackThatFailsReportsItsOwnErrorAndKeepsTheFirst() {
        FakeLoader loader = new FakeLoader(Set.of("qevtjs20", X86_64), Set.of(X86_64));
        UnsatisfiedLinkError e = assertThrows(UnsatisfiedLinkError.class,
                () -> NativeLibrary.load(null, "", "amd64", loader));
        assertTrue(e.getMessage().contains("java.library.path (empty) and " + X86_64 + ". Last error: "
                + X86_64 + ": wrong ELF class"), e.getMessage());
        assertEquals(1, e.getCause().getSuppressed().length, "the base-name attempt's error is kept");
    }

    @Test
    void anArchitectureWithoutPackageSaysSo() {
        FakeLoader loader = new FakeLoader(Set.of("qevtjs20"), Set.of());
        UnsatisfiedLinkError e = assertThrows(UnsatisfiedLinkError.class,
                () -> NativeLibrary.load(null, "/a", "sparcv9", loader));
        assertTrue(e.getMessage().contains("no package directory is known for os.arch sparcv9"), e.getMessage());
        assertEquals(List.of("loadLibrary qevtjs20"), loader.calls);
    }

    @Test
    void anExplicitFileThatFailsNamesTheFileAndTheProperty() {
        FakeLoader loader = new FakeLoader(Set.of("/opt/q/l.so"), Set.of());
        UnsatisfiedLinkError e = assertThrows(UnsatisfiedLinkError.class,
                () -> NativeLibrary.load("/opt/q/l.so", "/a", "amd64", loader));
        assertTrue(e.getMessage().startsWith("cannot load the native library qevtjs20 from /opt/q/l.so, the file that"
                + " -Dcom.zelmo.qev.nuv.j2cppaccess.library names: /opt/q/l.so: wrong ELF class"), e.getMessage());
        assertSame(UnsatisfiedLinkError.class, e.getCause().getClass());
    }

    private static Set<String> set(String csv) {
        return csv.isEmpty() ? Set.of() : Set.of(csv.replace("FALLBACK", X86_64).split(","));
    }
}
