// The fast build's memory of field and method IDs: what one lookup site found, per exact class. The
// default build looks every ID up on every call and has no use for it.
#ifndef J2CA_FRAME_ID_CACHE_H_
#define J2CA_FRAME_ID_CACHE_H_

#include <jni.h>

#include <atomic>

namespace j2ca::frame {

// IDs that one lookup site found, keyed by the exact class they were found in. A class is held through
// a weak global reference: the cache keeps no class, and so no class loader, reachable; a class that
// has been unloaded compares equal to no live class, so its ID is never used again, and its slot is
// taken by the next class that the site meets.
//
// Readers take no lock: each compares the class in hand with the classes of the filled slots
// (IsSameObject, one JNI call per slot looked at) and uses the ID of the one that is the same class.
// A slot, once published, is never freed or changed, only replaced by a new one; the node it pointed
// to, and its weak reference, stay valid for the rest of the process, since a reader on another thread
// may still be comparing against it. Such replaced nodes exist only for classes that were unloaded.
// A site that has met more live classes than it has slots looks the others up every time; once it
// has found every slot taken by a live class, it tries to remember a class again only after
// kFullRetry further misses, so that such lookups do not queue for the fill lock each time.
class ClassIdCache {
 public:
  constexpr ClassIdCache() noexcept = default;
  ClassIdCache(const ClassIdCache &) = delete;
  ClassIdCache &operator=(const ClassIdCache &) = delete;

  // The ID remembered for exactly cls, or null. cls must be a valid reference and nothing pending.
  void *Find(JNIEnv *env, jclass cls) const noexcept {
    for (const auto &slot : slots_) {
      const Node *node = slot.load(std::memory_order_acquire);
      if (node == nullptr) return nullptr;  // slots fill in order
      if (env->IsSameObject(cls, node->cls) == JNI_TRUE) return node->id;
    }
    return nullptr;
  }

  // Remembers id, just found in exactly cls. Does nothing when every slot holds a live class or
  // memory runs out; never leaves an exception pending.
  void Remember(JNIEnv *env, jclass cls, void *id) noexcept;

 private:
  struct Node {
    jweak cls;
    void *id;
  };
  static constexpr int kSlots = 4;
  static constexpr unsigned kFullRetry = 1024;
  std::atomic<const Node *> slots_[kSlots] = {};
  // Misses still to pass by before Remember looks for a free slot again (0: look at once).
  std::atomic<unsigned> misses_to_skip_{0};
};

}  // namespace j2ca::frame

#endif  // J2CA_FRAME_ID_CACHE_H_
