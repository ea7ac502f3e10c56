import com.zelmo.qev.nuv.j2cppaccess.PINT;

/**
 * Makes, reads and releases a PINT by the members that the contract names (a constructor with its
 * value and ownership, intValue, deletep), so that it runs against the project's jar and the
 * contract's fixture alike, at either address width. Prints "width check: 5".
 */
public final class WidthCheck {
    private WidthCheck() {
    }

    public static void main(String[] args) {
        PINT p = new PINT(5, true);
        System.out.println("width check: " + p.intValue());
        p.deletep();
    }
}
