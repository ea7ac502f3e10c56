/**
 * Runs the worked example after loading its glue library before any class of the wrapper package:
 * the dynamic linker must then find libqevtjs20 for the glue on its own (installed package, or the
 * run path the glue was linked with), and the JVM's later load of the library must give the same
 * copy, so that the glue's registry lookups see the wrappers Java made.
 */
public final class GlueFirst {
    private GlueFirst() {
    }

    public static void main(String[] args) {
        System.loadLibrary("sensorglue");
        System.out.println("glue library loaded before the wrapper classes");
        demo.Example.main(args);
    }
}
