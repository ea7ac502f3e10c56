package demo;

import com.zelmo.qev.nuv.j2cppaccess.PCHAR;
import com.zelmo.qev.nuv.j2cppaccess.PINT;
import com.zelmo.qev.nuv.j2cppaccess.PULONG;
import com.zelmo.qev.nuv.j2cppaccess.PWCHAR;
import com.zelmo.qev.nuv.j2cppaccess.RWCHAR;
import com.zelmo.qev.nuv.j2cppaccess.UINT;
import com.zelmo.qev.nuv.j2cppaccess.WCHAR;

/**
 * The worked example: Java wrappers handed to a C++ library through generated glue, the registry
 * giving back the same Java object for a registered address, a proxy for a C++ object, and arrays
 * copied both ways. Every step prints what crossed the boundary.
 */
public final class Example {
    private Example() {
    }

    public static void main(String[] args) {
        try (PINT counter = new PINT(41);
                PCHAR greeting = new PCHAR("hello, native world");
                PWCHAR wide = new PWCHAR("\u00e9t\u00e9");
                RWCHAR letter = new RWCHAR('a');
                PULONG total = new PULONG(0L)) {
            System.out.printf("PINT    %d at 0x%x -> Bump(int*)%n", counter.intValue(), counter.address());
            Glue.bump(counter);
            System.out.printf("        C++ wrote %d%n", counter.intValue());

            int length = Glue.shout(greeting);
            System.out.printf("PCHAR   Shout(char*) upper-cased %d bytes in place: \"%s\"%n", length, greeting);

            System.out.printf("PWCHAR  \"%s\": C++ reads the first 16-bit unit U+%04X%n", wide, (int) Glue.firstUnit(wide));

            Glue.nextChar(letter);
            System.out.printf("RWCHAR  'a' advanced by C++: '%c'%n", letter.wcharValue());

            Glue.addToTotal(total, 40L);
            Glue.addToTotal(total, 2L);
            System.out.printf("PULONG  AddToTotal(unsigned long*, ...) twice: %s%n", Long.toUnsignedString(total.ulongValue()));

            Object same = Glue.objectAt(counter.address(), "com/zelmo/qev/nuv/j2cppaccess/PINT");
            System.out.printf("lookup  address 0x%x gives the same PINT back: %b%n", counter.address(), same == counter);
        }

        try (Sensor sensor = Sensor.create(7, 0.5, "boiler")) {
            System.out.printf("proxy   C++ Sensor #%d \"%s\" (scale %.1f) at 0x%x, not registered%n",
                    sensor.id(), sensor.name(), sensor.scale(), sensor.address());
            Object other = Glue.objectAt(sensor.address(), "demo/Sensor");
            System.out.printf("        a second lookup makes a new proxy: %b%n", other != sensor);

            sensor.setReadings(new UINT[] {new UINT(10), new UINT(20), new UINT(4294967295L)});
            StringBuilder back = new StringBuilder();
            for (UINT u : sensor.readings()) {
                back.append(u.value).append(' ');
            }
            System.out.printf("UINT[]  copied into std::vector<unsigned> and back: %s%n", back.toString().trim());

            sensor.setLabel(new WCHAR[] {new WCHAR('\u00b0'), new WCHAR('C')});
            StringBuilder label = new StringBuilder();
            for (WCHAR w : sensor.label()) {
                label.append(w.value);
            }
            System.out.printf("WCHAR[] copied into std::u16string and back: \"%s\"%n", label);
        }
        System.out.println("released: every wrapper closed, the Sensor deleted by C++");
    }
}
