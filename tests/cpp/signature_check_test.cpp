// Compile-time check that the natives the library defines have the types the Java classes declare:
// the headers that javac -h writes for the package are included here (never where the natives are
// defined), and the row lists that stamp the natives state what each one must be.
#include <gtest/gtest.h>

#include <type_traits>

#include "all_javac_headers.h"
#include "frame/names.h"
#include "frame/families.h"

// For one wrapper class, each assertion takes the declared type of a native from the javac headers
// and demands an exact match, so a different return or parameter type stops the build. Token
// pasting builds the method names: for a Class PX with suffix S, the second assertion names
// InitPX_1pS, which must take one J after the environment and object.
#define QEV_CHECK_NUMERIC_CLASS(Class, C, J, suffix, getter, setter)                                        \
  static_assert(std::is_same_v<decltype(J2CA_NATIVE(Class, Init##Class##_1p)), void(JNIEnv *, jobject)>);   \
  static_assert(                                                                                           \
      std::is_same_v<decltype(J2CA_NATIVE(Class, Init##Class##_1p##suffix)), void(JNIEnv *, jobject, J)>); \
  static_assert(std::is_same_v<decltype(J2CA_NATIVE(Class, getter)), J(JNIEnv *, jobject)>);               \
  static_assert(std::is_same_v<decltype(J2CA_NATIVE(Class, setter)), void(JNIEnv *, jobject, J)>);         \
  static_assert(std::is_same_v<decltype(J2CA_NATIVE(Class, finalizer)), void(JNIEnv *, jobject)>);
// Each numeric row stands for two classes, P##T and R##T, and both must have the same natives with
// the same types; the trailing arguments take up any further columns of the row.
#define QEV_CHECK_NUMERIC_ROW(T, C, J, suffix, getter, setter, ...) \
  QEV_CHECK_NUMERIC_CLASS(P##T, C, J, suffix, getter, setter)  \
  QEV_CHECK_NUMERIC_CLASS(R##T, C, J, suffix, getter, setter)
// Expands the row macro once for every row in the numeric list, so a row added to that list is
// checked here with no change to this file.
J2CA_NUMERIC_ROWS(QEV_CHECK_NUMERIC_ROW)

template <typename F, typename R, typename... A>
constexpr bool kIs = std::is_same_v<F, R(JNIEnv *, jobject, A...)>;

// kIs adds the JNIEnv pointer and jobject that every instance native takes. A string class is
// checked for three constructors (size, String, byte array), the two conversions, the two setters
// and the finalizer.
#define QEV_CHECK_STRING_CLASS(Class, ...)                                                 \
  static_assert(kIs<decltype(J2CA_NATIVE(Class, Init##Class##_1pI)), void, jint>);         \
  static_assert(                                                                           \
      kIs<decltype(J2CA_NATIVE(Class, Init##Class##_1pLjava_1lang_1String)), void, jstring>); \
  static_assert(kIs<decltype(J2CA_NATIVE(Class, Init##Class##_1pBa)), void, jbyteArray>);  \
  static_assert(kIs<decltype(J2CA_NATIVE(Class, toString_1p)), jstring>);                  \
  static_assert(kIs<decltype(J2CA_NATIVE(Class, toBytes_1p)), jbyteArray>);                \
  static_assert(kIs<decltype(J2CA_NATIVE(Class, setString_1pS)), void, jstring>);          \
  static_assert(kIs<decltype(J2CA_NATIVE(Class, setByte_1pBa)), void, jbyteArray>);        \
  static_assert(kIs<decltype(J2CA_NATIVE(Class, finalizer)), void>);
// The byte and wide string families go through the same checks, so both must declare the same
// natives with the same Java types.
J2CA_BYTE_STRING_ROWS(QEV_CHECK_STRING_CLASS)
J2CA_WIDE_STRING_ROWS(QEV_CHECK_STRING_CLASS)

#define QEV_CHECK_NARROW_CHAR_CLASS(Class, C, getter, setter)                     \
  static_assert(kIs<decltype(J2CA_NATIVE(Class, Init##Class##_1p)), void>);       \
  static_assert(kIs<decltype(J2CA_NATIVE(Class, Init##Class##_1pC)), void, jchar>); \
  static_assert(kIs<decltype(J2CA_NATIVE(Class, Init##Class##_1pB)), void, jbyte>); \
  static_assert(kIs<decltype(J2CA_NATIVE(Class, getter)), jchar>);                \
  static_assert(kIs<decltype(J2CA_NATIVE(Class, byteValue)), jbyte>);             \
  static_assert(kIs<decltype(J2CA_NATIVE(Class, setter)), void, jchar>);          \
  static_assert(kIs<decltype(J2CA_NATIVE(Class, setter##_1pB)), void, jbyte>);    \
  static_assert(kIs<decltype(J2CA_NATIVE(Class, finalizer)), void>);
J2CA_NARROW_CHAR_ROWS(QEV_CHECK_NARROW_CHAR_CLASS)

// The natives written out one by one, among them the static fixFloat natives, which receive the class.
#define QEV_CHECK_SINGLE_NATIVE(Class, method, Ret, ...) \
  static_assert(std::is_same_v<decltype(J2CA_NATIVE(Class, method)), Ret(JNIEnv *, __VA_ARGS__)>);
J2CA_SINGLE_NATIVES(QEV_CHECK_SINGLE_NATIVE)

TEST(Signatures, MatchTheJavaDeclarations) { SUCCEED() << "checked at compile time"; }
