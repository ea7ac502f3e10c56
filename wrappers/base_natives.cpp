// The natives of the package's base classes: __J2CPP_'s isNULL and deletep, and the fixFloat
// natives of __J2CPP_, __Finalizer_ and __OpFix_.
#include "frame/field_lookup.h"
#include "frame/fix_float.h"
#include "frame/handle.h"
#include "frame/names.h"
#include "java_natives.h"
#include "registry/protocols.h"

namespace j2ca::wrappers {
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
}  // namespace j2ca::wrappers

J2CA_EXPORT jboolean JNICALL J2CA_NATIVE(_1_1J2CPP_1, isNULL)(JNIEnv *env, jobject self) {
  return j2ca::wrappers::IsNull(env, self);
}

J2CA_EXPORT void JNICALL J2CA_NATIVE(_1_1J2CPP_1, deletep)(JNIEnv *env, jobject self) {
  j2ca::registry::ReleaseCell(env, self, j2ca::registry::ReleaseMode::kDeletep);
}

// Static natives: each receives its class, which is not touched.
J2CA_EXPORT jint JNICALL J2CA_NATIVE(_1_1J2CPP_1, fixFloat)(JNIEnv *, jclass) { return j2ca::frame::FixFloat(); }
J2CA_EXPORT jint JNICALL J2CA_NATIVE(_1_1Finalizer_1, fixFloat)(JNIEnv *, jclass) { return j2ca::frame::FixFloat(); }
J2CA_EXPORT jint JNICALL J2CA_NATIVE(_1_1OpFix_1, fixFloat)(JNIEnv *, jclass) { return j2ca::frame::FixFloat(); }
