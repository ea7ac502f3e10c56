// Filling the fast build's ID caches.
#include "frame/fast/id_cache.h"

#include <cstring>
#include <mutex>
#include <new>

#include "frame/jni_guards.h"
#include "frame/names.h"

namespace qev::frame {
namespace {

// Serialises the writers of every cache; readers never take it. Filling is rare (once per site and
// class), so one lock serves all sites.
std::mutex &FillLock() noexcept {
  static std::mutex lock;
  return lock;
}

// Nodes that a slot no longer points to (their class was unloaded). Kept reachable for the rest of
// the process, since a reader may still hold one: see ClassIdCache.
struct Retired {
  const void *node;
  Retired *next;
};
Retired *g_retired = nullptr;

// Classes numbered so far (or found to be outside __J2CPP_: number 0), newest first; written under
// the fill lock only, and kept for the process (a few dozen bytes per class).
struct Numbered {
  jweak cls;
  jint number;
  Numbered *next;
};
Numbered *g_numbered = nullptr;
jint g_last_number = 0;
constexpr jint kMaxNumber = static_cast<jint>(NumberedIds::kChunks * NumberedIds::kChunkSize - 1);

// The __J2CPP_ class whose field NumberField() is, and that field. Both are written under the fill
// lock; g_base is read outside it by ForgetUnloadedBase.
std::atomic<jweak> g_base{nullptr};
std::atomic<jfieldID> g_number_field{nullptr};

// An exception that a step of numbering raised is the library's own business, not the caller's.
bool Failed(JNIEnv *env) noexcept {
  if (env->ExceptionCheck() != JNI_TRUE) return false;
  env->ExceptionClear();
  return true;
}

// True when cls is the class __J2CPP_ (of whichever class loader), by its name.
bool IsBaseClass(JNIEnv *env, jclass cls) noexcept {
  LocalRef<jclass> class_class(env, env->GetObjectClass(cls));
  if (!class_class.ok()) {
    Failed(env);
    return false;
  }
  jmethodID get_name = env->GetMethodID(class_class.get(), kClassGetNameMethod, kClassGetNameSig);
  if (get_name == nullptr) {
    Failed(env);
    return false;
  }
  LocalRef<jstring> name(env, static_cast<jstring>(env->CallObjectMethod(cls, get_name)));
  if (Failed(env) || !name.ok()) return false;
  Utf8Chars chars(env, name.get());
  if (!chars.ok()) {
    Failed(env);
    return false;
  }
  return std::strcmp(chars.get(), kBaseClassBinaryName) == 0;
}

// Makes top, a class whose superclass is java.lang.Object, the class whose number field is used, when
// it is __J2CPP_ and no other __J2CPP_ is alive. true when NumberField() is top's field afterwards.
bool UseBase(JNIEnv *env, jclass top) noexcept {
  const jweak current = g_base.load(std::memory_order_relaxed);
  if (current != nullptr && env->IsSameObject(top, current) == JNI_TRUE) return true;
  if (!IsBaseClass(env, top)) return false;
  // Another class loader's __J2CPP_ is in use while it lives: its objects keep reading their own field.
  if (current != nullptr && env->IsSameObject(current, nullptr) != JNI_TRUE) return false;
  jfieldID field = env->GetFieldID(top, kClassNumberField, kIntSig);
  if (field == nullptr) {
    Failed(env);  // a __J2CPP_ without the field: its objects go without numbers
    return false;
  }
  jweak base = env->NewWeakGlobalRef(top);
  if (base == nullptr) {
    Failed(env);
    return false;
  }
  // The old weak reference is not deleted: a class numbered with it may still be compared with it.
  g_base.store(base, std::memory_order_release);
  g_number_field.store(field, std::memory_order_release);
  return true;
}

// The class just below java.lang.Object on cls's line of superclasses (cls itself when it is that
// class), as a local reference of the caller's frame; null for java.lang.Object.
jclass TopClass(JNIEnv *env, jclass cls) noexcept {
  jclass top = cls;
  for (;;) {
    jclass up = env->GetSuperclass(top);
    if (up == nullptr) return nullptr;  // top is java.lang.Object
    jclass above = env->GetSuperclass(up);
    if (above == nullptr) return top;  // up is java.lang.Object
    env->DeleteLocalRef(above);
    if (top != cls) env->DeleteLocalRef(top);
    top = up;
  }
}

// The number of a class not numbered before: a new one when the class is below __J2CPP_, else 0.
jint NewNumber(JNIEnv *env, jclass cls) noexcept {
  if (g_last_number == kMaxNumber) return 0;
  LocalFrame frame(env, 8);
  if (!frame.ok()) {
    Failed(env);
    return 0;
  }
  jclass top = TopClass(env, cls);
  return top != nullptr && UseBase(env, top) ? ++g_last_number : 0;
}

}  // namespace

jfieldID NumberField() noexcept { return g_number_field.load(std::memory_order_acquire); }

void ForgetUnloadedBase(JNIEnv *env) noexcept {
  if (g_number_field.load(std::memory_order_acquire) == nullptr) return;
  // A weak reference to an unloaded class compares equal to null. The new __J2CPP_ takes over when
  // the numbering meets a class below it (UseBase), if it declares the field.
  const jweak base = g_base.load(std::memory_order_acquire);
  if (base == nullptr || env->IsSameObject(base, nullptr) != JNI_TRUE) return;
  std::lock_guard<std::mutex> lock(FillLock());
  if (g_base.load(std::memory_order_relaxed) == base) g_number_field.store(nullptr, std::memory_order_release);
}

jint ClassNumber(JNIEnv *env, jclass cls) noexcept {
  for (const Numbered *known = g_numbered; known != nullptr; known = known->next) {
    if (env->IsSameObject(cls, known->cls) == JNI_TRUE) return known->number;
  }
  const jint number = NewNumber(env, cls);
  auto *numbered = new (std::nothrow) Numbered{nullptr, number, g_numbered};
  if (numbered == nullptr) return number;
  numbered->cls = env->NewWeakGlobalRef(cls);
  if (numbered->cls == nullptr) {
    Failed(env);
    delete numbered;
    return number;
  }
  g_numbered = numbered;
  return number;
}

void NumberedIds::Remember(jint number, void *id) noexcept {
  const auto index = static_cast<std::uint32_t>(number);
  if (index == 0 || index >= kChunks * kChunkSize || id == nullptr) return;
  std::atomic<std::atomic<void *> *> &slot = chunks_[index / kChunkSize];
  std::atomic<void *> *chunk = slot.load(std::memory_order_acquire);
  if (chunk == nullptr) {
    auto *fresh = new (std::nothrow) std::atomic<void *>[kChunkSize]();
    if (fresh == nullptr) return;
    if (slot.compare_exchange_strong(chunk, fresh, std::memory_order_acq_rel, std::memory_order_acquire)) {
      chunk = fresh;
    } else {
      delete[] fresh;  // another thread's chunk is in: use it
    }
  }
  chunk[index % kChunkSize].store(id, std::memory_order_release);
}

jint ClassIdCache::Remember(JNIEnv *env, jclass cls, void *id) noexcept {
  if (cls == nullptr || id == nullptr) return 0;
  // C++ code may call an exported native with an exception pending, and the lookup that found id
  // succeeds all the same. Numbering a class calls Java code and clears the exceptions its own steps
  // raise, which would take the caller's exception with them: the class is remembered another time.
  if (env->ExceptionCheck() == JNI_TRUE) return 0;
  unsigned skip = misses_to_skip_.load(std::memory_order_relaxed);
  if (skip > 0) {
    misses_to_skip_.compare_exchange_strong(skip, skip - 1, std::memory_order_relaxed);
    return 0;
  }
  std::lock_guard<std::mutex> lock(FillLock());
  // Another thread may have remembered the same class meanwhile, and a slot whose class was unloaded
  // may be taken again.
  int free_slot = -1;
  for (int i = 0; i < kSlots; ++i) {
    const Node *node = slots_[i].load(std::memory_order_relaxed);
    if (node == nullptr) {
      if (free_slot < 0) free_slot = i;
      break;
    }
    if (env->IsSameObject(cls, node->cls) == JNI_TRUE) return node->number;
    if (free_slot < 0 && env->IsSameObject(node->cls, nullptr) == JNI_TRUE) free_slot = i;
  }
  if (free_slot < 0) {
    misses_to_skip_.store(kFullRetry, std::memory_order_relaxed);  // every slot holds a live class
    return 0;
  }
  const Node *old = slots_[free_slot].load(std::memory_order_relaxed);
  Retired *retired = nullptr;
  if (old != nullptr) {
    retired = new (std::nothrow) Retired{old, g_retired};
    if (retired == nullptr) return 0;
  }
  Node *node = new (std::nothrow) Node{nullptr, id, ClassNumber(env, cls)};
  if (node == nullptr) {
    delete retired;
    return 0;
  }
  node->cls = env->NewWeakGlobalRef(cls);
  if (node->cls == nullptr) {
    // The virtual machine is out of reference storage: the lookup's result stands without a cache,
    // and the error that the failed call raised is not the caller's.
    if (env->ExceptionCheck() == JNI_TRUE) env->ExceptionClear();
    delete node;
    delete retired;
    return 0;
  }
  if (retired != nullptr) g_retired = retired;
  slots_[free_slot].store(node, std::memory_order_release);
  return node->number;
}

}  // namespace qev::frame
