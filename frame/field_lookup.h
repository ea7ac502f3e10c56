// Reading and writing one field of a Java object by the field-lookup idiom (object's class, field ID
// by name and signature, typed Get/Set). Shared by the scalar, character and array accessors.
#ifndef QEV_FRAME_FIELD_LOOKUP_H_
#define QEV_FRAME_FIELD_LOOKUP_H_

#include <jni.h>

#include "jni_guards.h"
#if QEV_FAST_BUILD
#include "id_cache.h"
#include "seam.h"
#endif

namespace qev::frame {

template <typename J>
struct FieldCalls;

#define QEV_FIELD_CALLS(JType, Get, Set)                                                                 \
  template <>                                                                                            \
  struct FieldCalls<JType> {                                                                             \
    static JType Read(JNIEnv *env, jobject obj, jfieldID id) noexcept { return env->Get(obj, id); }      \
    static void Write(JNIEnv *env, jobject obj, jfieldID id, JType v) noexcept { env->Set(obj, id, v); } \
  };
QEV_FIELD_CALLS(jint, GetIntField, SetIntField)
QEV_FIELD_CALLS(jshort, GetShortField, SetShortField)
QEV_FIELD_CALLS(jlong, GetLongField, SetLongField)
QEV_FIELD_CALLS(jfloat, GetFloatField, SetFloatField)
QEV_FIELD_CALLS(jdouble, GetDoubleField, SetDoubleField)
QEV_FIELD_CALLS(jbyte, GetByteField, SetByteField)
QEV_FIELD_CALLS(jchar, GetCharField, SetCharField)
QEV_FIELD_CALLS(jboolean, GetBooleanField, SetBooleanField)
#undef QEV_FIELD_CALLS

// A field or method that the library reaches by name: its name and signature and, in the fast build,
// the IDs found for it per exact class. Each lookup site has its own (a function-local static), so
// that a site's cache holds the few classes that site meets.
template <typename Id>
struct LookupSite {
  constexpr LookupSite(const char *name_in, const char *sig_in) noexcept : name(name_in), sig(sig_in) {}
  LookupSite(const LookupSite &) = delete;
  LookupSite &operator=(const LookupSite &) = delete;

  const char *name;
  const char *sig;
#if QEV_FAST_BUILD
  mutable ClassIdCache ids;
  mutable NumberedIds by_number;  // for the natives' own objects (NativeField)
#endif
};
using FieldSite = LookupSite<jfieldID>;
using MethodSite = LookupSite<jmethodID>;

// The ID that lookup (GetFieldID or GetMethodID) finds for the site's name and signature in exactly
// the class cls; in the fast build, remembered per site and class, and *number (when asked for) is
// set to the class's number (0 for none; see ClassNumber). cls is valid and nothing is pending.
template <typename Id>
inline Id IdIn(JNIEnv *env, jclass cls, const LookupSite<Id> &site,
               Id (JNIEnv::*lookup)(jclass, const char *, const char *), jint *number = nullptr) noexcept {
#if QEV_FAST_BUILD
  jint class_number = 0;
  Id id = nullptr;
  if (seam::BypassIdCaches()) {
    id = (env->*lookup)(cls, site.name, site.sig);
  } else if (const ClassIdCache::Found found = site.ids.Find(env, cls); found.id != nullptr) {
    id = static_cast<Id>(found.id);
    class_number = found.number;
  } else {
    id = (env->*lookup)(cls, site.name, site.sig);
    if (id != nullptr) class_number = site.ids.Remember(env, cls, id);
  }
  if (number != nullptr) *number = class_number;
  return id;
#else
  (void)number;
  return (env->*lookup)(cls, site.name, site.sig);
#endif
}

// ID of the field in exactly the class cls, as GetFieldID finds it (a field that cls itself declares
// hides one of the same name in a superclass), or null with NoSuchFieldError pending.
inline jfieldID FieldIn(JNIEnv *env, jclass cls, const FieldSite &site) noexcept {
  return IdIn<jfieldID>(env, cls, site, &JNIEnv::GetFieldID);
}

// ID of the instance method (or constructor) in exactly the class cls, as GetMethodID finds it, or null
// with the lookup's error pending. Like GetMethodID, the first lookup in a class initialises it.
inline jmethodID MethodIn(JNIEnv *env, jclass cls, const MethodSite &site) noexcept {
  return IdIn<jmethodID>(env, cls, site, &JNIEnv::GetMethodID);
}

#if QEV_FAST_BUILD
// NativeField's way through the object's class: the site's cache or GetFieldID; then the object is
// given its class's number when it has none yet, and the site remembers the ID under that number.
inline jfieldID NativeFieldByClass(JNIEnv *env, jobject self, const FieldSite &site, jint number) noexcept {
  jclass cls = env->GetObjectClass(self);
  if (cls == nullptr) return nullptr;
  jint class_number = 0;
  const jfieldID id = IdIn<jfieldID>(env, cls, site, &JNIEnv::GetFieldID, &class_number);
  if (id == nullptr) return nullptr;
  if (number == 0 && class_number != 0) {
    // The number field is known once any class has a number, and it is the field of this object's
    // own __J2CPP_ (see NumberField).
    env->SetIntField(self, NumberField(), class_number);
    number = class_number;
  }
  site.by_number.Remember(number, id);
  return id;
}
#endif

// Field lookup in a native that the virtual machine called. As for every JNI native, the virtual
// machine passes as `self` an instance of the native's own class, and so of __J2CPP_ (never null), no
// exception is pending on entry, and the class reference goes with the native's frame; none of that
// is checked or undone here. The default build asks for the object's class and looks the field up.
// The fast build reads the number of the object's class that the object carries (see ClassNumber)
// through the one field ID of __J2CPP_, and finds the site's ID under it: two reads and no call into
// the virtual machine's runtime. An object without a number yet, or a Java side without the number
// field, goes through the object's class, and the object is given its class's number on the way.
inline jfieldID NativeField(JNIEnv *env, jobject self, const FieldSite &site) noexcept {
#if QEV_FAST_BUILD
  if (!seam::BypassIdCaches()) {
    jint number = 0;
    if (const jfieldID number_field = NumberField(); number_field != nullptr) {
      number = env->GetIntField(self, number_field);
      if (void *id = site.by_number.Find(number)) return static_cast<jfieldID>(id);
    }
    return NativeFieldByClass(env, self, site, number);
  }
#endif
  jclass cls = env->GetObjectClass(self);
  return cls != nullptr ? FieldIn(env, cls, site) : nullptr;
}

// Field lookup for the QEVDJ exports, which generated code may call many times in one native frame
// and after a failure: null when obj is null (nothing pending) or an exception is already pending
// (it stays), and the class reference is deleted before returning, so callers in a loop do not pile
// up local references.
inline jfieldID FindField(JNIEnv *env, jobject obj, const FieldSite &site) noexcept {
  if (obj == nullptr || Pending(env)) return nullptr;
  LocalRef<jclass> cls(env, env->GetObjectClass(obj));
  if (!cls.ok()) return nullptr;
  return FieldIn(env, cls.get(), site);
}

// Reads the field; 0 when it is missing (exception pending) or obj is null.
template <typename J>
J ReadField(JNIEnv *env, jobject obj, const FieldSite &site) noexcept {
  jfieldID id = FindField(env, obj, site);
  return id != nullptr ? FieldCalls<J>::Read(env, obj, id) : J{};
}

// Writes the field; stores nothing when it is missing (exception pending) or obj is null.
template <typename J>
void WriteField(JNIEnv *env, jobject obj, const FieldSite &site, J value) noexcept {
  jfieldID id = FindField(env, obj, site);
  if (id != nullptr) FieldCalls<J>::Write(env, obj, id, value);
}

}  // namespace qev::frame

#endif  // QEV_FRAME_FIELD_LOOKUP_H_
