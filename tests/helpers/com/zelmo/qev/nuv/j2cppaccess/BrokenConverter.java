package com.zelmo.qev.nuv.j2cppaccess;

/**
 * Makes every converter that the library creates through QEVJConvert's no-argument constructor fail
 * in that constructor, so the C++ tests can see what the character exports do when no converter can
 * be made. Uses the same test seam as {@link ConvertDouble}; the two are not installed together.
 */
public final class BrokenConverter {
    /** The message of the exception that every construction throws. */
    public static final String MESSAGE = "converter construction refused";

    private BrokenConverter() {
    }

    /** From now on every library converter's construction throws IllegalStateException. */
    public static void install() {
        QEVJConvert.forwardTo = () -> {
            throw new IllegalStateException(MESSAGE);
        };
    }

    /** Library converters convert by themselves again. */
    public static void uninstall() {
        QEVJConvert.forwardTo = null;
    }
}
