// Declarations of every JNI native of the library, stamped from the row lists. The files that define
// the natives include it, so a definition whose types differ from its declaration does not compile;
// the tests call the natives through it. The types themselves are checked against the headers that
// javac writes for the Java classes (tests/cpp/signature_check_test.cpp).
#ifndef J2CA_FRAME_NATIVES_H_
#define J2CA_FRAME_NATIVES_H_

#include <jni.h>

#include "families.h"
#include "names.h"

#define J2CA_DECLARE_NATIVE(Class, method, Ret, ...) \
  JNIEXPORT Ret JNICALL J2CA_NATIVE(Class, method)(JNIEnv *, __VA_ARGS__) noexcept;

#define J2CA_DECLARE_NUMERIC_CLASS(Class, J, suffix, getter, setter)       \
  J2CA_DECLARE_NATIVE(Class, Init##Class##_1p, void, jobject)              \
  J2CA_DECLARE_NATIVE(Class, Init##Class##_1p##suffix, void, jobject, J)   \
  J2CA_DECLARE_NATIVE(Class, getter, J, jobject)                           \
  J2CA_DECLARE_NATIVE(Class, setter, void, jobject, J)                     \
  J2CA_DECLARE_NATIVE(Class, finalizer, void, jobject)
#define J2CA_DECLARE_NUMERIC_ROW(T, C, J, suffix, getter, setter, ...) \
  J2CA_DECLARE_NUMERIC_CLASS(P##T, J, suffix, getter, setter)         \
  J2CA_DECLARE_NUMERIC_CLASS(R##T, J, suffix, getter, setter)

#define J2CA_DECLARE_STRING_CLASS(Class, ...)                                       \
  J2CA_DECLARE_NATIVE(Class, Init##Class##_1pI, void, jobject, jint)                \
  J2CA_DECLARE_NATIVE(Class, Init##Class##_1pLjava_1lang_1String, void, jobject, jstring) \
  J2CA_DECLARE_NATIVE(Class, Init##Class##_1pBa, void, jobject, jbyteArray)         \
  J2CA_DECLARE_NATIVE(Class, toString_1p, jstring, jobject)                         \
  J2CA_DECLARE_NATIVE(Class, toBytes_1p, jbyteArray, jobject)                       \
  J2CA_DECLARE_NATIVE(Class, setString_1pS, void, jobject, jstring)                 \
  J2CA_DECLARE_NATIVE(Class, setByte_1pBa, void, jobject, jbyteArray)               \
  J2CA_DECLARE_NATIVE(Class, finalizer, void, jobject)

#define J2CA_DECLARE_NARROW_CHAR_CLASS(Class, C, getter, setter)       \
  J2CA_DECLARE_NATIVE(Class, Init##Class##_1p, void, jobject)          \
  J2CA_DECLARE_NATIVE(Class, Init##Class##_1pC, void, jobject, jchar)  \
  J2CA_DECLARE_NATIVE(Class, Init##Class##_1pB, void, jobject, jbyte)  \
  J2CA_DECLARE_NATIVE(Class, getter, jchar, jobject)                   \
  J2CA_DECLARE_NATIVE(Class, byteValue, jbyte, jobject)                \
  J2CA_DECLARE_NATIVE(Class, setter, void, jobject, jchar)             \
  J2CA_DECLARE_NATIVE(Class, setter##_1pB, void, jobject, jbyte)       \
  J2CA_DECLARE_NATIVE(Class, finalizer, void, jobject)

extern "C" {
J2CA_NUMERIC_ROWS(J2CA_DECLARE_NUMERIC_ROW)
J2CA_BYTE_STRING_ROWS(J2CA_DECLARE_STRING_CLASS)
J2CA_WIDE_STRING_ROWS(J2CA_DECLARE_STRING_CLASS)
J2CA_NARROW_CHAR_ROWS(J2CA_DECLARE_NARROW_CHAR_CLASS)
J2CA_SINGLE_NATIVES(J2CA_DECLARE_NATIVE)
}

#undef J2CA_DECLARE_NUMERIC_ROW
#undef J2CA_DECLARE_NUMERIC_CLASS
#undef J2CA_DECLARE_STRING_CLASS
#undef J2CA_DECLARE_NARROW_CHAR_CLASS
#undef J2CA_DECLARE_NATIVE

#endif  // J2CA_FRAME_NATIVES_H_
