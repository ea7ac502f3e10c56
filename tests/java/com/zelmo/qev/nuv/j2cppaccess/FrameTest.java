package com.zelmo.qev.nuv.j2cppaccess;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.util.Set;

import org.junit.jupiter.api.Test;

class FrameTest {
    @Test
    void allThreeFixFloatNativesReturnTheSameMaskedWord() {
        __J2CPP_.fixFloat();  // whatever the word was, the underflow mask is set from here on
        int a = __J2CPP_.fixFloat();
        int b = __Finalizer_.fixFloat();
        int c = __OpFix_.fixFloat();
        assertNotEquals(0, a & 0x10, "underflow mask set");
        assertEquals(a, b);
        assertEquals(b, c);
        assertEquals(0, a & 0xFFFF0000, "a 16-bit word, zero-extended");
    }

    /**
     * A Java thread runs with every exception masked and rounding to nearest; on the two 64-bit
     * targets the word says so the same way (the 32-bit JVM sets a narrower x87 precision).
     */
    @Test
    void aJavaThreadReadsTheSameWordOnX86_64AndAarch64() throws InterruptedException {
        assumeTrue(Set.of("amd64", "x86_64", "aarch64").contains(System.getProperty("os.arch")),
                "a 64-bit target");
        int[] words = new int[2];
        Thread thread = new Thread(() -> {
            words[0] = __OpFix_.fixFloat();
            words[1] = __J2CPP_.fixFloat();
        });
        thread.start();
        thread.join();
        assertEquals(0x037F, words[0]);
        assertEquals(0x037F, words[1]);
    }
}
