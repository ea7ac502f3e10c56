// The row lists of the QEVDJ field and array accessors: one row per accessor pair. The files that
// stamp the accessors and the tests' tables read them. Adding an accessor pair is one row.
#ifndef QEV_ACCESS_ACCESSOR_ROWS_H_
#define QEV_ACCESS_ACCESSOR_ROWS_H_

// The scalar field accessors QEVDJget<Name> and QEVDJset<Name> of the field `value`.
// X(Name, JNI type, field signature)
#define QEV_VALUE_FIELD_ROWS(X) \
  X(Int, jint, "I")             \
  X(Short, jshort, "S")         \
  X(Long, jlong, "J")           \
  X(Float, jfloat, "F")         \
  X(Double, jdouble, "D")       \
  X(Byte, jbyte, "B")

// The plain array accessors QEVDJget<Name>Array and QEVDJset<Name>Array. Class and signature tokens
// name constants of frame/names.h.
// X(Name, C element type, value class, Java type of `value`, field signature, constructor signature)
#define QEV_PLAIN_ARRAY_ROWS(X)                                       \
  X(UChar, unsigned char, kUcharClass, jchar, kCharSig, kCharCtorSig) \
  X(WChar, jchar, kWcharClass, jchar, kCharSig, kCharCtorSig)         \
  X(SChar, signed char, kScharClass, jbyte, kByteSig, kByteCtorSig)   \
  X(UShort, unsigned short, kUshortClass, jint, kIntSig, kIntCtorSig) \
  X(UInt, unsigned int, kUintClass, jlong, kLongSig, kLongCtorSig)    \
  X(ULong, unsigned long, kUlongClass, jlong, kLongSig, kLongCtorSig)

#endif  // QEV_ACCESS_ACCESSOR_ROWS_H_
