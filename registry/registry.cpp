// The object registry: a balanced ordered tree from C address to entry, created on first use and
// never destroyed, guarded by one process-private recursive mutex. The only code of the library that
// uses throwing library facilities; every entry point catches and reports failure by its result.
#include "registry.h"

#include <sched.h>
#include <time.h>

#include <atomic>
#include <cstddef>
#include <map>
#include <new>

#include "frame/handle.h"
#include "frame/names.h"

namespace j2ca::registry {
namespace {

// What the registry keeps for one address.
struct Entry {
  jobject reference;
  // Capacity in bytes of a cell the creation protocol allocated; 0 for an entry of generated code.
  std::size_t capacity;
  // Releases between BeginRelease and EndRelease that hold a copy of `reference`.
  unsigned pins;
  // Removed by a release while other releases still held it pinned: invisible to every lookup, and
  // taken out of the tree by the last EndRelease, whose caller then deletes the reference.
  bool doomed;
};

// Address -> entry. Each entry is one tree node, allocated before the lock is taken (see Stage) and
// freed after it is released.
using Table = std::map<std::uintptr_t, Entry>;

// Threads that contend for the lock write its cache line; nothing else may share that line, or every
// registry call would first pull the line from the thread that holds the lock.
constexpr std::size_t kCacheLine = 64;

// The lock lives for the whole process: it is built in static storage at load and never destroyed,
// so a registry call that races with process exit never meets a destroyed mutex. Its address is a
// link-time constant, so taking the lock loads nothing from memory first.
struct alignas(kCacheLine) LockStorage {
  unsigned char bytes[sizeof(std::recursive_mutex)];
};
static_assert(alignof(std::recursive_mutex) <= kCacheLine);
LockStorage g_lock_storage;
[[maybe_unused]] const bool g_lock_built = (::new (g_lock_storage.bytes) std::recursive_mutex, true);

std::recursive_mutex &Lock() noexcept {
  return *std::launder(reinterpret_cast<std::recursive_mutex *>(g_lock_storage.bytes));
}

// Published with release order once fully built; readers that find it without the lock see it whole.
alignas(kCacheLine) std::atomic<Table *> g_table{nullptr};

#ifdef QEVTJS20_TEST_SEAM
// Testing build: the next n attempts to take the lock fail as if the platform's wait had failed.
std::atomic<int> g_lock_failures_pending{0};

bool TakeInjectedLockFailure() noexcept {
  int pending = g_lock_failures_pending.load(std::memory_order_relaxed);
  while (pending > 0) {
    if (g_lock_failures_pending.compare_exchange_weak(pending, pending - 1, std::memory_order_relaxed)) return true;
  }
  return false;
}
#endif

// Takes the lock, or reports failure (the platform's wait failed) without holding anything.
inline bool TryLock(std::unique_lock<std::recursive_mutex> &lock) noexcept {
#ifdef QEVTJS20_TEST_SEAM
  if (TakeInjectedLockFailure()) return false;
#endif
  try {
    lock = std::unique_lock<std::recursive_mutex>(Lock());
    return true;
  } catch (...) {
    return false;
  }
}

// The registry instance, created on first use; null only when it could not be created.
Table *Instance() noexcept {
  Table *table = g_table.load(std::memory_order_acquire);
  if (table != nullptr) return table;
  std::unique_lock<std::recursive_mutex> lock;
  if (!TryLock(lock)) return nullptr;
  table = g_table.load(std::memory_order_relaxed);
  if (table == nullptr) {
    table = new (std::nothrow) Table;
    g_table.store(table, std::memory_order_release);
  }
  return table;
}

// Builds the tree node of an entry before the lock is taken: inserting a node moves it and
// allocates nothing, so the lock is held only for the tree walk. Empty on exhausted memory.
Table::node_type Stage(std::uintptr_t key, const Entry &entry) noexcept {
  try {
    Table staging;
    staging.emplace(key, entry);
    return staging.extract(staging.begin());
  } catch (...) {
    return {};
  }
}

// The live entry for key: a doomed entry is already gone for every caller but the releases that
// pinned it.
inline const Entry *Lookup(const Table &table, std::uintptr_t key) noexcept {
  auto it = table.find(key);
  return it == table.end() || it->second.doomed ? nullptr : &it->second;
}

// Waits, without the lock, for the releases that pin an entry to finish their one JNI comparison.
void Backoff(unsigned attempt) noexcept {
  if (attempt < 64) {
    sched_yield();
  } else {
    struct timespec pause = {0, 100000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

ScopedLock::ScopedLock() noexcept { TryLock(lock_); }
ScopedLock::~ScopedLock() = default;

EnterOutcome Enter(jobject reference, std::uintptr_t key) noexcept {
  Table *table = Instance();
  if (table == nullptr) return EnterOutcome::kLockFailed;
  Table::node_type node = Stage(key, Entry{reference, 0, 0, false});
  if (node.empty()) return EnterOutcome::kNoMemory;
  for (unsigned attempt = 0;; ++attempt) {
    std::unique_lock<std::recursive_mutex> lock;
    if (!TryLock(lock)) return EnterOutcome::kLockFailed;
    auto it = table->find(key);
    if (it == table->end()) {
      table->insert(std::move(node));
      return EnterOutcome::kEntered;
    }
    // A duplicate key: the first entry stays and the staged node is freed on return, after the
    // lock. A doomed entry is on its way out; its last release takes it within one JNI call.
    if (!it->second.doomed) return EnterOutcome::kRefused;
    lock.unlock();
    Backoff(attempt);
  }
}

EnterOutcome EnterCell(jobject reference, std::uintptr_t key, std::size_t bytes, jobject *stale) noexcept {
  *stale = nullptr;
  Table *table = Instance();
  if (table == nullptr) return EnterOutcome::kLockFailed;
  Table::node_type node = Stage(key, Entry{reference, bytes, 0, false});
  if (node.empty()) return EnterOutcome::kNoMemory;
  Table::node_type replaced;  // freed after the lock is released
  for (unsigned attempt = 0;; ++attempt) {
    std::unique_lock<std::recursive_mutex> lock;
    if (!TryLock(lock)) return EnterOutcome::kLockFailed;
    auto it = table->find(key);
    if (it != table->end()) {
      // A release of the stale wrapper is comparing its reference right now; it unpins within one
      // JNI call, after which the reference may be retired.
      if (it->second.pins != 0) {
        lock.unlock();
        Backoff(attempt);
        continue;
      }
      replaced = table->extract(it);
    }
    table->insert(std::move(node));
    break;
  }
  if (!replaced.empty() && replaced.mapped().capacity != 0) *stale = replaced.mapped().reference;
  return EnterOutcome::kEntered;
}

bool TryFind(std::uintptr_t key, jobject *reference) noexcept {
  // The table is found before the lock is taken (it is published whole and never destroyed), so the
  // lock covers the tree walk and nothing else: the shorter the hold, the less threads queue for it.
  const Table *table = Instance();
  if (table == nullptr) return false;
  std::unique_lock<std::recursive_mutex> lock;
  if (!TryLock(lock)) return false;
  const Entry *entry = Lookup(*table, key);
  *reference = entry != nullptr ? entry->reference : nullptr;
  return true;
}

jobject Find(std::uintptr_t key) noexcept {
  jobject reference = nullptr;
  return TryFind(key, &reference) ? reference : nullptr;
}

jobject FindHeld(std::uintptr_t key) noexcept {
  const Table *table = Instance();
  if (table == nullptr) return nullptr;
  const Entry *entry = Lookup(*table, key);
  return entry != nullptr ? entry->reference : nullptr;
}

bool Remove(std::uintptr_t key) noexcept {
  Table *table = Instance();
  if (table == nullptr) return false;
  Table::node_type removed;  // freed after the lock is released
  std::unique_lock<std::recursive_mutex> lock;
  if (!TryLock(lock)) return false;
  auto it = table->find(key);
  if (it == table->end() || it->second.doomed) return false;
  removed = table->extract(it);  // the Java reference it held belongs to whoever entered it
  lock.unlock();
  return true;
}

CapacityLookup CellCapacity(std::uintptr_t key, std::size_t *bytes) noexcept {
  const Table *table = Instance();
  if (table == nullptr) return CapacityLookup::kLockFailed;
  std::unique_lock<std::recursive_mutex> lock;
  if (!TryLock(lock)) return CapacityLookup::kLockFailed;
  const Entry *entry = Lookup(*table, key);
  if (entry == nullptr || entry->capacity == 0) return CapacityLookup::kUnknown;
  *bytes = entry->capacity;
  return CapacityLookup::kKnown;
}

ReleaseLookup BeginRelease(std::uintptr_t key, jobject *reference) noexcept {
  Table *table = Instance();
  if (table == nullptr) return ReleaseLookup::kLockFailed;
  std::unique_lock<std::recursive_mutex> lock;
  if (!TryLock(lock)) return ReleaseLookup::kLockFailed;
  auto it = table->find(key);
  if (it == table->end() || it->second.doomed) return ReleaseLookup::kNone;
  ++it->second.pins;
  *reference = it->second.reference;
  return ReleaseLookup::kFound;
}

bool EndRelease(std::uintptr_t key, jobject reference, bool remove) noexcept {
  Table *table = g_table.load(std::memory_order_acquire);  // BeginRelease found it
  Table::node_type removed;                                 // freed after the lock is released
  std::unique_lock<std::recursive_mutex> lock;
  // A pin must not outlive the release that made it, or the creation protocol would wait for it
  // forever; the lock was taken a moment ago by this thread and is taken again however long it takes.
  while (!TryLock(lock)) sched_yield();
  auto it = table->find(key);
  // Generated code may have removed the entry meanwhile; then there is nothing left to unpin.
  if (it == table->end() || it->second.reference != reference) return false;
  Entry &entry = it->second;
  --entry.pins;
  if (remove) entry.doomed = true;
  // Another release still compares the reference (a proxy of the same address, say): the entry
  // stays, invisible, until the last one unpins it and its caller deletes the reference.
  if (!entry.doomed || entry.pins != 0) return false;
  removed = table->extract(it);
  lock.unlock();
  return true;
}

}  // namespace j2ca::registry

J2CA_EXPORT void JNICALL QEVDJEnterObjectPair(jobject javaObject, const void *cAddress) noexcept {
  (void)j2ca::registry::Enter(javaObject, j2ca::frame::AddressKey(cAddress));
}

J2CA_EXPORT jobject JNICALL QEVDJGetJavaObject(const void *cAddress) noexcept {
  return j2ca::registry::Find(j2ca::frame::AddressKey(cAddress));
}

J2CA_EXPORT void JNICALL QEVDJRemoveEntry(const void *cAddress) noexcept {
  (void)j2ca::registry::Remove(j2ca::frame::AddressKey(cAddress));
}

#ifdef QEVTJS20_TEST_SEAM
// Testing build only: the next `count` attempts to take the registry lock fail.
J2CA_EXPORT void QEVDJTestFailNextLocks(int count) noexcept {
  j2ca::registry::g_lock_failures_pending.store(count, std::memory_order_relaxed);
}
J2CA_EXPORT void JNICALL J2CA_NATIVE(AllocSeam, failNextLocks)(JNIEnv *, jclass, jint count) noexcept {
  QEVDJTestFailNextLocks(count);
}
#endif
