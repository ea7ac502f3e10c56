package com.zelmo.qev.nuv.j2cppaccess;

import java.util.ArrayList;
import java.util.List;

/**
 * Programs that the loading and leak checks run in child JVMs (tests/load_check.cmake).
 *
 * <ul>
 * <li>{@code wrapper}: makes a PINT, which loads the library as any program does, and prints
 * "loaded: 5".</li>
 * <li>{@code glue}: loads the package's library first, then a glue library that links against it
 * without a run path (found through the library already in the process), and prints
 * "glue: 42" after the glue has bumped a PINT through its cell.</li>
 * <li>{@code leaky}: leaves two PINTs and one PCHAR open, at two creation sites, and closes one
 * PINT and one PCHAR; a proxy is made too.</li>
 * </ul>
 */
public final class LoadCheck {
    private LoadCheck() {
    }

    /** Adds 1 to the PINT's cell and returns the new value (libqevloadglue). */
    static native int bumpThroughGlue(PINT value);

    public static void main(String[] args) {
        switch (args[0]) {
            case "wrapper":
                try (PINT p = new PINT(5)) {
                    System.out.println("loaded: " + p.intValue());
                }
                break;
            case "glue":
                NativeLibrary.load();
                System.loadLibrary("qevloadglue");
                try (PINT p = new PINT(41)) {
                    System.out.println("glue: " + bumpThroughGlue(p) + " read back " + p.intValue());
                }
                break;
            case "leaky":
                List<PINT> counters = counters(3);
                counters.get(0).close();
                PCHAR name = new PCHAR("kept open");
                new PCHAR("closed").close();
                new PINT(new __NullConstructor_());
                System.out.println("leaky: left " + (counters.size() - 1) + " PINTs and a PCHAR \"" + name
                        + "\" open");
                break;
            default:
                throw new IllegalArgumentException(args[0]);
        }
    }

    private static List<PINT> counters(int n) {
        List<PINT> made = new ArrayList<>();
        for (int i = 0; i < n; i++) {
            made.add(new PINT(i));
        }
        return made;
    }
}
