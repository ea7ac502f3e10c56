// Compile-time check that the natives the library defines have the types the Java classes declare:
// the headers that javac -h writes for the package are included here (never where the natives are
// defined), and the row lists that stamp the natives state what each one must be.
#include <gtest/gtest.h>

#include <type_traits>

#include "com_zelmo_qev_nuv_j2cppaccess_PDOUBLE.h"
#include "com_zelmo_qev_nuv_j2cppaccess_PFLOAT.h"
#include "com_zelmo_qev_nuv_j2cppaccess_PINT.h"
#include "com_zelmo_qev_nuv_j2cppaccess_PLONG.h"
#include "com_zelmo_qev_nuv_j2cppaccess_PSHORT.h"
#include "com_zelmo_qev_nuv_j2cppaccess_PUINT.h"
#include "com_zelmo_qev_nuv_j2cppaccess_PULONG.h"
#include "com_zelmo_qev_nuv_j2cppaccess_PUSHORT.h"
#include "com_zelmo_qev_nuv_j2cppaccess_RDOUBLE.h"
#include "com_zelmo_qev_nuv_j2cppaccess_RFLOAT.h"
#include "com_zelmo_qev_nuv_j2cppaccess_RINT.h"
#include "com_zelmo_qev_nuv_j2cppaccess_RLONG.h"
#include "com_zelmo_qev_nuv_j2cppaccess_RSHORT.h"
#include "com_zelmo_qev_nuv_j2cppaccess_RUINT.h"
#include "com_zelmo_qev_nuv_j2cppaccess_RULONG.h"
#include "com_zelmo_qev_nuv_j2cppaccess_RUSHORT.h"
#include "com_zelmo_qev_nuv_j2cppaccess_PCHAR.h"
#include "com_zelmo_qev_nuv_j2cppaccess_PSCHAR.h"
#include "com_zelmo_qev_nuv_j2cppaccess_PUCHAR.h"
#include "com_zelmo_qev_nuv_j2cppaccess_PWCHAR.h"
#include "com_zelmo_qev_nuv_j2cppaccess_RCHAR.h"
#include "com_zelmo_qev_nuv_j2cppaccess_RSCHAR.h"
#include "com_zelmo_qev_nuv_j2cppaccess_RUCHAR.h"
#include "com_zelmo_qev_nuv_j2cppaccess_RWCHAR.h"
#include "com_zelmo_qev_nuv_j2cppaccess___J2CPP_.h"
#include "com_zelmo_qev_nuv_j2cppaccess___Finalizer_.h"
#include "com_zelmo_qev_nuv_j2cppaccess___OpFix_.h"
#include "frame/names.h"
#include "frame/families.h"

#define QEV_CHECK_NUMERIC_CLASS(Class, C, J, suffix, getter, setter)                                        \
  static_assert(std::is_same_v<decltype(J2CA_NATIVE(Class, Init##Class##_1p)), void(JNIEnv *, jobject)>);   \
  static_assert(                                                                                           \
      std::is_same_v<decltype(J2CA_NATIVE(Class, Init##Class##_1p##suffix)), void(JNIEnv *, jobject, J)>); \
  static_assert(std::is_same_v<decltype(J2CA_NATIVE(Class, getter)), J(JNIEnv *, jobject)>);               \
  static_assert(std::is_same_v<decltype(J2CA_NATIVE(Class, setter)), void(JNIEnv *, jobject, J)>);         \
  static_assert(std::is_same_v<decltype(J2CA_NATIVE(Class, finalizer)), void(JNIEnv *, jobject)>);
#define QEV_CHECK_NUMERIC_ROW(T, C, J, suffix, getter, setter, ...) \
  QEV_CHECK_NUMERIC_CLASS(P##T, C, J, suffix, getter, setter)  \
  QEV_CHECK_NUMERIC_CLASS(R##T, C, J, suffix, getter, setter)
J2CA_NUMERIC_ROWS(QEV_CHECK_NUMERIC_ROW)

template <typename F, typename R, typename... A>
constexpr bool kIs = std::is_same_v<F, R(JNIEnv *, jobject, A...)>;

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
J2CA_BYTE_STRING_ROWS(QEV_CHECK_STRING_CLASS)
QEV_CHECK_STRING_CLASS(PWCHAR, jchar)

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

static_assert(kIs<decltype(J2CA_NATIVE(RSCHAR, InitRSCHAR_1p)), void>);
static_assert(kIs<decltype(J2CA_NATIVE(RSCHAR, InitRSCHAR_1pB)), void, jbyte>);
static_assert(kIs<decltype(J2CA_NATIVE(RSCHAR, scharValue)), jbyte>);
static_assert(kIs<decltype(J2CA_NATIVE(RSCHAR, setScharValue)), void, jbyte>);
static_assert(kIs<decltype(J2CA_NATIVE(RSCHAR, finalizer)), void>);
static_assert(kIs<decltype(J2CA_NATIVE(RWCHAR, InitRWCHAR_1p)), void>);
static_assert(kIs<decltype(J2CA_NATIVE(RWCHAR, InitRWCHAR_1pC)), void, jchar>);
static_assert(kIs<decltype(J2CA_NATIVE(RWCHAR, InitRWCHAR_1pBa)), void, jbyteArray>);
static_assert(kIs<decltype(J2CA_NATIVE(RWCHAR, wcharValue)), jchar>);
static_assert(kIs<decltype(J2CA_NATIVE(RWCHAR, byteValue)), jbyteArray>);
static_assert(kIs<decltype(J2CA_NATIVE(RWCHAR, setWcharValue)), void, jchar>);
static_assert(kIs<decltype(J2CA_NATIVE(RWCHAR, setWcharValue_1pB)), void, jbyteArray>);
static_assert(kIs<decltype(J2CA_NATIVE(RWCHAR, finalizer)), void>);

// fixFloat is a static native on the Java side: it receives the class.
static_assert(std::is_same_v<decltype(J2CA_NATIVE(_1_1J2CPP_1, fixFloat)), jint(JNIEnv *, jclass)>);
static_assert(std::is_same_v<decltype(J2CA_NATIVE(_1_1Finalizer_1, fixFloat)), jint(JNIEnv *, jclass)>);
static_assert(std::is_same_v<decltype(J2CA_NATIVE(_1_1OpFix_1, fixFloat)), jint(JNIEnv *, jclass)>);
static_assert(std::is_same_v<decltype(J2CA_NATIVE(_1_1J2CPP_1, isNULL)), jboolean(JNIEnv *, jobject)>);
static_assert(std::is_same_v<decltype(J2CA_NATIVE(_1_1J2CPP_1, deletep)), void(JNIEnv *, jobject)>);

TEST(Signatures, MatchTheJavaDeclarations) { SUCCEED() << "checked at compile time"; }
