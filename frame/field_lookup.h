// Reading and writing one field of a Java object by the field-lookup idiom (object's class, field ID
// by name and signature, typed Get/Set). Shared by the scalar, character and array accessors.
#ifndef J2CA_FRAME_FIELD_LOOKUP_H_
#define J2CA_FRAME_FIELD_LOOKUP_H_

#include <jni.h>

#include "jni_guards.h"

namespace j2ca::frame {

template <typename J>
struct FieldCalls;

#define J2CA_FIELD_CALLS(JType, Get, Set)                                          \
  template <>                                                                      \
  struct FieldCalls<JType> {                                                       \
    static JType Read(JNIEnv *env, jobject obj, jfieldID id) noexcept {            \
      return env->Get(obj, id);                                                    \
    }                                                                              \
    static void Write(JNIEnv *env, jobject obj, jfieldID id, JType v) noexcept {   \
      env->Set(obj, id, v);                                                        \
    }                                                                              \
  };
J2CA_FIELD_CALLS(jint, GetIntField, SetIntField)
J2CA_FIELD_CALLS(jshort, GetShortField, SetShortField)
J2CA_FIELD_CALLS(jlong, GetLongField, SetLongField)
J2CA_FIELD_CALLS(jfloat, GetFloatField, SetFloatField)
J2CA_FIELD_CALLS(jdouble, GetDoubleField, SetDoubleField)
J2CA_FIELD_CALLS(jbyte, GetByteField, SetByteField)
J2CA_FIELD_CALLS(jchar, GetCharField, SetCharField)
J2CA_FIELD_CALLS(jboolean, GetBooleanField, SetBooleanField)
#undef J2CA_FIELD_CALLS

// Field ID of name/sig in obj's runtime class, or null with NoSuchFieldError pending. A null object
// yields null with nothing pending; an exception already pending yields null and stays. The class
// reference is deleted before returning, so callers in a loop do not pile up local references.
inline jfieldID FindField(JNIEnv *env, jobject obj, const char *name, const char *sig) noexcept {
  if (obj == nullptr || Pending(env)) return nullptr;
  LocalRef<jclass> cls(env, env->GetObjectClass(obj));
  if (!cls.ok()) return nullptr;
  return env->GetFieldID(cls.get(), name, sig);
}

// Reads the field; 0 when it is missing (exception pending) or obj is null.
template <typename J>
J ReadField(JNIEnv *env, jobject obj, const char *name, const char *sig) noexcept {
  jfieldID id = FindField(env, obj, name, sig);
  return id != nullptr ? FieldCalls<J>::Read(env, obj, id) : J{};
}

// Writes the field; stores nothing when it is missing (exception pending) or obj is null.
template <typename J>
void WriteField(JNIEnv *env, jobject obj, const char *name, const char *sig, J value) noexcept {
  jfieldID id = FindField(env, obj, name, sig);
  if (id != nullptr) FieldCalls<J>::Write(env, obj, id, value);
}

}  // namespace j2ca::frame

#endif  // J2CA_FRAME_FIELD_LOOKUP_H_
