package com.zelmo.qev.nuv.j2cppaccess;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertNull;

import java.io.IOException;
import java.io.InputStream;
import java.lang.ref.WeakReference;
import org.junit.jupiter.api.Test;

/**
 * The natives find fields and methods in the exact class of each object, whether they look them up
 * on every call or remember what they found: a subclass that declares its own field of a wrapper's
 * name gets that field, a class loader whose classes the natives have used can still be collected,
 * and a later class of the same name from another loader works.
 */
class ClassIdentityTest {
    /** A PINT whose own {@code handle} hides the one every wrapper inherits. */
    static final class ShadowingPint extends PINT {
        /** Written and read by the natives, which look the field up in this class. */
        long handle;

        ShadowingPint(int value) {
            super(value);
        }

        long ownHandle() {
            return handle;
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
        try (PINT plain = new PINT(1); ShadowingPint shadow = new ShadowingPint(2)) {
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
        for (int i = 0; i < 100 && ref.get() != null; i++) {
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
