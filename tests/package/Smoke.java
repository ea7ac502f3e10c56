import com.zelmo.qev.nuv.j2cppaccess.PCHAR;
import com.zelmo.qev.nuv.j2cppaccess.PINT;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * Uses the wrapper package as an application would, with nothing but the jar on the class path:
 * the JVM must find libqevtjs20 on its own. Prints the JVM's architecture and the file the library
 * was mapped from, then "smoke: ok" when the C cells hold what Java wrote.
 */
public final class Smoke {
    private Smoke() {
    }

    public static void main(String[] args) throws IOException {
        try (PINT count = new PINT(41); PCHAR text = new PCHAR("smoke")) {
            count.setIntValue(count.intValue() + 1);
            if (count.intValue() != 42 || !text.toString().equals("smoke") || count.address() == 0) {
                throw new AssertionError("the wrappers' cells do not hold what was written");
            }
        }
        System.out.println("smoke: os.arch " + System.getProperty("os.arch"));
        try (var lines = Files.lines(Path.of("/proc/self/maps"))) {
            lines.map(l -> l.substring(l.indexOf('/') < 0 ? l.length() : l.indexOf('/')))
                .filter(p -> p.contains("libqevtjs20")).distinct()
                .forEach(p -> System.out.println("smoke: library mapped from " + p));
        }
        System.out.println("smoke: ok");
    }
}
