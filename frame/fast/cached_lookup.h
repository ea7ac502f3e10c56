// The fast build's lookups (frame/field_lookup.h calls them): the IDs that one lookup site found,
// remembered per exact class, and, for the natives' own objects, found by the class number that the
// object carries. The default build looks every ID up on every call and has none of this.
#ifndef QEV_FRAME_FAST_CACHED_LOOKUP_H_
#define QEV_FRAME_FAST_CACHED_LOOKUP_H_

#include <jni.h>

#include "frame/address_width.h"
#include "frame/fast/id_cache.h"

namespace qev::frame::fast {

// What one lookup site remembers.
struct SiteCache {
  constexpr SiteCache() noexcept = default;
  SiteCache(const SiteCache &) = delete;
  SiteCache &operator=(const SiteCache &) = delete;

  mutable ClassIdCache ids;       // per exact class
  mutable NumberedIds by_number;  // per class number, for the natives' own objects (NativeField)
};

// The ID that lookup (GetFieldID or GetMethodID) finds for name and signature in exactly the class
// cls, remembered in the site's cache; *number (when asked for) is set to the class's number (0 for
// none; see ClassNumber). cls is valid and nothing is pending.
template <typename Id>
inline Id CachedId(JNIEnv *env, jclass cls, const SiteCache &cache, const char *name, const char *sig,
                   Id (JNIEnv::*lookup)(jclass, const char *, const char *), jint *number) noexcept {
  jint class_number = 0;
  Id id = nullptr;
  if (const ClassIdCache::Found found = cache.ids.Find(env, cls); found.id != nullptr) {
    id = static_cast<Id>(found.id);
    class_number = found.number;
  } else {
    id = (env->*lookup)(cls, name, sig);
    if (id != nullptr) class_number = cache.ids.Remember(env, cls, id);
  }
  if (number != nullptr) *number = class_number;
  return id;
}

// The field through the object's class: the site's cache or GetFieldID; then the object is given its
// class's number when it has none yet, and the site remembers the ID under that number.
inline jfieldID NativeFieldByClass(JNIEnv *env, jobject self, const SiteCache &cache, const char *name, const char *sig,
                                   jint number) noexcept {
  jclass cls = env->GetObjectClass(self);
  if (cls == nullptr) return nullptr;
  jint class_number = 0;
  const jfieldID id = CachedId<jfieldID>(env, cls, cache, name, sig, &JNIEnv::GetFieldID, &class_number);
  if (id == nullptr) {
    ExplainAddressWidth(env, cls, name, sig);
    return nullptr;
  }
  if (number == 0 && class_number != 0) {
    // The number field is known once any class has a number, and it is the field of this object's
    // own __J2CPP_ (see NumberField).
    env->SetIntField(self, NumberField(), class_number);
    number = class_number;
  }
  cache.by_number.Remember(number, id);
  return id;
}

// The field of a native's own object (see frame::NativeField): read the number of the object's class
// that the object carries, through the one field ID of __J2CPP_, and find the site's ID under it;
// an object without a number yet, or a Java side without the number field, goes through its class.
inline jfieldID NativeField(JNIEnv *env, jobject self, const SiteCache &cache, const char *name,
                            const char *sig) noexcept {
  jint number = 0;
  if (const jfieldID number_field = NumberField(); number_field != nullptr) {
    number = env->GetIntField(self, number_field);
    if (void *id = cache.by_number.Find(number)) return static_cast<jfieldID>(id);
  }
  return NativeFieldByClass(env, self, cache, name, sig, number);
}

}  // namespace qev::frame::fast

#endif  // QEV_FRAME_FAST_CACHED_LOOKUP_H_
