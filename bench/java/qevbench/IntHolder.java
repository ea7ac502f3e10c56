package qevbench;

/** An object with an int field {@code value}, for the scalar field accessors from C++. */
public final class IntHolder {
    /** The field that QEVDJgetInt and QEVDJsetInt read and write. */
    public int value;

    /**
     * A holder of {@code value}.
     *
     * @param value the first value
     */
    public IntHolder(int value) {
        this.value = value;
    }
}
