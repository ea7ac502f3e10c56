package com.zelmo.qev.nuv.j2cppaccess;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.io.InputStream;
import java.lang.ref.WeakReference;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.function.IntFunction;
import org.junit.jupiter.api.Test;

/**
 * The natives find fields and methods in the exact class of each object, whether they look them up
 * on every call or remember what they found: a subclass that declares its own field of a wrapper's
 * name gets that field, a class loader whose classes the natives have used can still be collected,
 * and a later class of the same name from another loader works.
 */
class ClassIdentityTest {
    // PINT subclasses of several layouts that do not hide handle (those that do: HidingPints).
    static class PlainSubclass extends PINT {
        PlainSubclass(int value) {
            super(value);
        }
    }

    static final class PlainWithALong extends PINT {
        long pad;

        PlainWithALong(int value) {
            super(value);
        }
    }

    static final class PlainOfAPlain extends PlainSubclass {
        int pad;

        PlainOfAPlain(int value) {
            super(value);
        }
    }

    static final class PlainWithAnObject extends PINT {
        Object other = new Object();

        PlainWithAnObject(int value) {
            super(value);
        }
    }

    /** Declares a static field named handle: the natives look for an instance field of that name. */
    static final class StaticHandlePint extends PINT {
        static long handle = 77;

        StaticHandlePint(int value) {
            super(value);
        }
    }

    /** What one creation, use and release of a StaticHandlePint gave: its value or its error. */
    private static String staticHandleOutcome(int value) {
        try (StaticHandlePint w = new StaticHandlePint(value)) {
            w.setIntValue(value + 1);
            return "value " + w.intValue() + ", address " + (w.address() != 0);
        } catch (Throwable e) {
            return e.getClass().getName() + ": " + e.getMessage();
        }
    }

    @Test
    void aStaticFieldOfTheHandlesNameGivesTheSameOutcomeEveryTime() {
        String first = staticHandleOutcome(5);
        for (int i = 0; i < 4; i++) {
            assertEquals(first, staticHandleOutcome(5), "attempt " + (i + 2));
        }
        assertEquals(77, StaticHandlePint.handle, "the static field is never written");
    }

    /** The handle field that a class's natives use: its own when it declares one. */
    private static long nativeHandle(PINT w) {
        return w instanceof HidingPints.OwnHandle ? ((HidingPints.OwnHandle) w).ownHandle() : w.address();
    }

    /**
     * Many threads meet the same lookup sites (creation, get, set, release) with ten classes at once,
     * more than a site remembers, while another thread keeps defining, using and dropping a class of a
     * fresh loader: every object is reached through the field of its own class.
     */
    @Test
    void threadsMeetingOneSiteWithManyClassesEachGetTheirOwnClassesFields() throws Exception {
        List<IntFunction<PINT>> makers = List.of(
                PINT::new, HidingPints.ShadowingPint::new, HidingPints.HidingAfterOneLong::new,
                HidingPints.HidingAfterTwoInts::new, HidingPints.HidingAfterThreeLongs::new,
                HidingPints.HidingBeforeAnObject::new, PlainSubclass::new,
                PlainWithALong::new, PlainOfAPlain::new, PlainWithAnObject::new);
        final int threads = 8;
        final int rounds = 300;
        ConcurrentLinkedQueue<Throwable> failures = new ConcurrentLinkedQueue<>();
        CountDownLatch start = new CountDownLatch(1);
        AtomicBoolean done = new AtomicBoolean();
        List<Thread> workers = new ArrayList<>();
        for (int t = 0; t < threads; t++) {
            final int seed = t;
            workers.add(new Thread(() -> {
                try {
                    start.await();
                    for (int r = 0; r < rounds; r++) {
                        for (int k = 0; k < makers.size(); k++) {
                            final int value = seed * 1_000_000 + r * 100 + k;
                            PINT w = makers.get((k + seed + r) % makers.size()).apply(value);
                            try (w) {
                                long own = nativeHandle(w);
                                if (own == 0) throw new AssertionError(w.getClass().getSimpleName() + ": no cell in its own handle");
                                if (own != w.address() && w.address() != 0) {
                                    throw new AssertionError(w.getClass().getSimpleName() + ": the inherited handle was written");
                                }
                                if (w.intValue() != value) throw new AssertionError(w.getClass().getSimpleName() + " read " + w.intValue());
                                w.setIntValue(-value);
                                if (w.intValue() != -value) throw new AssertionError(w.getClass().getSimpleName() + " read back " + w.intValue());
                            }
                        }
                    }
                } catch (Throwable e) {
                    failures.add(e);
                }
            }));
        }
        Thread reloader = new Thread(() -> {
            try {
                start.await();
                for (int i = 0; !done.get(); i++) {
                    useAFreshClass(i);
                    if (i % 8 == 0) System.gc();
                }
            } catch (Throwable e) {
                failures.add(e);
            }
        });
        for (Thread th : workers) th.start();
        reloader.start();
        start.countDown();
        for (Thread th : workers) th.join();
        done.set(true);
        reloader.join();
        if (!failures.isEmpty()) {
            AssertionError error = new AssertionError(failures.size() + " thread(s) failed", failures.peek());
            throw error;
        }
    }

    /** A wrapper class that {@link ChildFirstLoader} defines afresh in each loader. */
    public static final class Reloaded extends PINT {
        /** @param value the first value of the cell */
        public Reloaded(int value) {
            super(value);
        }
    }

    /** Defines its own {@link Reloaded} from the same class file; everything else comes from the parent. */
    static final class ChildFirstLoader extends ClassLoader {
        ChildFirstLoader() {
            super(ClassIdentityTest.class.getClassLoader());
        }

        @Override
        protected Class<?> loadClass(String name, boolean resolve) throws ClassNotFoundException {
            if (!name.equals(Reloaded.class.getName())) {
                return super.loadClass(name, resolve);
            }
            synchronized (getClassLoadingLock(name)) {
                Class<?> loaded = findLoadedClass(name);
                if (loaded == null) {
                    byte[] bytes;
                    try (InputStream in = getParent().getResourceAsStream(name.replace('.', '/') + ".class")) {
                        bytes = in.readAllBytes();
                    } catch (IOException e) {
                        throw new ClassNotFoundException(name, e);
                    }
                    loaded = defineClass(name, bytes, 0, bytes.length);
                }
                return loaded;
            }
        }
    }

    @Test
    void aFieldThatHidesTheHandleIsTheOneTheNativesUse() {
        try (PINT plain = new PINT(1); HidingPints.ShadowingPint shadow = new HidingPints.ShadowingPint(2)) {
            // Several rounds, alternating the two classes at the same natives.
            for (int i = 0; i < 4; i++) {
                plain.setIntValue(10 + i);
                shadow.setIntValue(20 + i);
                assertEquals(10 + i, plain.intValue());
                assertEquals(20 + i, shadow.intValue());
            }
            assertNotEquals(0, shadow.ownHandle(), "the cell's address is in the subclass's own field");
            assertEquals(0, shadow.address(), "the inherited field is left alone");
            assertNotEquals(0, plain.address());
        }
    }

    @Test
    void closingAWrapperWithItsOwnHandleLeavesNoAddressOfTheFreedCell() {
        for (IntFunction<PINT> make : List.<IntFunction<PINT>>of(HidingPints.ShadowingPint::new,
                HidingPints.HidingAfterOneLong::new, HidingPints.HidingAfterTwoInts::new)) {
            PINT p = make.apply(7);
            assertNotEquals(0, ((HidingPints.OwnHandle) p).ownHandle());
            p.close();
            // The freed cell's address is gone from the field the natives use, so every accessor
            // refuses the released wrapper instead of reading or writing freed memory.
            assertEquals(0, ((HidingPints.OwnHandle) p).ownHandle(), p.getClass().getName());
            assertTrue(p.isNULL());
            assertThrows(IllegalStateException.class, p::intValue);
            assertThrows(IllegalStateException.class, () -> p.setIntValue(1));
            p.close();  // a second release does nothing
        }
    }

    /** A subclass with a field of the name in which the library may number an object's class. */
    static final class NumberFieldPint extends PINT {
        int classToken = 12345;

        NumberFieldPint(int value) {
            super(value);
        }
    }

    @Test
    void aSubclassFieldNamedLikeTheClassNumberIsLeftAlone() {
        try (PINT plain = new PINT(1); NumberFieldPint own = new NumberFieldPint(2)) {
            for (int i = 0; i < 4; i++) {
                plain.setIntValue(10 + i);
                own.setIntValue(20 + i);
                assertEquals(10 + i, plain.intValue());
                assertEquals(20 + i, own.intValue());
            }
            assertEquals(12345, own.classToken);
            own.classToken = 7;  // a value that may be another class's number
            own.setIntValue(30);
            assertEquals(30, own.intValue());
            plain.setIntValue(40);
            assertEquals(40, plain.intValue());
        }
    }

    /** Makes, uses and closes a Reloaded of a new loader; returns the loader, weakly. */
    private static WeakReference<ClassLoader> useAFreshClass(int value) throws Exception {
        ChildFirstLoader loader = new ChildFirstLoader();
        Class<?> cls = loader.loadClass(Reloaded.class.getName());
        assertNotSame(Reloaded.class, cls);
        try (PINT wrapper = (PINT) cls.getConstructor(int.class).newInstance(value)) {
            for (int i = 0; i < 4; i++) {
                wrapper.setIntValue(value + i);
                assertEquals(value + i, wrapper.intValue());
            }
        }
        return new WeakReference<>(loader);
    }

    private static void awaitCollection(WeakReference<?> ref) throws InterruptedException {
        for (int i = 0; i < 500 && ref.get() != null; i++) {
            System.gc();
            System.runFinalization();
            Thread.sleep(10);
        }
    }

    @Test
    void aLoaderWhoseClassesTheNativesUsedIsCollectedAndTheNextOneWorks() throws Exception {
        WeakReference<ClassLoader> first = useAFreshClass(100);
        awaitCollection(first);
        assertNull(first.get(), "nothing of the library keeps a dropped loader's classes reachable");
        WeakReference<ClassLoader> second = useAFreshClass(200);
        awaitCollection(second);
        assertNull(second.get());
        try (PINT plain = new PINT(7)) {
            assertEquals(7, plain.intValue());
        }
    }
}
