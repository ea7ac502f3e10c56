// Row list of the twelve plain array accessors: one row stamps QEVDJget<Name>Array and
// QEVDJset<Name>Array, and drives the tests. Class and signature tokens name constants of
// frame/names.h.
// X(Name, C element type, value class, Java type of `value`, field signature, constructor signature)
#ifndef J2CA_ACCESS_ARRAY_ROWS_H_
#define J2CA_ACCESS_ARRAY_ROWS_H_

#define J2CA_PLAIN_ARRAY_ROWS(X)                                          \
  X(UChar, unsigned char, kUcharClass, jchar, kCharSig, kCharCtorSig)     \
  X(WChar, jchar, kWcharClass, jchar, kCharSig, kCharCtorSig)             \
  X(SChar, signed char, kScharClass, jbyte, kByteSig, kByteCtorSig)       \
  X(UShort, unsigned short, kUshortClass, jint, kIntSig, kIntCtorSig)     \
  X(UInt, unsigned int, kUintClass, jlong, kLongSig, kLongCtorSig)        \
  X(ULong, unsigned long, kUlongClass, jlong, kLongSig, kLongCtorSig)

#endif  // J2CA_ACCESS_ARRAY_ROWS_H_
