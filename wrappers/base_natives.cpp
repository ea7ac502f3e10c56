// The natives of the package's base classes: __J2CPP_'s isNULL and deletep, and the fixFloat
// natives of __J2CPP_, __Finalizer_ and __OpFix_.
#include "frame/field_lookup.h"
#include "frame/fix_float.h"
#include "frame/names.h"
#include "java_natives.h"  // the declarations that the natives defined here must match
#include "registry/protocols.h"

namespace qev::wrappers {
namespace {

// Whether the object's handle is 0; a class without the field reads as 0, with NoSuchFieldError
// pending.
jboolean IsNull(JNIEnv *env, jobject self) noexcept {
  static frame::FieldSite handle{frame::kHandleField, frame::kAddressSig};
  jfieldID id = frame::NativeField(env, self, handle);
  if (id == nullptr) return JNI_TRUE;
  return frame::FieldCalls<QEVDJAddress>::Read(env, self, id) == 0 ? JNI_TRUE : JNI_FALSE;
}

}  // namespace
}  // namespace qev::wrappers

QEV_EXPORT jboolean JNICALL Java_com_zelmo_qev_nuv_j2cppaccess__1_1J2CPP_1_isNULL(JNIEnv *env, jobject self) {
  return qev::wrappers::IsNull(env, self);
}

QEV_EXPORT void JNICALL Java_com_zelmo_qev_nuv_j2cppaccess__1_1J2CPP_1_deletep(JNIEnv *env, jobject self) {
  qev::registry::ReleaseCell(env, self, qev::registry::ReleaseMode::kDeletep);
}

// Static natives: each receives its class, which is not touched.
QEV_EXPORT jint JNICALL Java_com_zelmo_qev_nuv_j2cppaccess__1_1J2CPP_1_fixFloat(JNIEnv *, jclass) {
  return qev::frame::FixFloat();
}
QEV_EXPORT jint JNICALL Java_com_zelmo_qev_nuv_j2cppaccess__1_1Finalizer_1_fixFloat(JNIEnv *, jclass) {
  return qev::frame::FixFloat();
}
QEV_EXPORT jint JNICALL Java_com_zelmo_qev_nuv_j2cppaccess__1_1OpFix_1_fixFloat(JNIEnv *, jclass) {
  return qev::frame::FixFloat();
}
