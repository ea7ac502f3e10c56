// The process-wide object registry: C address -> Java reference, under one recursive lock.
// Internal interface for the proxy and wrapper protocols; generated code uses the QEVDJ exports.
#ifndef J2CA_REGISTRY_REGISTRY_H_
#define J2CA_REGISTRY_REGISTRY_H_

#include <jni.h>

#include <cstdint>
#include <mutex>

namespace j2ca::registry {

enum class EnterOutcome {
  kEntered,  // the pair is in the registry; the registry now holds the reference
  kRefused,  // the address already had an entry, which stays; the caller still owns the reference
  kFailed,   // memory or the lock failed; the registry is unchanged
};

// Enters (reference, key). The entry record is allocated before the lock is taken.
EnterOutcome Enter(jobject reference, std::uintptr_t key) noexcept;

// The stored reference for key, or null when there is none (or the lock could not be taken).
jobject Find(std::uintptr_t key) noexcept;

// The same lookup for a caller that already holds the registry lock (a ScopedLock on this thread):
// it does not take the lock again.
jobject FindHeld(std::uintptr_t key) noexcept;

// Removes the entry for key, if any. Returns true when an entry was removed.
bool Remove(std::uintptr_t key) noexcept;

// Holds the registry lock for a sequence of registry operations and JNI calls (proxy creation, the
// release protocol). The lock is recursive: registry calls made while it is held, on this thread,
// proceed. !ok() when the lock could not be taken; nothing is held then.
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

}  // namespace j2ca::registry

#endif  // J2CA_REGISTRY_REGISTRY_H_
