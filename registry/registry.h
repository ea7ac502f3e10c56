// The process-wide object registry: C address -> Java reference, under one recursive lock.
// Internal interface for the proxy and wrapper protocols; generated code uses the QEVDJ exports.
//
// An entry holds the Java reference and, for a cell that the creation protocol allocated, the cell's
// capacity in bytes: the bound that writers check. The capacity lives and dies with the entry, so no
// record of it can outlive the wrapper's registration. No function here makes a JNI call, and none
// holds the lock across anything but a tree operation (ScopedLock, for proxy construction, aside).
#ifndef QEV_REGISTRY_REGISTRY_H_
#define QEV_REGISTRY_REGISTRY_H_

#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace qev::registry {

enum class EnterOutcome {
  kEntered,     // the pair is in the registry; the registry now holds the reference
  kRefused,     // the address already had an entry, which stays; the caller still owns the reference
  kNoMemory,    // the entry could not be allocated; the registry is unchanged
  kLockFailed,  // the lock could not be taken; the registry is unchanged
  kStale,       // a stale cell entry is there and the caller did not let it be replaced; unchanged
};

// Whether EnterCell may replace a stale cell entry now, or is to report it (kStale) first, so that the
// caller can prepare what retiring the stale wrapper takes and call again.
enum class StaleEntry { kReplace, kReport };

// Enters (reference, key) for generated code: an address that is already entered keeps its entry.
// The entry record is allocated before the lock is taken.
EnterOutcome Enter(jobject reference, std::uintptr_t key) noexcept;

// Enters the entry of a cell that the library's allocator has just returned, with its capacity
// (bytes > 0). A cell entry already found under that address is stale (the allocator does not hand
// out live storage; C++ code freed that cell without the entry being removed): it is replaced, and
// its reference, made by the creation protocol, is handed back in *stale for the caller to retire.
// An entry of generated code stays (kRefused): that code removes its pair by address, and would take
// the new entry with it. With StaleEntry::kReport a stale cell entry is left alone and kStale returned,
// the entry pinned and described in *stale_pin (required then): its reference stays valid for JNI
// calls until the caller drops the pin with Unpin, which it does before it calls again.
struct ReleasePin;
EnterOutcome EnterCell(jobject reference, std::uintptr_t key, std::size_t bytes, jobject *stale,
                       StaleEntry policy = StaleEntry::kReplace, ReleasePin *stale_pin = nullptr) noexcept;

// The stored reference for key, or null when there is none (or the lock could not be taken).
jobject Find(std::uintptr_t key) noexcept;

// The same lookup, telling a failed lock apart from a missing entry: false when the lock could not
// be taken (*reference untouched).
bool TryFind(std::uintptr_t key, jobject *reference) noexcept;

// The same lookup for a caller that already holds the registry lock (a ScopedLock on this thread):
// it does not take the lock again.
jobject FindHeld(std::uintptr_t key) noexcept;

// Removes the entry for key, if any, once no release compares its reference any more. Returns true
// when an entry was removed.
bool Remove(std::uintptr_t key) noexcept;

// The capacity recorded for the cell entered under key: kUnknown when the address has no cell entry
// (storage of C++ code, a proxy's target).
enum class CapacityLookup { kKnown, kUnknown, kLockFailed };
CapacityLookup CellCapacity(std::uintptr_t key, std::size_t *bytes) noexcept;

// The release protocol's registry step, in three parts, so that the JNI comparison between them runs
// without the lock. BeginRelease finds the entry and pins it: while it is pinned, nothing takes it
// out of the registry, so its reference stays valid (generated code's QEVDJRemoveEntry, and a fresh
// cell that replaces it, wait for the pins to go). Unpin drops the pin; it takes no lock. RemoveEntry
// then removes the entry that was pinned, if it is still in the registry (the same entry, not merely
// the same reference): kRemoved tells the caller that the entry is gone, and to delete the reference
// when the creation protocol made it.
struct ReleasePin {
  const void *entry;
  jobject reference;
  std::uint64_t id;
  bool made_by_creation;  // a cell entry, whose reference the creation protocol made
};
enum class ReleaseLookup { kNone, kFound, kLockFailed };
ReleaseLookup BeginRelease(std::uintptr_t key, ReleasePin *pin) noexcept;
void Unpin(const ReleasePin &pin) noexcept;
enum class RemoveOutcome { kRemoved, kGone, kLockFailed };
RemoveOutcome RemoveEntry(std::uintptr_t key, const ReleasePin &pin) noexcept;

// Holds the registry lock for proxy construction. The lock is recursive: registry calls made while
// it is held, on this thread, proceed. !ok() when the lock could not be taken; nothing is held then.
// Usage: ScopedLock lock; if (!lock.ok()) return failure;
class ScopedLock {
 public:
  ScopedLock() noexcept;
  ~ScopedLock();
  ScopedLock(const ScopedLock &) = delete;
  ScopedLock &operator=(const ScopedLock &) = delete;

  bool ok() const noexcept { return lock_.owns_lock(); }

 private:
  std::unique_lock<std::recursive_mutex> lock_;
};

// The message of the InternalError that every Java-facing caller raises when the lock cannot be taken.
inline constexpr char kLockFailureMessage[] = "the object registry lock cannot be taken";

}  // namespace qev::registry

#endif  // QEV_REGISTRY_REGISTRY_H_
