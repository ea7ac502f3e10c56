import com.zelmo.qev.nuv.j2cppaccess.PDOUBLE;
import com.zelmo.qev.nuv.j2cppaccess.PINT;
import com.zelmo.qev.nuv.j2cppaccess.PULONG;
import com.zelmo.qev.nuv.j2cppaccess.__J2CPP_;

/** Loads the library and shows C values living in C heap storage behind Java wrappers. */
public final class Example {
    private Example() {
    }

    public static void main(String[] args) {
        System.out.printf("fixFloat: control word before = 0x%04x%n", __J2CPP_.fixFloat());
        try (PINT count = new PINT(41); PDOUBLE ratio = new PDOUBLE(0.5); PULONG big = new PULONG(-1L)) {
            System.out.printf("PINT    at 0x%x holds %d%n", count.address(), count.intValue());
            count.setIntValue(count.intValue() + 1);
            System.out.printf("PINT    after setIntValue: %d%n", count.intValue());
            System.out.printf("PDOUBLE at 0x%x holds %s%n", ratio.address(), ratio.doubleValue());
            System.out.printf("PULONG  set to -1 reads %s (unsigned long is %d bytes here)%n",
                    Long.toUnsignedString(big.ulongValue()), big.ulongValue() == -1L ? 8 : 4);
        }
        System.out.println("all wrappers released");
    }
}
