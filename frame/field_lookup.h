// Reading and writing one field of a Java object by the field-lookup idiom (object's class, field ID
// by name and signature, typed Get/Set). Shared by the scalar, character and array accessors.
#ifndef J2CA_FRAME_FIELD_LOOKUP_H_
#define J2CA_FRAME_FIELD_LOOKUP_H_

#include <jni.h>

#include "jni_guards.h"
#if J2CA_FAST_BUILD
#include "id_cache.h"
#include "seam.h"
#endif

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

// A field that the library reaches by name: its name and signature and, in the fast build, the IDs
// found for it per exact class. Each lookup site has its own (a function-local static), so that a
// site's cache holds the few classes that site meets.
struct FieldSpec {
  constexpr FieldSpec(const char *name_in, const char *sig_in) noexcept : name(name_in), sig(sig_in) {}
  FieldSpec(const FieldSpec &) = delete;
  FieldSpec &operator=(const FieldSpec &) = delete;

  const char *name;
  const char *sig;
#if J2CA_FAST_BUILD
  mutable ClassIdCache ids;
#endif
};

// ID of the field in exactly the class cls, as GetFieldID finds it (a field that cls itself declares
// hides one of the same name in a superclass), or null with NoSuchFieldError pending. cls is valid and
// nothing is pending.
inline jfieldID FieldIn(JNIEnv *env, jclass cls, const FieldSpec &spec) noexcept {
#if J2CA_FAST_BUILD
  if (seam::BypassIdCaches()) return env->GetFieldID(cls, spec.name, spec.sig);
  if (void *cached = spec.ids.Find(env, cls)) return static_cast<jfieldID>(cached);
  jfieldID id = env->GetFieldID(cls, spec.name, spec.sig);
  if (id != nullptr) spec.ids.Remember(env, cls, id);
  return id;
#else
  return env->GetFieldID(cls, spec.name, spec.sig);
#endif
}

// A method reached by name and signature, with the fast build's IDs per exact class, as FieldSpec.
struct MethodSpec {
  constexpr MethodSpec(const char *name_in, const char *sig_in) noexcept : name(name_in), sig(sig_in) {}
  MethodSpec(const MethodSpec &) = delete;
  MethodSpec &operator=(const MethodSpec &) = delete;

  const char *name;
  const char *sig;
#if J2CA_FAST_BUILD
  mutable ClassIdCache ids;
#endif
};

// ID of the instance method (or constructor) in exactly the class cls, as GetMethodID finds it, or null
// with the lookup's error pending. cls is valid and nothing is pending. Like GetMethodID, the first
// lookup in a class initialises it.
inline jmethodID MethodIn(JNIEnv *env, jclass cls, const MethodSpec &spec) noexcept {
#if J2CA_FAST_BUILD
  if (seam::BypassIdCaches()) return env->GetMethodID(cls, spec.name, spec.sig);
  if (void *cached = spec.ids.Find(env, cls)) return static_cast<jmethodID>(cached);
  jmethodID id = env->GetMethodID(cls, spec.name, spec.sig);
  if (id != nullptr) spec.ids.Remember(env, cls, id);
  return id;
#else
  return env->GetMethodID(cls, spec.name, spec.sig);
#endif
}

// Field lookup in a native that the virtual machine called: the object is the native's own `this`
// (never null), no exception can be pending on entry, and the class reference is freed with the
// native's frame, so none of that is checked or undone here.
inline jfieldID NativeField(JNIEnv *env, jobject self, const FieldSpec &spec) noexcept {
  jclass cls = env->GetObjectClass(self);
  return cls != nullptr ? FieldIn(env, cls, spec) : nullptr;
}

// Field lookup for the QEVDJ exports, which generated code may call many times in one native frame
// and after a failure: null when obj is null (nothing pending) or an exception is already pending
// (it stays), and the class reference is deleted before returning, so callers in a loop do not pile
// up local references.
inline jfieldID FindField(JNIEnv *env, jobject obj, const FieldSpec &spec) noexcept {
  if (obj == nullptr || Pending(env)) return nullptr;
  LocalRef<jclass> cls(env, env->GetObjectClass(obj));
  if (!cls.ok()) return nullptr;
  return FieldIn(env, cls.get(), spec);
}

// Reads the field; 0 when it is missing (exception pending) or obj is null.
template <typename J>
J ReadField(JNIEnv *env, jobject obj, const FieldSpec &spec) noexcept {
  jfieldID id = FindField(env, obj, spec);
  return id != nullptr ? FieldCalls<J>::Read(env, obj, id) : J{};
}

// Writes the field; stores nothing when it is missing (exception pending) or obj is null.
template <typename J>
void WriteField(JNIEnv *env, jobject obj, const FieldSpec &spec, J value) noexcept {
  jfieldID id = FindField(env, obj, spec);
  if (id != nullptr) FieldCalls<J>::Write(env, obj, id, value);
}

// A one-off read by name, outside any lookup site (nothing is cached), with ReadField's rules.
template <typename J>
J ReadFieldNamed(JNIEnv *env, jobject obj, const char *name, const char *sig) noexcept {
  if (obj == nullptr || Pending(env)) return J{};
  LocalRef<jclass> cls(env, env->GetObjectClass(obj));
  if (!cls.ok()) return J{};
  jfieldID id = env->GetFieldID(cls.get(), name, sig);
  return id != nullptr ? FieldCalls<J>::Read(env, obj, id) : J{};
}

}  // namespace j2ca::frame

#endif  // J2CA_FRAME_FIELD_LOOKUP_H_
