// The scalar field accessors for generated code: handle, opaque and the primitive value fields.
#include "frame/families.h"
#include "frame/field_lookup.h"
#include "frame/names.h"

using j2ca::frame::ReadField;
using j2ca::frame::WriteField;
namespace names = j2ca::frame;

J2CA_EXPORT QEVDJAddress JNICALL QEVDJgetHandle(JNIEnv *env, jobject obj) noexcept {
  return ReadField<QEVDJAddress>(env, obj, names::kHandleField, names::kAddressSig);
}
J2CA_EXPORT void JNICALL QEVDJsetHandle(JNIEnv *env, jobject obj, QEVDJAddress value) noexcept {
  WriteField<QEVDJAddress>(env, obj, names::kHandleField, names::kAddressSig, value);
}
J2CA_EXPORT QEVDJAddress JNICALL QEVDJgetOpaque(JNIEnv *env, jobject obj) noexcept {
  return ReadField<QEVDJAddress>(env, obj, names::kOpaqueField, names::kAddressSig);
}
J2CA_EXPORT void JNICALL QEVDJsetOpaque(JNIEnv *env, jobject obj, QEVDJAddress value) noexcept {
  WriteField<QEVDJAddress>(env, obj, names::kOpaqueField, names::kAddressSig, value);
}

#define J2CA_STAMP_VALUE_ACCESSORS(Name, JType, sig)                                  \
  J2CA_EXPORT JType JNICALL QEVDJget##Name(JNIEnv *env, jobject obj) noexcept {                \
    return ReadField<JType>(env, obj, names::kValueField, sig);                                 \
  }                                                                                             \
  J2CA_EXPORT void JNICALL QEVDJset##Name(JNIEnv *env, jobject obj, JType value) noexcept {    \
    WriteField<JType>(env, obj, names::kValueField, sig, value);                                \
  }
J2CA_VALUE_FIELD_ROWS(J2CA_STAMP_VALUE_ACCESSORS)
#undef J2CA_STAMP_VALUE_ACCESSORS
