package com.zelmo.qev.nuv.j2cppaccess;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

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
}
