package reloadtest;

import com.zelmo.qev.nuv.j2cppaccess.PINT;

/** A subclass that adds nothing: a class of its own for the natives to number. */
public class PlainPint extends PINT {
    public PlainPint(int value, boolean owns) {
        super(value, owns);
    }
}
