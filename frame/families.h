// The row lists of the library's families: one row per member. Everything that needs a family reads
// its list here: the C++ files that stamp the natives and exports, the declarations in
// frame/natives.h, the build (which generates the Java classes and the exported-name list from these
// lines) and the tests' tables. Adding a member is one row.
//
// The build reads each row as it is written: one row per line, `X(` first, arguments separated by
// ", ", a quoted text last where a row has one. Keep that shape.
#ifndef J2CA_FRAME_FAMILIES_H_
#define J2CA_FRAME_FAMILIES_H_

// The numeric pointer and reference wrappers: each row is the P class and the R class of one C cell
// type. X(TYPE token, C cell type, JNI value type, creation suffix, getter, setter, "how values cross",
// "the getter's range", both for the Javadoc).
#define J2CA_NUMERIC_ROWS(X)                                                                                  \
  X(INT, int, jint, I, intValue, setIntValue, "stored and returned unchanged.", "-2147483648 to 2147483647") \
  X(SHORT, short, jshort, S, shortValue, setShortValue, "stored and returned unchanged.", "-32768 to 32767") \
  X(LONG, long, jlong, J, longValue, setLongValue, "the cell is as wide as C long on this platform: a 4-byte cell keeps the low 32 bits and reads back sign-extended.", "-2147483648 to 2147483647 where C long has 4 bytes (i386), every long where it has 8") \
  X(DOUBLE, double, jdouble, D, doubleValue, setDoubleValue, "every bit is kept.", "any double, bit for bit (NaN payloads and -0.0 included)") \
  X(FLOAT, float, jfloat, F, floatValue, setFloatValue, "every bit is kept, and the value is never widened to double.", "any float, bit for bit (NaN payloads and -0.0 included)") \
  X(UINT, unsigned int, jlong, uI, uintValue, setUintValue, "the low 32 bits are stored and read back without sign (0 to 4294967295).", "0 to 4294967295") \
  X(USHORT, unsigned short, jint, uS, ushortValue, setUshortValue, "the low 16 bits are stored and read back without sign (0 to 65535).", "0 to 65535") \
  X(ULONG, unsigned long, jlong, uJ, ulongValue, setUlongValue, "the cell is as wide as C unsigned long on this platform: a 4-byte cell reads back without sign and an 8-byte cell as the bit pattern of the Java long.", "0 to 4294967295 where C unsigned long has 4 bytes (i386), and where it has 8 the C value's bit pattern, negative from 2^63 on (Long.toUnsignedString gives the C value)")

// The byte-string pointer wrappers: one row per class, naming the element type that C++ code sees
// through the buffer's address. The three behave alike; the element's signedness matters only to
// that C++ code. X(class, C element type)
#define J2CA_BYTE_STRING_ROWS(X) \
  X(PCHAR, char)                 \
  X(PUCHAR, unsigned char)       \
  X(PSCHAR, signed char)

// The narrow character wrappers that move both a Java char and a Java byte.
// X(class, C cell type, character getter, character setter)
#define J2CA_NARROW_CHAR_ROWS(X)                \
  X(RCHAR, char, charValue, setCharValue)       \
  X(RUCHAR, unsigned char, ucharValue, setUcharValue)

// The natives that belong to no stamped family: the wide-string wrapper's share of the string
// natives is stamped with the byte strings' shape, these are written out one by one.
// X(class token, method token, return type, parameter types after the JNI environment)
#define J2CA_SINGLE_NATIVES(X)                              \
  X(RSCHAR, InitRSCHAR_1p, void, jobject)                   \
  X(RSCHAR, InitRSCHAR_1pB, void, jobject, jbyte)           \
  X(RSCHAR, scharValue, jbyte, jobject)                     \
  X(RSCHAR, setScharValue, void, jobject, jbyte)            \
  X(RSCHAR, finalizer, void, jobject)                       \
  X(RWCHAR, InitRWCHAR_1p, void, jobject)                   \
  X(RWCHAR, InitRWCHAR_1pC, void, jobject, jchar)           \
  X(RWCHAR, InitRWCHAR_1pBa, void, jobject, jbyteArray)     \
  X(RWCHAR, wcharValue, jchar, jobject)                     \
  X(RWCHAR, byteValue, jbyteArray, jobject)                 \
  X(RWCHAR, setWcharValue, void, jobject, jchar)            \
  X(RWCHAR, setWcharValue_1pB, void, jobject, jbyteArray)   \
  X(RWCHAR, finalizer, void, jobject)                       \
  X(_1_1J2CPP_1, isNULL, jboolean, jobject)                 \
  X(_1_1J2CPP_1, deletep, void, jobject)                    \
  X(_1_1J2CPP_1, fixFloat, jint, jclass)                    \
  X(_1_1Finalizer_1, fixFloat, jint, jclass)                \
  X(_1_1OpFix_1, fixFloat, jint, jclass)

// The wide-string wrapper: the string shape with 16-bit units. X(class, C unit type)
#define J2CA_WIDE_STRING_ROWS(X) X(PWCHAR, jchar)

// The scalar field accessors QEVDJget<Name> and QEVDJset<Name> of the field `value`.
// X(Name, JNI type, field signature)
#define J2CA_VALUE_FIELD_ROWS(X) \
  X(Int, jint, "I")              \
  X(Short, jshort, "S")          \
  X(Long, jlong, "J")            \
  X(Float, jfloat, "F")          \
  X(Double, jdouble, "D")        \
  X(Byte, jbyte, "B")

// The plain array accessors QEVDJget<Name>Array and QEVDJset<Name>Array. Class and signature tokens
// name constants of frame/names.h.
// X(Name, C element type, value class, Java type of `value`, field signature, constructor signature)
#define J2CA_PLAIN_ARRAY_ROWS(X)                                      \
  X(UChar, unsigned char, kUcharClass, jchar, kCharSig, kCharCtorSig) \
  X(WChar, jchar, kWcharClass, jchar, kCharSig, kCharCtorSig)         \
  X(SChar, signed char, kScharClass, jbyte, kByteSig, kByteCtorSig)   \
  X(UShort, unsigned short, kUshortClass, jint, kIntSig, kIntCtorSig) \
  X(UInt, unsigned int, kUintClass, jlong, kLongSig, kLongCtorSig)    \
  X(ULong, unsigned long, kUlongClass, jlong, kLongSig, kLongCtorSig)

#endif  // J2CA_FRAME_FAMILIES_H_
