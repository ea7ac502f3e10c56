package modularcheck;

import com.zelmo.qev.nuv.j2cppaccess.PCHAR;
import com.zelmo.qev.nuv.j2cppaccess.PINT;
import java.lang.module.ModuleDescriptor;

/**
 * Sets and reads a PINT and a PCHAR through the module com.zelmo.qev.nuv.j2cppaccess, and prints
 * the module that served them: "module com.zelmo.qev.nuv.j2cppaccess@<version> (explicit): PINT 42,
 * PCHAR modular".
 */
public final class Main {
    private Main() {
    }

    /**
     * Runs the check.
     *
     * @param args none
     */
    public static void main(String[] args) {
        ModuleDescriptor module = PINT.class.getModule().getDescriptor();
        String kind = module == null ? "unnamed" : module.isAutomatic() ? "automatic" : "explicit";
        try (PINT count = new PINT(41); PCHAR name = new PCHAR("modular")) {
            count.setIntValue(count.intValue() + 1);
            System.out.println("module " + (module == null ? "-" : module.toNameAndVersion()) + " (" + kind + "): PINT "
                    + count.intValue() + ", PCHAR " + name);
        }
    }
}
