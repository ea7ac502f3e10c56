package com.zelmo.qev.nuv.j2cppaccess;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.Constructor;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

class NumericWrappersTest {
    /** Width of C long on this platform: the JVM's data model. */
    static final boolean LONG_IS_64 = "64".equals(System.getProperty("sun.arch.data.model"));

    /** One of the sixteen classes, driven through reflection so one table serves them all. */
    record Family(String name, Class<?> javaType, String getter, String setter) {
        Class<?> cls() throws ClassNotFoundException {
            return Class.forName("com.zelmo.qev.nuv.j2cppaccess." + name);
        }

        CellWrapper create() throws Exception {
            return (CellWrapper) cls().getConstructor().newInstance();
        }

        CellWrapper create(Object value, boolean owns) throws Exception {
            Constructor<?> c = cls().getConstructor(javaType, boolean.class);
            return (CellWrapper) c.newInstance(value, owns);
        }

        Object get(CellWrapper w) throws Exception {
            return w.getClass().getMethod(getter).invoke(w);
        }

        void set(CellWrapper w, Object value) throws Exception {
            w.getClass().getMethod(setter, javaType).invoke(w, value);
        }
    }

    static Stream<Family> families() {
        Stream.Builder<Family> b = Stream.builder();
        for (String prefix : new String[] {"P", "R"}) {
            for (Families.Numeric row : Families.NUMERIC) {
                b.add(new Family(prefix + row.token(), row.javaType(), row.getter(), row.setter()));
            }
        }
        return b.build();
    }

    static Family family(String name) {
        return families().filter(f -> f.name().equals(name)).findFirst().orElseThrow();
    }

    /** Zero of the family's Java type. */
    static Object zero(Class<?> t) {
        if (t == int.class) return 0;
        if (t == short.class) return (short) 0;
        if (t == long.class) return 0L;
        if (t == double.class) return 0.0;
        return 0.0f;
    }

    /** A value every family stores and returns unchanged. */
    static Object sample(Class<?> t) {
        if (t == int.class) return 1234;
        if (t == short.class) return (short) -1234;
        if (t == long.class) return 77L;
        if (t == double.class) return 2.5;
        return -1.25f;
    }

    @ParameterizedTest
    @MethodSource("families")
    void lifecycle(Family f) throws Exception {
        long frees = AllocSeam.frees();
        try (CellWrapper empty = f.create()) {
            assertTrue(empty.ownsCell());
            assertFalse(empty.isNULL());
            assertEquals(zero(f.javaType()), f.get(empty), "created empty");
            f.set(empty, sample(f.javaType()));
            assertEquals(sample(f.javaType()), f.get(empty), "set then get");
        }
        assertEquals(frees + 1, AllocSeam.frees(), "close frees the owned cell once");

        CellWrapper notOwned = f.create(sample(f.javaType()), false);
        assertEquals(sample(f.javaType()), f.get(notOwned), "created with value");
        notOwned.close();
        assertEquals(frees + 1, AllocSeam.frees(), "a cell that is not owned is not freed");
        notOwned.close();
    }

    /** name, value set, value read back on a 32-bit C long, value read back on a 64-bit C long. */
    @ParameterizedTest
    @MethodSource("conversions")
    void conversions(String name, Object in, Object out32, Object out64) throws Exception {
        Family f = family(name);
        boolean cWide = name.endsWith("LONG") && LONG_IS_64;
        try (CellWrapper w = f.create()) {
            f.set(w, in);
            assertEquals(cWide ? out64 : out32, f.get(w), name + " <- " + in);
        }
    }

    static Stream<Arguments> conversions() {
        long twoTo32 = 1L << 32;
        Stream.Builder<Arguments> b = Stream.builder();
        for (String p : new String[] {"P", "R"}) {
            b.add(Arguments.of(p + "LONG", twoTo32 + 5, 5L, twoTo32 + 5));
            b.add(Arguments.of(p + "LONG", 2147483648L, -2147483648L, 2147483648L));
            b.add(Arguments.of(p + "LONG", Long.MIN_VALUE, 0L, Long.MIN_VALUE));
            b.add(Arguments.of(p + "UINT", -1L, 4294967295L, 4294967295L));
            b.add(Arguments.of(p + "UINT", twoTo32, 0L, 0L));
            b.add(Arguments.of(p + "ULONG", -1L, 4294967295L, -1L));
            b.add(Arguments.of(p + "ULONG", twoTo32, 0L, twoTo32));
            b.add(Arguments.of(p + "USHORT", 65536, 0, 0));
            b.add(Arguments.of(p + "USHORT", -1, 65535, 65535));
            b.add(Arguments.of(p + "SHORT", (short) -1, (short) -1, (short) -1));
            b.add(Arguments.of(p + "INT", Integer.MIN_VALUE, Integer.MIN_VALUE, Integer.MIN_VALUE));
        }
        return b.build();
    }

    @Test
    void doublesKeepEveryBit() {
        long[] patterns = {0x7ff8000000000123L, 0x7ff0000000000000L, 0xfff0000000000000L,
            0x8000000000000000L, 0x0000000000000001L};
        try (PDOUBLE w = new PDOUBLE()) {
            assertEquals(0L, Double.doubleToRawLongBits(w.doubleValue()), "+0.0, all bits zero");
            for (long bits : patterns) {
                w.setDoubleValue(Double.longBitsToDouble(bits));
                assertEquals(bits, Double.doubleToRawLongBits(w.doubleValue()), Long.toHexString(bits));
            }
        }
    }

    @Test
    void floatsKeepEveryBitAndAreNotWidened() {
        // Quiet NaNs with payloads, infinities, -0.0 and the smallest subnormal.
        int[] patterns = {0x7fc00123, 0x7f800000, 0xff800000, 0x80000000, 0x00000001};
        try (RFLOAT w = new RFLOAT()) {
            assertEquals(0, Float.floatToRawIntBits(w.floatValue()));
            for (int bits : patterns) {
                w.setFloatValue(Float.intBitsToFloat(bits));
                assertEquals(bits, Float.floatToRawIntBits(w.floatValue()), Integer.toHexString(bits));
            }
        }
    }

    @Test
    void referenceWrappersBehaveAsPointerWrappers() {
        try (RINT r = new RINT(7)) {
            assertEquals(7, r.intValue());
            r.setIntValue(-8);
            assertEquals(-8, r.intValue());
        }
    }

    @Test
    void zeroHandleReadsZeroAndStoresNothing() {
        PINT w = new PINT(new __NullConstructor_());
        assertTrue(w.isNULL());
        assertEquals(0, w.intValue());
        w.setIntValue(5);
        assertEquals(0, w.intValue());
        w.deletep();
        w.finalizer();
    }

    @Test
    void allocationFailureThrowsOutOfMemoryAndLeavesNothingEntered() {
        long allocations = AllocSeam.allocations();
        AllocSeam.failNextAllocations(1);
        OutOfMemoryError e = assertThrows(OutOfMemoryError.class, () -> new PULONG(3L));
        assertTrue(e.getMessage().contains(LONG_IS_64 ? "8 bytes" : "4 bytes"), e.getMessage());
        assertEquals(allocations, AllocSeam.allocations());
        try (PULONG ok = new PULONG(3L)) {
            assertEquals(3L, ok.ulongValue(), "the next allocation succeeds");
        }
    }

    @Test
    void deletepThenFinalizerFreesOnce() {
        long frees = AllocSeam.frees();
        PSHORT w = new PSHORT((short) 3);
        w.deletep();
        w.finalizer();
        w.close();
        assertEquals(frees + 1, AllocSeam.frees());
        assertFalse(w.ownsCell());
    }
}
