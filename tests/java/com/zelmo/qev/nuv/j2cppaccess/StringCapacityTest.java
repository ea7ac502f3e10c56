package com.zelmo.qev.nuv.j2cppaccess;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.lang.reflect.InvocationTargetException;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * capacity() of the string wrappers: the size of every buffer the library allocated, in the class's
 * units and with the terminator, however it was made and whatever was written into it since; 0 where
 * the library does not know the size; IllegalStateException once released. The text here is one that
 * every test locale converts for PWCHAR (ASCII), except where a row says otherwise.
 */
class StringCapacityTest {
    static List<String> classes() {
        List<String> names = new ArrayList<>(Families.BYTE_STRINGS);
        names.add("PWCHAR");
        return names;
    }

    static StringWrapper create(String name, Class<?> argumentType, Object argument) throws Throwable {
        try {
            return (StringWrapper) Class.forName("com.zelmo.qev.nuv.j2cppaccess." + name).getConstructor(argumentType)
                    .newInstance(argument);
        } catch (InvocationTargetException e) {
            throw e.getCause();
        }
    }

    /** How a buffer is made, and the capacity that gives, for every string class. */
    static Stream<Arguments> sizes() {
        Object[][] rows = {
            {"size 0", int.class, 0, 1},
            {"size 5", int.class, 5, 6},
            {"string abc", String.class, "abc", 4},
            {"empty string", String.class, "", 1},
            {"byte array of 3", byte[].class, new byte[] {0x61, 0x62, 0x63}, 4},
            {"byte array with a zero byte", byte[].class, new byte[] {0x41, 0, 0x42}, 4},
            {"empty byte array", byte[].class, new byte[0], 1},
        };
        List<Arguments> cases = new ArrayList<>();
        for (String name : classes()) {
            for (Object[] row : rows) {
                cases.add(Arguments.of(name, row[0], row[1], row[2], row[3]));
            }
        }
        // The byte strings hold the string's modified UTF-8 form: U+00E9 takes two bytes, U+4E2D
        // three, U+0000 two, a character beyond U+FFFF six.
        for (String name : Families.BYTE_STRINGS) {
            cases.add(Arguments.of(name, "string of 4 characters, 13 bytes", String.class,
                    "\u00e9\u4e2d\u0000\ud83d\ude00", 14));
        }
        cases.add(Arguments.of("PWCHAR", "char array of 3", char[].class, new char[] {'a', '\u4e2d', 0}, 4));
        cases.add(Arguments.of("PWCHAR", "empty char array", char[].class, new char[0], 1));
        return cases.stream();
    }

    /** The capacity of a new buffer, which no later write changes (in the fast build too, whose byte strings write ASCII through another native). */
    @ParameterizedTest(name = "{0} from {1}: {4}")
    @MethodSource("sizes")
    void capacityIsTheSizeOfTheBufferAndStays(String name, String label, Class<?> type, Object argument, long capacity)
            throws Throwable {
        try (StringWrapper w = create(name, type, argument)) {
            assertEquals(capacity, w.capacity());
            w.setString("");
            assertEquals(capacity, w.capacity());
            String fits = "x".repeat((int) capacity - 1);
            w.setString(fits);
            assertEquals(fits, w.toString());
            assertEquals(capacity, w.capacity());
            w.setBytes(new byte[(int) capacity - 1]);
            assertEquals(capacity, w.capacity());
            assertThrows(IndexOutOfBoundsException.class, () -> w.setString(fits + "y"));
            assertEquals(capacity, w.capacity());
            if (w instanceof PWCHAR p) {
                p.setUnits(fits);
                assertEquals(capacity, w.capacity());
            }
        }
    }

    /**
     * A wrapper that does not own its buffer has the size the library gave it, before and after C++
     * code took its entry out; a proxy for the same address is storage whose size only its maker knows.
     */
    @ParameterizedTest(name = "{0}")
    @MethodSource("classes")
    void capacityOfABufferLeftToCxx(String name) throws Throwable {
        Class<?> c = Class.forName("com.zelmo.qev.nuv.j2cppaccess." + name);
        StringWrapper w = (StringWrapper) c.getConstructor(int.class, boolean.class).newInstance(7, false);
        assertEquals(8, w.capacity());
        StringWrapper cxx = (StringWrapper) c.getConstructor(__NullConstructor_.class).newInstance(new __NullConstructor_());
        cxx.handle = w.handle;  // C++ code keeps the address
        assertEquals(0, cxx.capacity(), "a proxy");
        // While the buffer's wrapper is registered, the library knows its size, and every writer of the
        // proxy refuses a text that does not fit it.
        String tooLong = "abcdefgh";
        assertThrows(IndexOutOfBoundsException.class, () -> cxx.setString(tooLong));
        if (cxx instanceof PWCHAR p) {
            p.setString("kept");
            IndexOutOfBoundsException e = assertThrows(IndexOutOfBoundsException.class, () -> p.setUnits(tooLong));
            assertEquals("the text needs 9 16-bit units with its terminator but the C buffer holds 8", e.getMessage());
            assertEquals("kept", p.toString(), "nothing changes");
            p.setUnits("1234567");
            assertEquals("1234567", w.toString());
        }
        w.close();
        assertEquals(0, cxx.capacity(), "left to C++ code");
        cxx.delete_c_object = true;  // as C++ code would, taking the buffer over
        cxx.close();
    }

    /** Where the library does not know the size, capacity() says so with 0, never a guess; a released wrapper refuses. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("classes")
    void unknownSizes(String name) throws Throwable {
        Class<?> c = Class.forName("com.zelmo.qev.nuv.j2cppaccess." + name);
        StringWrapper none = (StringWrapper) c.getConstructor(__NullConstructor_.class).newInstance(new __NullConstructor_());
        assertEquals(0, none.capacity(), "a proxy whose handle is 0");
        try (StringWrapper w = create(name, int.class, 8)) {
            // A proxy for an address inside the buffer: storage the library did not hand out there.
            StringWrapper inside = (StringWrapper) c.getConstructor(__NullConstructor_.class).newInstance(new __NullConstructor_());
            inside.handle = w.handle + (w instanceof PWCHAR ? 2 : 1);
            assertEquals(0, inside.capacity(), "a proxy for storage the library did not allocate");
            inside.close();
            assertEquals(9, w.capacity(), "the buffer's own size is unchanged");
        }
        StringWrapper released = create(name, String.class, "abc");
        released.close();
        IllegalStateException e = assertThrows(IllegalStateException.class, released::capacity);
        assertEquals(name + " has been released", e.getMessage());
    }
}
