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
#include "com_zelmo_qev_nuv_j2cppaccess___J2CPP_.h"
#include "com_zelmo_qev_nuv_j2cppaccess___Finalizer_.h"
#include "com_zelmo_qev_nuv_j2cppaccess___OpFix_.h"
#include "frame/names.h"
#include "wrappers/numeric_rows.h"

#define QEV_CHECK_NUMERIC_CLASS(Class, C, J, suffix, getter, setter)                                        \
  static_assert(std::is_same_v<decltype(J2CA_NATIVE(Class, Init##Class##_1p)), void(JNIEnv *, jobject)>);   \
  static_assert(                                                                                           \
      std::is_same_v<decltype(J2CA_NATIVE(Class, Init##Class##_1p##suffix)), void(JNIEnv *, jobject, J)>); \
  static_assert(std::is_same_v<decltype(J2CA_NATIVE(Class, getter)), J(JNIEnv *, jobject)>);               \
  static_assert(std::is_same_v<decltype(J2CA_NATIVE(Class, setter)), void(JNIEnv *, jobject, J)>);         \
  static_assert(std::is_same_v<decltype(J2CA_NATIVE(Class, finalizer)), void(JNIEnv *, jobject)>);
#define QEV_CHECK_NUMERIC_ROW(T, C, J, suffix, getter, setter) \
  QEV_CHECK_NUMERIC_CLASS(P##T, C, J, suffix, getter, setter)  \
  QEV_CHECK_NUMERIC_CLASS(R##T, C, J, suffix, getter, setter)
J2CA_NUMERIC_ROWS(QEV_CHECK_NUMERIC_ROW)

// fixFloat is a static native on the Java side: it receives the class.
static_assert(std::is_same_v<decltype(J2CA_NATIVE(_1_1J2CPP_1, fixFloat)), jint(JNIEnv *, jclass)>);
static_assert(std::is_same_v<decltype(J2CA_NATIVE(_1_1Finalizer_1, fixFloat)), jint(JNIEnv *, jclass)>);
static_assert(std::is_same_v<decltype(J2CA_NATIVE(_1_1OpFix_1, fixFloat)), jint(JNIEnv *, jclass)>);
static_assert(std::is_same_v<decltype(J2CA_NATIVE(_1_1J2CPP_1, isNULL)), jboolean(JNIEnv *, jobject)>);
static_assert(std::is_same_v<decltype(J2CA_NATIVE(_1_1J2CPP_1, deletep)), void(JNIEnv *, jobject)>);

TEST(Signatures, MatchTheJavaDeclarations) { SUCCEED() << "checked at compile time"; }
