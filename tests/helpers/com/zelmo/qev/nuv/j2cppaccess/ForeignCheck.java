package com.zelmo.qev.nuv.j2cppaccess;

/**
 * Says whether the wrappers take the foreign-memory path in this virtual machine, after a PINT's value
 * has crossed both ways: "foreign: on" or "foreign: off", then ", round trip: ok" or what went wrong.
 */
public final class ForeignCheck {
    private ForeignCheck() {
    }

    public static void main(String[] args) {
        try (PINT p = new PINT(41)) {
            p.setIntValue(p.intValue() + 1);
            System.out.println("foreign: " + (ForeignCells.ON ? "on" : "off")
                    + (p.intValue() == 42 ? ", round trip: ok" : ", round trip: wrong value " + p.intValue()));
        }
    }
}
