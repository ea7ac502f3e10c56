// Filling the fast build's ID caches.
#include "frame/id_cache.h"

#include <mutex>
#include <new>

namespace j2ca::frame {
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

}  // namespace

void ClassIdCache::Remember(JNIEnv *env, jclass cls, void *id) noexcept {
  if (cls == nullptr || id == nullptr) return;
  unsigned skip = misses_to_skip_.load(std::memory_order_relaxed);
  if (skip > 0) {
    misses_to_skip_.compare_exchange_strong(skip, skip - 1, std::memory_order_relaxed);
    return;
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
    if (env->IsSameObject(cls, node->cls) == JNI_TRUE) return;
    if (free_slot < 0 && env->IsSameObject(node->cls, nullptr) == JNI_TRUE) free_slot = i;
  }
  if (free_slot < 0) {
    misses_to_skip_.store(kFullRetry, std::memory_order_relaxed);  // every slot holds a live class
    return;
  }
  const Node *old = slots_[free_slot].load(std::memory_order_relaxed);
  Retired *retired = nullptr;
  if (old != nullptr) {
    retired = new (std::nothrow) Retired{old, g_retired};
    if (retired == nullptr) return;
  }
  Node *node = new (std::nothrow) Node{nullptr, id};
  if (node == nullptr) {
    delete retired;
    return;
  }
  node->cls = env->NewWeakGlobalRef(cls);
  if (node->cls == nullptr) {
    // The virtual machine is out of reference storage: the lookup's result stands without a cache,
    // and the error that the failed call raised is not the caller's.
    if (env->ExceptionCheck() == JNI_TRUE) env->ExceptionClear();
    delete node;
    delete retired;
    return;
  }
  if (retired != nullptr) g_retired = retired;
  slots_[free_slot].store(node, std::memory_order_release);
}

}  // namespace j2ca::frame
