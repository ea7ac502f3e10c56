// The fast build's memory of field and method IDs: what one lookup site found, per exact class. The
// default build looks every ID up on every call and has no use for it.
#ifndef QEV_FRAME_FAST_ID_CACHE_H_
#define QEV_FRAME_FAST_ID_CACHE_H_

#include <jni.h>

#include <atomic>
#include <cstdint>

namespace qev::frame {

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

  // What the site remembers for one class: the ID and the class's number (ClassNumber; 0 for none).
  struct Found {
    void *id;
    jint number;
  };

  // The ID remembered for exactly cls, or a null id. cls must be a valid reference and nothing pending.
  Found Find(JNIEnv *env, jclass cls) const noexcept {
    for (const auto &slot : slots_) {
      const Node *node = slot.load(std::memory_order_acquire);
      if (node == nullptr) break;  // slots fill in order
      if (env->IsSameObject(cls, node->cls) == JNI_TRUE) return {node->id, node->number};
    }
    return {nullptr, 0};
  }

  // Remembers id, just found in exactly cls, with the class's number; returns that number (0 when the
  // class has none or was not remembered). Does nothing when every slot holds a live class, memory
  // runs out or an exception is pending (which it leaves as it is); raises no exception of its own.
  jint Remember(JNIEnv *env, jclass cls, void *id) noexcept;

 private:
  struct Node {
    jweak cls;
    void *id;
    jint number;
  };
  static constexpr int kSlots = 4;
  static constexpr unsigned kFullRetry = 1024;
  std::atomic<const Node *> slots_[kSlots] = {};
  // Misses still to pass by before Remember looks for a free slot again (0: look at once).
  std::atomic<unsigned> misses_to_skip_{0};
};

// Class numbers: a number for each exact class below __J2CPP_ that a lookup site has remembered,
// unique in the process and never given to another class, even after the class is unloaded (a class
// loaded again under the same name gets a new one). The natives store the number of an object's class
// in the object's own int field classToken (declared by __J2CPP_, 0 until then), so that a native can
// later tell the object's exact class by one field read, without asking for the class. 0 is no number:
// the class is not below __J2CPP_, or the numbers ran out.
//
// The field that holds the number, found in __J2CPP_ itself (a subclass may declare a field of the same
// name, which must not be the one read); null until a class below __J2CPP_ has been numbered. Each
// __J2CPP_ class of the process (one per class loader that loads the package) has its own field; the
// field of the newest one is used, since the library serves one class loader at a time: the virtual
// machine lets a new class loader load the library only once the old one, and its __J2CPP_, are gone.
// The old field is forgotten when the first object of the new loader is made (ForgetUnloadedBase),
// and the new __J2CPP_'s field takes over at the first numbering, if it has one.
jfieldID NumberField() noexcept;

// Stops using the number field once its __J2CPP_ has been unloaded. The field may then be read on
// objects of a new loader's __J2CPP_, which need not declare it, or not at the same place: such a
// read could return some other field's value as a number. The creation natives and get-or-create,
// which make the objects that the other natives then meet, call it first; it costs one JNI call
// while a number field is in use. Nothing pending on entry; raises nothing.
void ForgetUnloadedBase(JNIEnv *env) noexcept;

// Number of exactly cls, given when a lookup site first remembers the class (under the fill lock).
jint ClassNumber(JNIEnv *env, jclass cls) noexcept;

// IDs that one lookup site found, by class number: one field read and one table read find the ID of an
// object whose number is stored. Entries are written once and never removed: a number names one class
// for the whole process, so its entry never turns stale. Numbers beyond the table's reach have no entry.
class NumberedIds {
 public:
  constexpr NumberedIds() noexcept = default;
  NumberedIds(const NumberedIds &) = delete;
  NumberedIds &operator=(const NumberedIds &) = delete;

  void *Find(jint number) const noexcept {
    const auto index = static_cast<std::uint32_t>(number);
    if (index >= kChunks * kChunkSize) return nullptr;
    const std::atomic<void *> *chunk = chunks_[index / kChunkSize].load(std::memory_order_acquire);
    return chunk != nullptr ? chunk[index % kChunkSize].load(std::memory_order_acquire) : nullptr;
  }

  // Remembers id for the class numbered number; does nothing when memory runs out.
  void Remember(jint number, void *id) noexcept;

  static constexpr std::uint32_t kChunkSize = 512;
  static constexpr std::uint32_t kChunks = 128;

 private:
  std::atomic<std::atomic<void *> *> chunks_[kChunks] = {};
};

}  // namespace qev::frame

#endif  // QEV_FRAME_FAST_ID_CACHE_H_
