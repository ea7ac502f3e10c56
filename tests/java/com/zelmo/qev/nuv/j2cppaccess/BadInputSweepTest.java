package com.zelmo.qev.nuv.j2cppaccess;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.lang.invoke.MethodHandle;
import java.lang.invoke.MethodHandles;
import java.lang.invoke.MethodType;
import java.lang.reflect.Constructor;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.Objects;
import java.util.Set;
import java.util.TreeSet;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Every native of the package called with every bad input that applies to it: wrappers without a
 * cell (a proxy whose handle is 0, a wrapper released by deletep, twice, or by close), null, empty,
 * negative, huge and too long arguments, byte arrays shorter than a multibyte form, and failing
 * allocations. Each case states its outcome: the exception (of the standard type, with a message
 * that names the problem) or the neutral result. After every case the library must still work.
 *
 * <p>Natives that a public method shields (the string wrappers refuse released wrappers in Java) are
 * called directly through reflection, so the native itself is swept; the shielding methods have
 * rows of their own.
 */
class BadInputSweepTest {
    static final String PACKAGE = "com.zelmo.qev.nuv.j2cppaccess.";

    /** C long and C pointers are as wide as the JVM's data model on the targets the library serves. */
    static final boolean WIDE = "64".equals(System.getProperty("sun.arch.data.model"));

    /** The C library's multibyte encoding, which the JVM took from the locale at start-up. */
    static final String ENCODING = System.getProperty("native.encoding");

    static final AtomicInteger SWEPT = new AtomicInteger();
    static final Set<String> CALLED = new TreeSet<>();

    // ---- The table's vocabulary ----

    @FunctionalInterface
    interface Prepare {
        Object make() throws Throwable;
    }

    @FunctionalInterface
    interface Act {
        Object on(Object prepared) throws Throwable;
    }

    /** What a case must end in, given what the call returned or threw. */
    interface Outcome {
        void check(Object result, Throwable thrown);
    }

    /** The call throws {@code type} with a message that contains {@code hint}. */
    record Raises(Class<? extends Throwable> type, String hint) implements Outcome {
        @Override
        public void check(Object result, Throwable thrown) {
            assertNotNull(thrown, "expected " + type.getSimpleName() + ", got the result " + show(result));
            if (!type.isInstance(thrown)) {
                fail("expected " + type.getName() + ", got " + thrown, thrown);
            }
            String message = thrown.getMessage();
            assertNotNull(message, "the exception carries a message");
            assertFalse(message.isBlank(), "the message is not blank");
            assertTrue(message.contains(hint), "the message names the problem (" + hint + "): " + message);
        }

        @Override
        public String toString() {
            return type.getSimpleName() + " naming \"" + hint + "\"";
        }
    }

    /** The call returns normally with {@code value} (null for a void native); arrays compare by content. */
    record Yields(Object value) implements Outcome {
        @Override
        public void check(Object result, Throwable thrown) {
            if (thrown != null) {
                fail("expected the result " + show(value) + ", got " + thrown, thrown);
            }
            assertTrue(Objects.deepEquals(value, result), "expected " + show(value) + ", got " + show(result));
        }

        @Override
        public String toString() {
            return "yields " + show(value);
        }
    }

    /** Where the platform may or may not have the memory: one of two outcomes. */
    record EitherOf(Outcome first, Outcome second) implements Outcome {
        @Override
        public void check(Object result, Throwable thrown) {
            AssertionError firstFailure;
            try {
                first.check(result, thrown);
                return;
            } catch (AssertionError e) {
                firstFailure = e;
            }
            try {
                second.check(result, thrown);
            } catch (AssertionError e) {
                e.addSuppressed(firstFailure);
                throw e;
            }
        }
    }

    /**
     * One row: {@code prepare} makes the receiver (outside the measured part), {@code act} makes the
     * one call under test and returns what it observes. {@code frees} is the number of cells the act
     * frees without allocating any (a live wrapper it closes); negative when the act allocates.
     */
    record Case(String name, String natives, Prepare prepare, Act act, Outcome outcome, int frees) {
        @Override
        public String toString() {
            return name;
        }
    }

    static String show(Object value) {
        if (value instanceof byte[] b) {
            return Arrays.toString(b);
        }
        if (value instanceof Character c) {
            return String.format("U+%04X", (int) c);
        }
        if (value instanceof String s) {
            return '"' + s + '"';
        }
        return String.valueOf(value);
    }

    static Throwable unwrap(Throwable t) {
        while (t instanceof InvocationTargetException && t.getCause() != null) {
            t = t.getCause();
        }
        return t;
    }

    // ---- The classes and their natives ----

    static final List<String> NUMERIC = Families.NUMERIC.stream().map(Families.Numeric::token).toList();
    static final List<String> BYTE_STRINGS = Families.BYTE_STRINGS;
    static final List<String> NARROW_CHARS =
            Stream.concat(Families.NARROW_CHARS.stream(), Stream.of("RSCHAR")).toList();

    static List<String> wrapperClasses() {
        List<String> names = new ArrayList<>();
        for (String t : NUMERIC) {
            names.add("P" + t);
            names.add("R" + t);
        }
        names.addAll(BYTE_STRINGS);
        names.add("PWCHAR");
        names.addAll(NARROW_CHARS);
        names.add("RWCHAR");
        return names;
    }

    static Class<?> cls(String simpleName) {
        try {
            return Class.forName(PACKAGE + simpleName);
        } catch (ClassNotFoundException e) {
            throw new AssertionError(e);
        }
    }

    static boolean isString(String name) {
        return BYTE_STRINGS.contains(name) || name.equals("PWCHAR");
    }

    /** The natives the class declares itself, creation natives included, in a stable order. */
    static List<Method> natives(Class<?> c) {
        return Arrays.stream(c.getDeclaredMethods()).filter(m -> Modifier.isNative(m.getModifiers()))
                .sorted(Comparator.comparing(Method::getName)).toList();
    }

    static String id(Method m) {
        return m.getDeclaringClass().getSimpleName() + "." + m.getName();
    }

    static Method nativeNamed(Class<?> c, String name) {
        return natives(c).stream().filter(m -> m.getName().equals(name)).findFirst()
                .orElseThrow(() -> new AssertionError(c.getSimpleName() + " has no native " + name));
    }

    /** Calls a native (private ones included) on the receiver. */
    static Object call(Method m, Object receiver, Object... args) throws Throwable {
        m.setAccessible(true);
        try {
            return m.invoke(receiver, args);
        } catch (InvocationTargetException e) {
            throw unwrap(e);
        }
    }

    /** The native deletep of __J2CPP_ itself, bypassing the Java override that clears the handle. */
    static void nativeDeletep(__J2CPP_ w) throws Throwable {
        MethodHandle h = MethodHandles.privateLookupIn(w.getClass(), MethodHandles.lookup())
                .findSpecial(__J2CPP_.class, "deletep", MethodType.methodType(void.class), w.getClass());
        h.invoke(w);
    }

    /** A live wrapper that owns its cell: the no-argument constructor, or a 4-unit buffer for strings. */
    static CellWrapper live(String name) throws Throwable {
        Class<?> c = cls(name);
        try {
            return (CellWrapper) (isString(name) ? c.getConstructor(int.class).newInstance(4)
                    : c.getConstructor().newInstance());
        } catch (InvocationTargetException e) {
            throw unwrap(e);
        }
    }

    static CellWrapper proxy(String name) throws Throwable {
        return (CellWrapper) cls(name).getConstructor(__NullConstructor_.class).newInstance(new __NullConstructor_());
    }

    /** The wrappers without a cell that every accessor, release and test native must take calmly. */
    enum Receiver {
        NULL_HANDLE("a proxy whose handle is 0"),
        DELETEP("a wrapper released by deletep()"),
        DELETEP_TWICE("a wrapper released by deletep() twice"),
        CLOSE("a wrapper released by close()");

        final String label;

        Receiver(String label) {
            this.label = label;
        }

        CellWrapper make(String name) throws Throwable {
            if (this == NULL_HANDLE) {
                return proxy(name);
            }
            CellWrapper w = live(name);
            switch (this) {
                case DELETEP -> w.deletep();
                case DELETEP_TWICE -> {
                    w.deletep();
                    w.deletep();
                }
                default -> w.close();
            }
            return w;
        }
    }

    /** An argument the native accepts, for calls whose receiver is the bad input. */
    static Object harmlessArgument(Class<?> type) {
        if (type == int.class) return 1;
        if (type == short.class) return (short) 1;
        if (type == long.class) return 1L;
        if (type == double.class) return 1.5;
        if (type == float.class) return 1.5f;
        if (type == char.class) return 'A';
        if (type == byte.class) return (byte) 0x41;
        if (type == String.class) return "abc";
        if (type == byte[].class) return new byte[] {0x41, 0x42};
        if (type == char[].class) return new char[] {'A', 'B'};
        throw new AssertionError("no argument of type " + type);
    }

    /** What a native answers for a wrapper without a cell. */
    static Object neutralResult(Method m) {
        Class<?> t = m.getReturnType();
        if (t == void.class) return null;
        if (t == int.class) return 0;
        if (t == short.class) return (short) 0;
        if (t == long.class) return 0L;
        if (t == double.class) return 0.0;
        if (t == float.class) return 0.0f;
        if (t == char.class) return '\0';
        if (t == byte.class) return (byte) 0;
        if (t == boolean.class) return true;
        if (t == String.class) return "";
        if (t == byte[].class) {
            // One zero unit: one byte for the byte strings, two for PWCHAR; RWCHAR's pair is two bytes.
            return new byte[m.getDeclaringClass() == PWCHAR.class || m.getDeclaringClass() == RWCHAR.class ? 2 : 1];
        }
        throw new AssertionError("no neutral result of type " + t);
    }

    // ---- The table ----

    static Stream<Case> cases() {
        List<Case> table = new ArrayList<>();
        // The library binds a class's private twins of its accessors when it first meets the class (at
        // a creation): one wrapper of each class is made and released first, so that the cases below
        // reach every native itself, whatever ran before them.
        for (String name : wrapperClasses()) {
            try {
                live(name).close();
            } catch (Throwable t) {
                throw new AssertionError(name, t);
            }
        }
        for (String name : wrapperClasses()) {
            Class<?> c = cls(name);
            for (Receiver r : Receiver.values()) {
                // Every accessor and the release native on a wrapper without a cell, and no cell
                // allocated or freed: a live proxy whose handle is 0 gives the neutral result, a
                // released wrapper raises IllegalStateException naming its class (its release native,
                // the finalizer, has nothing left to do).
                for (Method m : natives(c)) {
                    if (m.getName().startsWith("Init")) {
                        continue;
                    }
                    Object[] args = Arrays.stream(m.getParameterTypes()).map(BadInputSweepTest::harmlessArgument).toArray();
                    Outcome outcome = r == Receiver.NULL_HANDLE || m.getName().equals("finalizer")
                            ? new Yields(neutralResult(m))
                            : new Raises(IllegalStateException.class, c.getSimpleName() + " has been released");
                    table.add(new Case(id(m) + " on " + r.label, id(m), () -> r.make(name),
                            w -> call(m, w, args), outcome, 0));
                }
                table.add(new Case("__J2CPP_.isNULL on " + name + ", " + r.label, "__J2CPP_.isNULL",
                        () -> r.make(name), w -> ((__J2CPP_) w).isNULL(), new Yields(true), 0));
                table.add(new Case("__J2CPP_.deletep (the native itself) on " + name + ", " + r.label,
                        "__J2CPP_.deletep", () -> r.make(name), w -> {
                            nativeDeletep((__J2CPP_) w);
                            return ((__J2CPP_) w).isNULL();
                        }, new Yields(true), 0));
            }
            creationCases(table, name, c);
        }
        stringArgumentCases(table);
        wideCharArgumentCases(table);
        shieldedCases(table);
        fixFloatCases(table);
        return table.stream();
    }

    /** Every creation native when its cell cannot be allocated, and numeric creation at the type's limits. */
    static void creationCases(List<Case> table, String name, Class<?> c) {
        for (Method m : natives(c)) {
            if (!m.getName().startsWith("Init")) {
                continue;
            }
            Object[] args = Arrays.stream(m.getParameterTypes()).map(BadInputSweepTest::harmlessArgument).toArray();
            table.add(new Case(id(m) + " when the cell cannot be allocated", id(m), () -> proxy(name), w -> {
                AllocSeam.failNextAllocations(1);
                try {
                    return call(m, w, args);
                } finally {
                    AllocSeam.failNextAllocations(0);
                }
            }, new Raises(OutOfMemoryError.class, "cannot allocate"), 0));
        }
        if (name.startsWith("P") && !isString(name) || name.startsWith("R") && NUMERIC.contains(name.substring(1))) {
            numericLimitCases(table, name, c);
        }
    }

    /** The extreme values of the Java type: each cut to the cell's width as the class documents. */
    static void numericLimitCases(List<Case> table, String name, Class<?> c) {
        String type = name.substring(1);
        Method init = natives(c).stream().filter(m -> m.getName().startsWith("Init") && m.getParameterCount() == 1)
                .findFirst().orElseThrow();
        Method getter = natives(c).stream()
                .filter(m -> m.getName().replaceFirst("_p$", "").endsWith("Value") && !m.getName().startsWith("set"))
                .findFirst().orElseThrow();
        Class<?> javaType = init.getParameterTypes()[0];
        Object[][] rows = switch (type) {
            case "INT" -> new Object[][] {{Integer.MIN_VALUE, Integer.MIN_VALUE}, {Integer.MAX_VALUE, Integer.MAX_VALUE}};
            case "SHORT" -> new Object[][] {{Short.MIN_VALUE, Short.MIN_VALUE}, {Short.MAX_VALUE, Short.MAX_VALUE}};
            case "DOUBLE" -> new Object[][] {{Double.NEGATIVE_INFINITY, Double.NEGATIVE_INFINITY}, {Double.NaN, Double.NaN}};
            case "FLOAT" -> new Object[][] {{Float.NEGATIVE_INFINITY, Float.NEGATIVE_INFINITY}, {Float.NaN, Float.NaN}};
            case "LONG" -> new Object[][] {
                {Long.MIN_VALUE, WIDE ? Long.MIN_VALUE : 0L}, {Long.MAX_VALUE, WIDE ? Long.MAX_VALUE : -1L}};
            case "UINT" -> new Object[][] {{Long.MIN_VALUE, 0L}, {Long.MAX_VALUE, 4294967295L}};
            case "USHORT" -> new Object[][] {{Integer.MIN_VALUE, 0}, {Integer.MAX_VALUE, 65535}};
            case "ULONG" -> new Object[][] {
                {Long.MIN_VALUE, WIDE ? Long.MIN_VALUE : 0L}, {Long.MAX_VALUE, WIDE ? Long.MAX_VALUE : 4294967295L}};
            default -> throw new AssertionError(type);
        };
        for (Object[] row : rows) {
            table.add(new Case(id(init) + "(" + row[0] + ")", id(init), () -> null, ignored -> {
                try (CellWrapper w = (CellWrapper) c.getConstructor(javaType).newInstance(row[0])) {
                    return call(getter, w);
                }
            }, new Yields(row[1]), -1));
        }
    }

    /** Bad arguments of the string wrappers' natives. */
    static void stringArgumentCases(List<Case> table) {
        for (String name : wrapperClasses()) {
            if (!isString(name)) {
                continue;
            }
            Class<?> c = cls(name);
            boolean wide = name.equals("PWCHAR");
            Method initSize = nativeNamed(c, "Init" + name + "_pI");
            Method initString = nativeNamed(c, "Init" + name + "_pLjava_lang_String");
            Method initBytes = nativeNamed(c, "Init" + name + "_pBa");
            Method toStringNative = nativeNamed(c, "toString_p");
            Method toBytesNative = nativeNamed(c, "toBytes_p");
            Method setString = nativeNamed(c, "setString_pS");
            Method setBytes = nativeNamed(c, "setByte_pBa");

            for (int size : new int[] {-1, Integer.MIN_VALUE}) {
                table.add(new Case(id(initSize) + "(" + size + ")", id(initSize), () -> null,
                        ignored -> c.getConstructor(int.class).newInstance(size),
                        new Raises(NegativeArraySizeException.class, Integer.toString(size)), 0));
            }
            // The largest size Java can ask for: a buffer of 2^31 units, which the platform may not have.
            // Where size_t cannot count its bytes (a 2^31-unit wide buffer on a 32-bit target) it never can.
            long hugeBytes = (Integer.MAX_VALUE + 1L) * (wide ? 2 : 1);
            Outcome refused = new Raises(OutOfMemoryError.class, wide && !WIDE ? "exceeds the address space"
                    : Long.toString(hugeBytes));
            table.add(new Case(id(initSize) + "(Integer.MAX_VALUE)", id(initSize), () -> null, ignored -> {
                try (CellWrapper w = (CellWrapper) c.getConstructor(int.class).newInstance(Integer.MAX_VALUE)) {
                    return w.toString() + "|" + ((byte[]) call(toBytesNative, w)).length;
                }
            }, wide && !WIDE ? refused : new EitherOf(refused, new Yields("|0")), -1));

            table.add(new Case(id(initString) + "(null)", id(initString), () -> null,
                    ignored -> c.getConstructor(String.class).newInstance((Object) null),
                    new Raises(NullPointerException.class, "null"), 0));
            table.add(new Case(id(initBytes) + "(null)", id(initBytes), () -> null,
                    ignored -> c.getConstructor(byte[].class).newInstance((Object) null),
                    new Raises(NullPointerException.class, "null"), 0));
            table.add(new Case(id(initBytes) + "(an empty array)", id(initBytes), () -> null, ignored -> {
                try (CellWrapper w = (CellWrapper) c.getConstructor(byte[].class).newInstance((Object) new byte[0])) {
                    return w.toString() + "|" + ((byte[]) call(toBytesNative, w)).length;
                }
            }, new Yields("|0"), -1));
            table.add(new Case(id(initString) + "(\"\")", id(initString), () -> null, ignored -> {
                try (CellWrapper w = (CellWrapper) c.getConstructor(String.class).newInstance("")) {
                    return call(toStringNative, w) + "|" + ((byte[]) call(toBytesNative, w)).length;
                }
            }, new Yields("|0"), -1));

            // Writers on a live 4-unit buffer holding "abc".
            String unit = wide ? "16-bit units" : "bytes";
            Object[][] writes = {
                {setString, null, new Raises(NullPointerException.class, "null")},
                {setBytes, null, new Raises(NullPointerException.class, "null")},
                {setString, "abcde", new Raises(IndexOutOfBoundsException.class, "needs 6 " + unit)},
                {setBytes, new byte[] {1, 2, 3, 4, 5, 6, 7, 8}, new Raises(IndexOutOfBoundsException.class, "needs 9 " + unit)},
                {setString, "", new Yields("")},
                {setBytes, new byte[0], new Yields("")},
            };
            for (Object[] write : writes) {
                Method m = (Method) write[0];
                Object argument = write[1];
                Outcome outcome = (Outcome) write[2];
                table.add(new Case(id(m) + "(" + describe(argument) + ") on a live buffer", id(m), () -> {
                    CellWrapper w = live(name);
                    call(setString, w, "abc");
                    return w;
                }, w -> {
                    try (CellWrapper live = (CellWrapper) w) {
                        try {
                            call(m, live, argument);
                        } catch (Throwable t) {
                            assertEquals("abc", live.toString(), "a refused write changes nothing");
                            throw t;
                        }
                        return live.toString();
                    }
                }, outcome, 1));
                if (argument == null) {
                    // The argument is checked before the handle: a wrapper without a cell refuses null too.
                    for (Receiver r : Receiver.values()) {
                        table.add(new Case(id(m) + "(null) on " + r.label, id(m), () -> r.make(name),
                                w -> call(m, w, (Object) null), outcome, 0));
                    }
                }
            }
        }
    }

    static String describe(Object argument) {
        if (argument == null) return "null";
        if (argument instanceof byte[] b) return b.length == 0 ? "an empty array" : b.length + " bytes";
        return '"' + argument.toString() + '"';
    }

    /**
     * RWCHAR's byte-array natives with arrays that hold no whole multibyte form. Which lead bytes
     * exist depends on the locale's encoding; in a single-byte encoding every byte is a whole form.
     */
    static void wideCharArgumentCases(List<Case> table) {
        Method init = nativeNamed(RWCHAR.class, "InitRWCHAR_pBa");
        Method set = nativeNamed(RWCHAR.class, "setWcharValue_pB");
        List<Object[]> notAForm = new ArrayList<>();
        notAForm.add(new Object[] {"an empty array", new byte[0]});
        if ("UTF-8".equals(ENCODING)) {
            notAForm.add(new Object[] {"a lone UTF-8 lead byte", new byte[] {(byte) 0xC3}});
            notAForm.add(new Object[] {"a three-byte UTF-8 form cut after two bytes", new byte[] {(byte) 0xE4, (byte) 0xB8}});
            notAForm.add(new Object[] {"a three-byte UTF-8 form, longer than a pair", new byte[] {(byte) 0xE4, (byte) 0xB8, (byte) 0xAD}});
            notAForm.add(new Object[] {"a stray UTF-8 continuation byte", new byte[] {(byte) 0x80, 0x41}});
        } else if ("GBK".equals(ENCODING)) {
            notAForm.add(new Object[] {"a lone GBK lead byte", new byte[] {(byte) 0xD6}});
            notAForm.add(new Object[] {"a GBK lead byte before a zero byte", new byte[] {(byte) 0xD6, 0}});
        }
        for (Object[] row : notAForm) {
            byte[] bytes = (byte[]) row[1];
            byte[] copy = bytes.clone();
            table.add(new Case(id(init) + "(" + row[0] + ")", id(init), () -> null, ignored -> {
                try (RWCHAR w = new RWCHAR(bytes)) {
                    assertTrue(Arrays.equals(copy, bytes), "the array is not changed");
                    return w.wcharValue();
                }
            }, new Yields('\0'), -1));
            table.add(new Case(id(set) + "(" + row[0] + ") keeps the cell's character", id(set),
                    () -> new RWCHAR('Z'), w -> {
                        try (RWCHAR live = (RWCHAR) w) {
                            call(set, live, (Object) bytes);
                            assertTrue(Arrays.equals(copy, bytes), "the array is not changed");
                            return live.wcharValue();
                        }
                    }, new Yields('Z'), 1));
        }
        table.add(new Case(id(init) + "(null)", id(init), () -> null, ignored -> new RWCHAR((byte[]) null),
                new Raises(NullPointerException.class, "null"), 0));
        table.add(new Case(id(set) + "(null) on a live cell", id(set), () -> new RWCHAR('Z'), w -> {
            try (RWCHAR live = (RWCHAR) w) {
                call(set, live, (Object) null);
                return live.wcharValue();
            }
        }, new Raises(NullPointerException.class, "null"), 1));
        for (Receiver r : Receiver.values()) {
            table.add(new Case(id(set) + "(null) on " + r.label, id(set), () -> r.make("RWCHAR"),
                    w -> call(set, w, (Object) null), new Raises(NullPointerException.class, "null"), 0));
        }
        // The narrow wrappers take a Java character's low 8 bits and nothing else.
        table.add(new Case("RCHAR.InitRCHAR_pC(U+FFFF)", "RCHAR.InitRCHAR_pC", () -> null, ignored -> {
            try (RCHAR w = new RCHAR('\uFFFF')) {
                return w.charValue();
            }
        }, new Yields('\u00FF'), -1));
        table.add(new Case("RUCHAR.InitRUCHAR_pC(U+FF80)", "RUCHAR.InitRUCHAR_pC", () -> null, ignored -> {
            try (RUCHAR w = new RUCHAR('\uFF80')) {
                return w.ucharValue();
            }
        }, new Yields('\u0080'), -1));
        table.add(new Case("RSCHAR.InitRSCHAR_pB(-128)", "RSCHAR.InitRSCHAR_pB", () -> null, ignored -> {
            try (RSCHAR w = new RSCHAR(Byte.MIN_VALUE)) {
                return w.scharValue();
            }
        }, new Yields(Byte.MIN_VALUE), -1));
    }

    /** The public methods that refuse a released string wrapper before its native runs. */
    static void shieldedCases(List<Case> table) {
        for (String name : wrapperClasses()) {
            if (!isString(name)) {
                continue;
            }
            for (Receiver r : List.of(Receiver.DELETEP, Receiver.DELETEP_TWICE, Receiver.CLOSE)) {
                Object[][] calls = {
                    {"toBytes", new Class<?>[0], new Object[0]},
                    {"setString", new Class<?>[] {String.class}, new Object[] {"x"}},
                    {"setBytes", new Class<?>[] {byte[].class}, new Object[] {new byte[] {0x78}}},
                    {"capacity", new Class<?>[0], new Object[0]},
                };
                if (name.equals("PWCHAR")) {
                    calls = Arrays.copyOf(calls, calls.length + 1);
                    calls[calls.length - 1] = new Object[] {"setUnits", new Class<?>[] {String.class}, new Object[] {"x"}};
                }
                for (Object[] shielded : calls) {
                    String method = (String) shielded[0];
                    table.add(new Case(name + "." + method + " on " + r.label, name + "." + method, () -> r.make(name),
                            w -> call(cls(name).getMethod(method, (Class<?>[]) shielded[1]), w, (Object[]) shielded[2]),
                            new Raises(IllegalStateException.class, "released"), 0));
                }
                table.add(new Case(name + ".toString on " + r.label, name + ".toString", () -> r.make(name),
                        Object::toString, new Raises(IllegalStateException.class, "released"), 0));
            }
        }
    }

    /** fixFloat takes no input; its word is a zero-extended 16-bit value and masks underflow afterwards. */
    static void fixFloatCases(List<Case> table) {
        for (Class<?> c : List.of(__J2CPP_.class, __Finalizer_.class, __OpFix_.class)) {
            Method fix = nativeNamed(c, "fixFloat");
            table.add(new Case(c.getSimpleName() + ".fixFloat twice", id(fix), () -> null, ignored -> {
                int first = (int) call(fix, null);
                int second = (int) call(fix, null);
                return ((first | second) & 0xFFFF0000) == 0 && (second & 0x10) != 0;
            }, new Yields(true), 0));
        }
    }

    // ---- The sweep ----

    @ParameterizedTest(name = "{0}")
    @MethodSource("cases")
    void badInputHasItsDocumentedOutcome(Case c) throws Throwable {
        synchronized (CALLED) {
            CALLED.add(c.natives());
        }
        SWEPT.incrementAndGet();
        Object prepared = c.prepare().make();
        long allocations = AllocSeam.allocations();
        long frees = AllocSeam.frees();
        Object result = null;
        Throwable thrown = null;
        try {
            result = c.act().on(prepared);
        } catch (Throwable t) {
            thrown = unwrap(t);
        }
        c.outcome().check(result, thrown);
        if (c.frees() >= 0) {
            assertEquals(allocations, AllocSeam.allocations(), "no cell allocated");
            assertEquals(frees + c.frees(), AllocSeam.frees(), "cells freed");
        }
        libraryStillWorks();
    }

    /** The JVM and the library survive the case: a new wrapper works and releases its cell. */
    static void libraryStillWorks() {
        long frees = AllocSeam.frees();
        try (PINT p = new PINT(41)) {
            p.setIntValue(p.intValue() + 1);
            assertEquals(42, p.intValue());
            assertFalse(p.isNULL());
        }
        assertEquals(frees + 1, AllocSeam.frees(), "the owned cell is freed once");
    }

    /** Every native of the package was reached by some case. */
    @AfterAll
    static void everyNativeWasSwept() {
        Set<String> expected = new TreeSet<>();
        for (String name : wrapperClasses()) {
            natives(cls(name)).forEach(m -> expected.add(id(m)));
        }
        for (Class<?> c : List.of(__J2CPP_.class, __Finalizer_.class, __OpFix_.class)) {
            natives(c).forEach(m -> expected.add(id(m)));
        }
        Set<String> missing = new TreeSet<>(expected);
        missing.removeAll(CALLED);
        System.out.println("BadInputSweepTest: swept " + SWEPT.get() + " bad inputs over " + expected.size()
                + " natives of the package");
        assertTrue(missing.isEmpty(), "natives no case reached: " + missing);
    }
}
