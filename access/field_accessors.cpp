// The scalar field accessors for generated code: handle, opaque and the primitive value fields.
#include "access/accessor_rows.h"
#include "frame/field_lookup.h"
#include "frame/names.h"

using qev::frame::FieldSite;
using qev::frame::ReadField;
using qev::frame::WriteField;
namespace names = qev::frame;

// The handle and opaque pairs read and write an address-typed field through ReadField and
// WriteField, sharing the signature kAddressSig and differing only in field name. Each function's
// static FieldSite is built once, on its first call, and then serves every later call of that one
// accessor.
QEV_EXPORT QEVDJAddress JNICALL QEVDJgetHandle(JNIEnv *env, jobject obj) noexcept {
  static FieldSite field{names::kHandleField, names::kAddressSig};
  return ReadField<QEVDJAddress>(env, obj, field);
}
QEV_EXPORT void JNICALL QEVDJsetHandle(JNIEnv *env, jobject obj, QEVDJAddress value) noexcept {
  static FieldSite field{names::kHandleField, names::kAddressSig};
  WriteField<QEVDJAddress>(env, obj, field, value);
}
QEV_EXPORT QEVDJAddress JNICALL QEVDJgetOpaque(JNIEnv *env, jobject obj) noexcept {
  static FieldSite field{names::kOpaqueField, names::kAddressSig};
  return ReadField<QEVDJAddress>(env, obj, field);
}
QEV_EXPORT void JNICALL QEVDJsetOpaque(JNIEnv *env, jobject obj, QEVDJAddress value) noexcept {
  static FieldSite field{names::kOpaqueField, names::kAddressSig};
  WriteField<QEVDJAddress>(env, obj, field, value);
}

// Each row stamps a getter and setter of the field `value` with the row's JNI type and signature.
// For example, X(Int, jint, "I") gives QEVDJgetInt and QEVDJsetInt over an int field, each with
// its own static FieldSite.
#define QEV_STAMP_VALUE_ACCESSORS(Name, JType, sig)                                        \
  QEV_EXPORT JType JNICALL QEVDJget##Name(JNIEnv *env, jobject obj) noexcept {             \
    static FieldSite field{names::kValueField, sig};                                       \
    return ReadField<JType>(env, obj, field);                                              \
  }                                                                                        \
  QEV_EXPORT void JNICALL QEVDJset##Name(JNIEnv *env, jobject obj, JType value) noexcept { \
    static FieldSite field{names::kValueField, sig};                                       \
    WriteField<JType>(env, obj, field, value);                                             \
  }
// A new row in QEV_VALUE_FIELD_ROWS adds its pair here with no other edit. The macro is undefined
// right after, so the name cannot leak into later stamping.
QEV_VALUE_FIELD_ROWS(QEV_STAMP_VALUE_ACCESSORS)
#undef QEV_STAMP_VALUE_ACCESSORS
