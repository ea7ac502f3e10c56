import java.lang.ref.WeakReference;
import java.lang.reflect.Constructor;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Paths;

/**
 * The package loaded by one class loader after another, in a process where the native library stays
 * loaded between them (as when C++ code that links it embeds the virtual machine): each argument is a
 * class path (jars joined by ':') of one loader, whose wrappers are made, read, written and closed
 * before the loader is dropped and collected. Prints "loader N: ok" or what went wrong.
 */
public final class Reload {
    private static final String PKG = "com.zelmo.qev.nuv.j2cppaccess.";

    public static void main(String[] args) throws Exception {
        int failures = 0;
        for (int n = 0; n < args.length; n++) {
            WeakReference<ClassLoader> loader = null;
            // The library belongs to one loader at a time: the next one may load it only once the
            // previous loader is gone, which the collector decides.
            for (int attempt = 0; loader == null; attempt++) {
                try {
                    loader = use(args[n], 1000 * (n + 1));
                } catch (UnsatisfiedLinkError e) {
                    if (attempt == 100) {
                        throw e;
                    }
                    System.gc();
                    Thread.sleep(100);
                }
            }
            for (int i = 0; i < 100 && loader.get() != null; i++) {
                System.gc();
                Thread.sleep(50);
            }
            if (loader.get() != null) {
                System.out.println("loader " + (n + 1) + ": not collected");
                failures++;
            }
        }
        System.out.println(failures == 0 ? "reload: all loaders ok" : "reload: FAILED");
    }

    private static boolean declares(Class<?> cls, String method) {
        for (Method m : cls.getDeclaredMethods()) {
            if (m.getName().equals(method)) {
                return true;
            }
        }
        return false;
    }

    // Wrappers of every class of the loader's "wrappers" list; a wrong value is reported and counted.
    private static WeakReference<ClassLoader> use(String classPath, int base) throws Exception {
        String[] parts = classPath.split(":");
        URL[] urls = new URL[parts.length];
        for (int i = 0; i < parts.length; i++) {
            urls[i] = Paths.get(parts[i]).toUri().toURL();
        }
        URLClassLoader loader = new URLClassLoader(urls, ClassLoader.getPlatformClassLoader());
        int wrong = 0;
        for (String name : new String[] {PKG + "PINT", "reloadtest.OwnHandlePint", "reloadtest.PlainPint"}) {
            Class<?> cls;
            try {
                cls = Class.forName(name, true, loader);
            } catch (ClassNotFoundException e) {
                continue;  // not on this loader's class path
            }
            // First a proxy made by Java code, before any wrapper of the class exists: the accessors of
            // the project's jar (Java methods over private natives, which the library binds when it
            // meets the class) work before the library has met this loader's class (a proxy for no
            // storage reads 0).
            if (name.startsWith(PKG) && declares(cls, "intValue_p")) {
                Class<?> markerClass = Class.forName(PKG + "__NullConstructor_", true, loader);
                Object proxy = cls.getConstructor(markerClass).newInstance(markerClass.getConstructor().newInstance());
                cls.getMethod("setIntValue", int.class).invoke(proxy, 5);
                if ((int) cls.getMethod("intValue").invoke(proxy) != 0) {
                    wrong++;
                }
            }
            Constructor<?> make = cls.getConstructor(int.class, boolean.class);
            Method get = cls.getMethod("intValue");
            Method set = cls.getMethod("setIntValue", int.class);
            Object[] wrappers = new Object[200];
            for (int i = 0; i < wrappers.length; i++) {
                wrappers[i] = make.newInstance(base + i, true);
            }
            for (int i = 0; i < wrappers.length; i++) {
                set.invoke(wrappers[i], (int) get.invoke(wrappers[i]) + 1);
                if ((int) get.invoke(wrappers[i]) != base + i + 1) {
                    wrong++;
                }
            }
            for (Object w : wrappers) {
                cls.getMethod("deletep").invoke(w);
            }
        }
        System.out.println("loader " + base / 1000 + (wrong == 0 ? ": ok" : ": " + wrong + " wrong values"));
        loader.close();
        return new WeakReference<>(loader);
    }
}
