// Reading and writing one field of a Java object by the field-lookup idiom (object's class, field ID
// by name and signature, typed Get/Set). Shared by the scalar, character and array accessors.
#ifndef QEV_FRAME_FIELD_LOOKUP_H_
#define QEV_FRAME_FIELD_LOOKUP_H_

#include <jni.h>

#include "address_width.h"
#include "jni_guards.h"
#if QEV_FAST_BUILD
#include "frame/fast/cached_lookup.h"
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
// what the site remembers of the IDs it found (frame/fast/). Each lookup site has its own (a
// function-local static), so that a site's cache holds the few classes that site meets.
template <typename Id>
struct LookupSite {
  constexpr LookupSite(const char *name_in, const char *sig_in) noexcept : name(name_in), sig(sig_in) {}
  LookupSite(const LookupSite &) = delete;
  LookupSite &operator=(const LookupSite &) = delete;

  const char *name;
  const char *sig;
#if QEV_FAST_BUILD
  fast::SiteCache cache;
#endif
};
using FieldSite = LookupSite<jfieldID>;
using MethodSite = LookupSite<jmethodID>;

// The ID that lookup (GetFieldID or GetMethodID) finds for the site's name and signature in exactly
// the class cls; in the fast build remembered per site and class, and *number (when asked for) set
// to the class's number (0 for none). cls is valid and nothing is pending.
template <typename Id>
inline Id IdIn(JNIEnv *env, jclass cls, const LookupSite<Id> &site,
               Id (JNIEnv::*lookup)(jclass, const char *, const char *), jint *number = nullptr) noexcept {
#if QEV_FAST_BUILD
  if (!seam::BypassIdCaches()) return fast::CachedId(env, cls, site.cache, site.name, site.sig, lookup, number);
#endif
  if (number != nullptr) *number = 0;
  return (env->*lookup)(cls, site.name, site.sig);
}

// ID of the field in exactly the class cls, as GetFieldID finds it (a field that cls itself declares
// hides one of the same name in a superclass), or null with NoSuchFieldError pending (an address
// field declared with the other address width's type: UnsatisfiedLinkError, see address_width.h).
inline jfieldID FieldIn(JNIEnv *env, jclass cls, const FieldSite &site) noexcept {
  const jfieldID id = IdIn<jfieldID>(env, cls, site, &JNIEnv::GetFieldID);
  if (id == nullptr) ExplainAddressWidth(env, cls, site.name, site.sig);
  return id;
}

// ID of the instance method (or constructor) in exactly the class cls, as GetMethodID finds it, or null
// with the lookup's error pending. Like GetMethodID, the first lookup in a class initialises it.
inline jmethodID MethodIn(JNIEnv *env, jclass cls, const MethodSite &site) noexcept {
  return IdIn<jmethodID>(env, cls, site, &JNIEnv::GetMethodID);
}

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
  if (!seam::BypassIdCaches()) return fast::NativeField(env, self, site.cache, site.name, site.sig);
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
