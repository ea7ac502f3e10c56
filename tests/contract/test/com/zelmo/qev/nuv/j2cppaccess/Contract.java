package com.zelmo.qev.nuv.j2cppaccess;

import contracttest.Glue;
import java.lang.management.ManagementFactory;
import java.lang.ref.WeakReference;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Function;

/**
 * What the suites share: the wrapper classes of a Java side written only to the library's contract,
 * with a first content for each and that content's bytes as C++ code sees them, and the ways to reach
 * them (reflection, get-or-create, the collector).
 */
final class Contract {
    private Contract() {
    }

    /** A C address, and so C long on these targets, is 64 bits wide where handle is a Java long. */
    static final boolean WIDE = handleType() == long.class;

    /** The emulated 32-bit target runs the JVM interpreted, where everything takes longer. */
    static final boolean INTERPRETED = ManagementFactory.getRuntimeMXBean().getInputArguments().contains("-Xint");

    /** How long an object that nothing holds any more may take to be collected. */
    static final long COLLECT_BUDGET_NANOS = (INTERPRETED ? 30_000L : 5_000L) * 1_000_000L;

    private static Class<?> handleType() {
        try {
            return __J2CPP_.class.getDeclaredField("handle").getType();
        } catch (NoSuchFieldException e) {
            throw new AssertionError("the fixture's __J2CPP_ has no handle", e);
        }
    }

    /** The class name in the slash form that generated code passes to get-or-create. */
    static String slashName(Class<?> cls) {
        return cls.getName().replace('.', '/');
    }

    static Class<?> fixtureClass(String simpleName) {
        try {
            return Class.forName("com.zelmo.qev.nuv.j2cppaccess." + simpleName);
        } catch (ClassNotFoundException e) {
            throw new AssertionError("the fixture has no " + simpleName, e);
        }
    }

    /** A proxy of the class for address 0, made by get-or-create as generated code makes it. */
    static __J2CPP_ proxyAtZero(Class<?> cls) {
        Object proxy = Glue.getOrCreate(slashName(cls), 0);
        if (!cls.isInstance(proxy)) {
            throw new AssertionError("get-or-create for address 0 gave " + proxy + ", not a " + cls.getSimpleName());
        }
        return (__J2CPP_) proxy;
    }

    /**
     * Calls a public method by reflection; what the method throws is thrown as it is, so a native
     * that raises shows its own exception.
     */
    static Object call(Object target, String name, Class<?>[] types, Object... args) {
        Class<?> cls = target instanceof Class<?> c ? c : target.getClass();
        try {
            Method m = cls.getMethod(name, types);
            return m.invoke(target instanceof Class<?> ? null : target, args);
        } catch (InvocationTargetException e) {
            Throwable cause = e.getCause();
            if (cause instanceof RuntimeException r) {
                throw r;
            }
            if (cause instanceof Error err) {
                throw err;
            }
            throw new AssertionError(name + " threw", cause);
        } catch (ReflectiveOperationException e) {
            throw new AssertionError(cls.getSimpleName() + " has no public " + name, e);
        }
    }

    /** Runs the wrapper's release native, as its class's finalization would. */
    static void finalizer(__J2CPP_ w) {
        call(w, "finalizer", new Class<?>[0]);
    }

    static __J2CPP_ construct(Class<?> cls, Class<?>[] types, Object... args) {
        try {
            return (__J2CPP_) cls.getConstructor(types).newInstance(args);
        } catch (InvocationTargetException e) {
            Throwable cause = e.getCause();
            if (cause instanceof RuntimeException r) {
                throw r;
            }
            if (cause instanceof Error err) {
                throw err;
            }
            throw new AssertionError("constructor threw", cause);
        } catch (ReflectiveOperationException e) {
            throw new AssertionError(cls.getSimpleName() + " has no such constructor", e);
        }
    }

    /** The bytes of values laid out as in C memory, in the machine's byte order. */
    static ByteBuffer cellBuffer(int bytes) {
        return ByteBuffer.allocate(bytes).order(ByteOrder.nativeOrder());
    }

    /** The 16-bit units of a wide string and its terminator, as C memory holds them. */
    static byte[] units(String s) {
        ByteBuffer b = cellBuffer(2 * (s.length() + 1));
        for (char c : s.toCharArray()) {
            b.putChar(c);
        }
        return b.putChar('\0').array();
    }

    /** Waits, with a time bound, until the collector has cleared ref; false when it never did. */
    static boolean collected(WeakReference<?> ref) throws InterruptedException {
        long deadline = System.nanoTime() + COLLECT_BUDGET_NANOS;
        while (ref.get() != null) {
            if (System.nanoTime() - deadline > 0) {
                return false;
            }
            System.gc();
            Thread.sleep(10);
        }
        return true;
    }

    // ---- The numeric wrappers ----

    /**
     * One C type of the numeric wrappers: its Java value type, accessors and cell width, and three
     * values that every member of the row stores and reads back unchanged (zero first).
     */
    record Numeric(String token, Class<?> type, String suffix, String getter, String setter, int cellBytes,
            Object zero, Object sample, Object extreme) {
    }

    static final List<Numeric> NUMERIC = List.of(
            new Numeric("INT", int.class, "I", "intValue", "setIntValue", 4, 0, 1234, Integer.MIN_VALUE),
            new Numeric("SHORT", short.class, "S", "shortValue", "setShortValue", 2,
                    (short) 0, (short) -1234, Short.MIN_VALUE),
            new Numeric("LONG", long.class, "J", "longValue", "setLongValue", WIDE ? 8 : 4, 0L, 77L, -3L),
            new Numeric("DOUBLE", double.class, "D", "doubleValue", "setDoubleValue", 8, 0.0, 2.5, -0.0),
            new Numeric("FLOAT", float.class, "F", "floatValue", "setFloatValue", 4, 0.0f, -1.25f, -0.0f),
            new Numeric("UINT", long.class, "uI", "uintValue", "setUintValue", 4, 0L, 77L, 4294967295L),
            new Numeric("USHORT", int.class, "uS", "ushortValue", "setUshortValue", 2, 0, 1234, 65535),
            new Numeric("ULONG", long.class, "uJ", "ulongValue", "setUlongValue", WIDE ? 8 : 4, 0L, 77L, 4294967295L));

    /** A numeric wrapper class: the P or R class of a row. */
    record NumericClass(String name, Numeric row) {
        Class<?> cls() {
            return fixtureClass(name);
        }

        __J2CPP_ create(boolean owns) {
            return construct(cls(), new Class<?>[] {boolean.class}, owns);
        }

        __J2CPP_ create(Object value, boolean owns) {
            return construct(cls(), new Class<?>[] {row.type(), boolean.class}, value, owns);
        }

        Object get(__J2CPP_ w) {
            return call(w, row.getter(), new Class<?>[0]);
        }

        void set(__J2CPP_ w, Object value) {
            call(w, row.setter(), new Class<?>[] {row.type()}, value);
        }

        /** The cell's bytes for a Java value, as C++ code reads them. */
        byte[] cell(Object value) {
            ByteBuffer b = cellBuffer(row.cellBytes());
            if (value instanceof Double d) {
                b.putDouble(d);
            } else if (value instanceof Float f) {
                b.putFloat(f);
            } else {
                long v = ((Number) value).longValue();
                switch (row.cellBytes()) {
                    case 2 -> b.putShort((short) v);
                    case 4 -> b.putInt((int) v);
                    default -> b.putLong(v);
                }
            }
            return b.array();
        }

        @Override
        public String toString() {
            return name;
        }
    }

    static List<NumericClass> numericClasses() {
        List<NumericClass> classes = new ArrayList<>();
        for (String prefix : new String[] {"P", "R"}) {
            for (Numeric row : NUMERIC) {
                classes.add(new NumericClass(prefix + row.token(), row));
            }
        }
        return classes;
    }

    static NumericClass numericClass(String name) {
        return numericClasses().stream().filter(c -> c.name().equals(name)).findFirst().orElseThrow();
    }

    // ---- Every wrapper class, with a first content ----

    /**
     * A wrapper class of any family: how a wrapper with a known first content is made (owning its
     * cell or not), and that content's bytes as C++ code reads them at the cell's address.
     */
    record Kind(String name, Function<Boolean, __J2CPP_> create, byte[] cell) {
        Class<?> cls() {
            return fixtureClass(name);
        }

        @Override
        public String toString() {
            return name;
        }
    }

    static final String[] BYTE_STRINGS = {"PCHAR", "PUCHAR", "PSCHAR"};

    static final String[] STRINGS = {"PCHAR", "PUCHAR", "PSCHAR", "PWCHAR"};

    static List<Kind> kinds() {
        List<Kind> kinds = new ArrayList<>();
        for (NumericClass n : numericClasses()) {
            Object v = n.row().sample();
            kinds.add(new Kind(n.name(), owns -> n.create(v, owns), n.cell(v)));
        }
        byte[] abc = {'a', 'b', 'c', 0};
        for (String name : BYTE_STRINGS) {
            kinds.add(new Kind(name, owns -> construct(fixtureClass(name),
                    new Class<?>[] {String.class, boolean.class}, "abc", owns), abc));
        }
        kinds.add(new Kind("PWCHAR", owns -> new PWCHAR("abc", owns), units("abc")));
        kinds.add(new Kind("RCHAR", owns -> new RCHAR('A', owns), new byte[] {0x41}));
        kinds.add(new Kind("RUCHAR", owns -> new RUCHAR('\u00e9', owns), new byte[] {(byte) 0xE9}));
        kinds.add(new Kind("RSCHAR", owns -> new RSCHAR((byte) -5, owns), new byte[] {(byte) 0xFB}));
        kinds.add(new Kind("RWCHAR", owns -> new RWCHAR('\u4e2d', owns), cellBuffer(2).putChar('\u4e2d').array()));
        return kinds;
    }

    static Kind kind(String name) {
        return kinds().stream().filter(k -> k.name().equals(name)).findFirst().orElseThrow();
    }
}
