package com.zelmo.qev.nuv.j2cppaccess;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import contracttest.Glue;
import java.lang.ref.WeakReference;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The creation and release protocols, get-or-create and the registry, for every wrapper class of a
 * contract-only Java side, seen from both sides: what Java creates is what generated code finds at
 * the cell's address, and a release removes the entry, deletes its global reference and frees only
 * an owned cell.
 */
class ProtocolContractTest {
    static Stream<Contract.Kind> kinds() {
        return Contract.kinds().stream();
    }

    /** The two releases of the contract: __J2CPP_.deletep and the class's own finalizer native. */
    enum Release {
        DELETEP, FINALIZER;

        void on(__J2CPP_ w) {
            if (this == DELETEP) {
                w.deletep();
            } else {
                Contract.finalizer(w);
            }
        }
    }

    static Stream<Arguments> kindsAndReleases() {
        return kinds().flatMap(k -> Stream.of(Release.values()).map(r -> Arguments.of(k, r)));
    }

    @Test
    void fixtureHoldsOnlyTheContractsClasses() {
        for (String extra : new String[] {"CellWrapper", "StringWrapper", "NativeLibrary", "LiveWrappers"}) {
            assertThrows(ClassNotFoundException.class,
                    () -> Class.forName("com.zelmo.qev.nuv.j2cppaccess." + extra), extra);
        }
        assertThrows(NoSuchFieldException.class, () -> __J2CPP_.class.getDeclaredField("classToken"));
    }

    /** Creation: handle holds a new cell with the first content, entered under the wrapper itself. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("kinds")
    void creationEntersTheWrapperAtItsCell(Contract.Kind k) {
        for (boolean owns : new boolean[] {true, false}) {
            long allocations = Glue.allocations();
            __J2CPP_ w = k.create().apply(owns);
            long address = Glue.handleOf(w);
            try {
                assertEquals(allocations + 1, Glue.allocations(), "one cell");
                assertNotEquals(0L, address);
                assertFalse(w.isNULL());
                assertEquals(owns, w.delete_c_object, "a creation native leaves delete_c_object as Java set it");
                assertSame(w, Glue.entered(address), "entered under the cell's address");
                assertArrayEquals(k.cell(), Glue.peek(address, k.cell().length), "the first content");
            } finally {
                w.close();
                if (!owns) {
                    Glue.freeCell(address);
                }
            }
        }
    }

    /** An owned cell: the release removes the entry and frees the cell, once. */
    @ParameterizedTest(name = "{0} {1}")
    @MethodSource("kindsAndReleases")
    void releaseRemovesTheEntryAndFreesAnOwnedCell(Contract.Kind k, Release release) {
        __J2CPP_ w = k.create().apply(true);
        long address = Glue.handleOf(w);
        long frees = Glue.frees();
        release.on(w);
        assertNull(Glue.entered(address), "entry removed");
        assertEquals(frees + 1, Glue.frees(), "the owned cell freed");
    }

    /** A cell that the wrapper does not own stays for the C++ code that owns it, content and all. */
    @ParameterizedTest(name = "{0} {1}")
    @MethodSource("kindsAndReleases")
    void releaseOfANonOwningWrapperLeavesItsCell(Contract.Kind k, Release release) {
        __J2CPP_ w = k.create().apply(false);
        long address = Glue.handleOf(w);
        long frees = Glue.frees();
        try {
            release.on(w);
            assertNull(Glue.entered(address), "entry removed");
            assertEquals(frees, Glue.frees(), "nothing freed");
            assertArrayEquals(k.cell(), Glue.peek(address, k.cell().length), "C++ still reads the cell");
        } finally {
            Glue.freeCell(address);
        }
    }

    /** Generated code removed the entry (and deleted its reference): the release still frees. */
    @ParameterizedTest(name = "{0} {1}")
    @MethodSource("kindsAndReleases")
    void releaseAfterGeneratedCodeRemovedTheEntryStillFrees(Contract.Kind k, Release release) {
        __J2CPP_ w = k.create().apply(true);
        long address = Glue.handleOf(w);
        assertTrue(Glue.removeEntry(address));
        long frees = Glue.frees();
        release.on(w);
        assertNull(Glue.entered(address));
        assertEquals(frees + 1, Glue.frees());
    }

    /** For an entered address get-or-create gives the entered object, whatever class is asked for. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("kinds")
    void getOrCreateGivesTheEnteredWrapper(Contract.Kind k) {
        __J2CPP_ w = k.create().apply(true);
        try {
            long address = Glue.handleOf(w);
            assertSame(w, Glue.getOrCreate(Contract.slashName(k.cls()), address));
            assertSame(w, Glue.getOrCreate(Contract.slashName(PCHAR.class), address), "asked as PCHAR");
            assertSame(w, Glue.getOrCreate(Contract.slashName(RINT.class), address), "asked as RINT");
        } finally {
            w.close();
        }
    }

    /** For an address nobody entered, a new proxy each time: that address, owning nothing, not entered. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("kinds")
    void getOrCreateMakesAProxyForAnUnknownAddress(Contract.Kind k) {
        long address = Glue.allocate(16);
        long frees = Glue.frees();
        try {
            Object first = Glue.getOrCreate(Contract.slashName(k.cls()), address);
            Object second = Glue.getOrCreate(Contract.slashName(k.cls()), address);
            assertTrue(k.cls().isInstance(first), "an instance of the class asked for");
            assertNotSame(first, second, "a new proxy each time");
            __J2CPP_ p = (__J2CPP_) first;
            assertEquals(address, Glue.handleOf(p));
            assertFalse(p.isNULL());
            assertFalse(p.delete_c_object, "a proxy owns nothing");
            assertNull(Glue.entered(address), "nor is it entered");
            p.deletep();
            Contract.finalizer((__J2CPP_) second);
            assertEquals(frees, Glue.frees(), "releasing a proxy frees nothing");
        } finally {
            Glue.free(address);
        }
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("kinds")
    void proxyForAddressZeroHasNoStorage(Contract.Kind k) {
        __J2CPP_ p = Contract.proxyAtZero(k.cls());
        assertTrue(p.isNULL());
        assertEquals(0L, Glue.handleOf(p));
        assertFalse(p.delete_c_object);
        assertNotSame(p, Glue.getOrCreate(Contract.slashName(k.cls()), 0), "address 0 is never looked up");
    }

    @Test
    void markerIsANewObjectEachTime() {
        Object marker = Glue.marker();
        assertTrue(marker instanceof __NullConstructor_);
        assertNotSame(marker, Glue.marker());
    }

    // ---- A reference that generated code entered belongs to the registry ----

    /** What a setup leaves to check: the object, only weakly held, and its address. */
    record Released(WeakReference<Object> ref, long address) {
    }

    /**
     * Generated code enters (NewGlobalRef(object), object's address) for an object at its own address;
     * then Java releases the object. The release removes that entry and deletes its reference, so the
     * object can be collected. Setups: a proxy of generated code's own storage, and a Java-made wrapper
     * whose creation entry generated code replaced by its own.
     */
    static Stream<Arguments> enteredByGeneratedCode() {
        Stream.Builder<Arguments> b = Stream.builder();
        for (String name : new String[] {"PINT", "RULONG", "PCHAR", "PWCHAR", "RCHAR", "RWCHAR"}) {
            for (String setup : new String[] {"proxy", "wrapper"}) {
                b.add(Arguments.of(name, setup, Release.DELETEP));
            }
        }
        b.add(Arguments.of("PDOUBLE", "proxy", Release.FINALIZER));
        b.add(Arguments.of("PDOUBLE", "wrapper", Release.FINALIZER));
        return b.build();
    }

    @ParameterizedTest(name = "{0} {1}, {2}")
    @MethodSource("enteredByGeneratedCode")
    void releaseDeletesTheReferenceThatGeneratedCodeEntered(String name, String setup, Release release)
            throws InterruptedException {
        long storage = setup.equals("proxy") ? Glue.allocate(16) : 0;
        try {
            long frees = Glue.frees();
            String className = Contract.slashName(Contract.fixtureClass(name));
            Released r = setup.equals("proxy")
                    ? enterAndRelease(Glue.getOrCreate(className, storage), release)
                    : enterAndRelease(reenteredWrapper(Contract.kind(name)), release);
            assertNull(Glue.entered(r.address()), "the release removed the entry");
            assertEquals(setup.equals("proxy") ? frees : frees + 1, Glue.frees(), "only an owned cell freed");
            assertTrue(Contract.collected(r.ref()),
                    "the released object stays reachable: its entry's global reference was not deleted");
        } finally {
            if (storage != 0) {
                Glue.free(storage);
            }
        }
    }

    /** An owned wrapper whose creation entry generated code has removed, reference and all. */
    private static __J2CPP_ reenteredWrapper(Contract.Kind k) {
        __J2CPP_ w = k.create().apply(true);
        assertTrue(Glue.removeEntry(Glue.handleOf(w)));
        return w;
    }

    /** Kept out of the test's own frame, so that nothing there holds the object afterwards. */
    private static Released enterAndRelease(Object object, Release release) {
        __J2CPP_ w = (__J2CPP_) object;
        long address = Glue.handleOf(w);
        assertTrue(Glue.enter(w, address), "generated code entered its pair");
        assertSame(w, Glue.entered(address));
        assertSame(w, Glue.getOrCreate(Contract.slashName(w.getClass()), address));
        release.on(w);
        return new Released(new WeakReference<>(object), address);
    }

    // ---- The small natives of the support classes ----

    @ParameterizedTest
    @ValueSource(strings = {"__J2CPP_", "__Finalizer_", "__OpFix_"})
    void fixFloatMasksUnderflow(String name) {
        Class<?> cls = Contract.fixtureClass(name);
        Contract.call(cls, "fixFloat", new Class<?>[0]);
        int word = (Integer) Contract.call(cls, "fixFloat", new Class<?>[0]);
        assertEquals(0x10, word & 0x10, "underflow masked by the call before");
    }
}
