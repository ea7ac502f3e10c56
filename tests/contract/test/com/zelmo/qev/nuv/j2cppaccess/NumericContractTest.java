package com.zelmo.qev.nuv.j2cppaccess;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import contracttest.Glue;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The natives of the sixteen numeric wrappers of a contract-only Java side: values cross between
 * Java and the cell that C++ code shares, unsigned values widen and narrow, and a proxy without
 * storage reads 0 and stores nothing.
 */
class NumericContractTest {
    static Stream<Contract.NumericClass> classes() {
        return Contract.numericClasses().stream();
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("classes")
    void valuesCrossBetweenJavaAndTheSharedCell(Contract.NumericClass c) {
        Contract.Numeric row = c.row();
        __J2CPP_ w = c.create(true);
        try {
            long address = Glue.handleOf(w);
            assertEquals(row.zero(), c.get(w), "created without a value: zero, every bit");
            assertArrayEquals(c.cell(row.zero()), Glue.peek(address, row.cellBytes()));

            c.set(w, row.sample());
            assertEquals(row.sample(), c.get(w), "set, then get");
            assertArrayEquals(c.cell(row.sample()), Glue.peek(address, row.cellBytes()), "C++ reads what Java set");

            Glue.poke(address, c.cell(row.extreme()));
            assertEquals(row.extreme(), c.get(w), "Java reads what C++ wrote");
        } finally {
            w.close();
        }

        __J2CPP_ given = c.create(row.extreme(), true);
        try {
            assertEquals(row.extreme(), c.get(given), "created with a value");
        } finally {
            given.close();
        }
    }

    /** class, value set, value read back where C long has 4 bytes, where it has 8. */
    @ParameterizedTest(name = "{0} <- {1}")
    @MethodSource("conversions")
    void valuesAreCutToTheCellAndWidenedBack(String name, Object in, Object out32, Object out64) {
        Contract.NumericClass c = Contract.numericClass(name);
        Object expected = Contract.WIDE && name.endsWith("LONG") ? out64 : out32;
        __J2CPP_ w = c.create(true);
        try {
            c.set(w, in);
            assertEquals(expected, c.get(w), "setter");
        } finally {
            w.close();
        }
        __J2CPP_ given = c.create(in, true);
        try {
            assertEquals(expected, c.get(given), "creation with the value");
        } finally {
            given.close();
        }
    }

    static Stream<Arguments> conversions() {
        long twoTo32 = 1L << 32;
        Stream.Builder<Arguments> b = Stream.builder();
        for (String p : new String[] {"P", "R"}) {
            b.add(Arguments.of(p + "LONG", twoTo32 + 5, 5L, twoTo32 + 5));
            b.add(Arguments.of(p + "LONG", 2147483648L, -2147483648L, 2147483648L));
            b.add(Arguments.of(p + "UINT", -1L, 4294967295L, 4294967295L));
            b.add(Arguments.of(p + "UINT", twoTo32, 0L, 0L));
            b.add(Arguments.of(p + "UINT", twoTo32 + 7, 7L, 7L));
            b.add(Arguments.of(p + "ULONG", -1L, 4294967295L, -1L));
            b.add(Arguments.of(p + "ULONG", twoTo32, 0L, twoTo32));
            b.add(Arguments.of(p + "USHORT", 65536, 0, 0));
            b.add(Arguments.of(p + "USHORT", -1, 65535, 65535));
            b.add(Arguments.of(p + "USHORT", 0x12345, 0x2345, 0x2345));
            b.add(Arguments.of(p + "SHORT", (short) -1, (short) -1, (short) -1));
            b.add(Arguments.of(p + "INT", -1, -1, -1));
            b.add(Arguments.of(p + "DOUBLE", Double.NEGATIVE_INFINITY, Double.NEGATIVE_INFINITY,
                    Double.NEGATIVE_INFINITY));
            b.add(Arguments.of(p + "FLOAT", Float.MIN_VALUE, Float.MIN_VALUE, Float.MIN_VALUE));
        }
        return b.build();
    }

    /** A proxy that get-or-create made for address 0 has no cell: it reads 0 and stores nothing. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("classes")
    void proxyWithoutStorageReadsZeroAndStoresNothing(Contract.NumericClass c) {
        long frees = Glue.frees();
        __J2CPP_ p = Contract.proxyAtZero(c.cls());
        assertTrue(p.isNULL());
        assertFalse(p.delete_c_object);
        assertEquals(c.row().zero(), c.get(p), "getter");
        c.set(p, c.row().sample());
        assertEquals(c.row().zero(), c.get(p), "the setter stored nothing");
        assertEquals(0L, Glue.handleOf(p), "nor gave it storage");
        Contract.finalizer(p);
        p.deletep();
        assertEquals(frees, Glue.frees(), "nothing freed");
    }
}
