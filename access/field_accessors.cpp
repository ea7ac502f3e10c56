// The scalar field accessors for generated code: handle, opaque and the primitive value fields.
#include "access/accessor_rows.h"
#include "frame/field_lookup.h"
#include "frame/names.h"

using j2ca::frame::FieldSite;
using j2ca::frame::ReadField;
using j2ca::frame::WriteField;
namespace names = j2ca::frame;

J2CA_EXPORT QEVDJAddress JNICALL QEVDJgetHandle(JNIEnv *env, jobject obj) noexcept {
  static FieldSite field{names::kHandleField, names::kAddressSig};
  return ReadField<QEVDJAddress>(env, obj, field);
}
J2CA_EXPORT void JNICALL QEVDJsetHandle(JNIEnv *env, jobject obj, QEVDJAddress value) noexcept {
  static FieldSite field{names::kHandleField, names::kAddressSig};
  WriteField<QEVDJAddress>(env, obj, field, value);
}
J2CA_EXPORT QEVDJAddress JNICALL QEVDJgetOpaque(JNIEnv *env, jobject obj) noexcept {
  static FieldSite field{names::kOpaqueField, names::kAddressSig};
  return ReadField<QEVDJAddress>(env, obj, field);
}
J2CA_EXPORT void JNICALL QEVDJsetOpaque(JNIEnv *env, jobject obj, QEVDJAddress value) noexcept {
  static FieldSite field{names::kOpaqueField, names::kAddressSig};
  WriteField<QEVDJAddress>(env, obj, field, value);
}

#define J2CA_STAMP_VALUE_ACCESSORS(Name, JType, sig)                                  \
  J2CA_EXPORT JType JNICALL QEVDJget##Name(JNIEnv *env, jobject obj) noexcept {                \
    static FieldSite field{names::kValueField, sig};                                            \
    return ReadField<JType>(env, obj, field);                                                   \
  }                                                                                             \
  J2CA_EXPORT void JNICALL QEVDJset##Name(JNIEnv *env, jobject obj, JType value) noexcept {    \
    static FieldSite field{names::kValueField, sig};                                            \
    WriteField<JType>(env, obj, field, value);                                                  \
  }
J2CA_VALUE_FIELD_ROWS(J2CA_STAMP_VALUE_ACCESSORS)
#undef J2CA_STAMP_VALUE_ACCESSORS
