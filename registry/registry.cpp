// The object registry: a balanced ordered tree from C address to entry, created on first use and
// never destroyed, guarded by one process-private recursive mutex with an unbounded wait. The only
// code of the library that uses throwing library facilities; every entry point catches and reports
// failure by its result.
#include "registry.h"

#include <sched.h>
#include <time.h>

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <new>
#include <tuple>
#include <utility>

#include "frame/handle.h"
#include "frame/names.h"
#include "frame/seam.h"

namespace qev::registry {
namespace {

// What the registry keeps for one address.
struct Entry {
  Entry(jobject reference, std::size_t capacity, std::uint64_t id) noexcept
      : reference(reference), capacity(capacity), id(id) {}

  jobject reference;
  // Capacity in bytes of a cell the creation protocol allocated; 0 for an entry of generated code.
  std::size_t capacity;
  // Tells this entry from a later one at the same address, even one that holds the same reference.
  std::uint64_t id;
  // Releases that hold a copy of `reference` for a comparison outside the lock. They drop their pin
  // without the lock; nothing takes a pinned entry out of the tree (its node, and the reference,
  // stay valid until the pins are gone).
  mutable std::atomic<unsigned> pins{0};
};

// Address -> entry. Each entry is one tree node, allocated before the lock is taken (see Stage) and
// freed after it is released.
using Table = std::map<std::uintptr_t, Entry>;

// Threads that contend for the lock write its cache line; nothing else may share that line, or every
// registry call would first pull the line from the thread that holds the lock.
constexpr std::size_t kCacheLine = 64;

// The lock lives for the whole process: constant-initialized in static storage (the constructor is
// constexpr, so the lock is usable before any constructor of the library has run) and never
// destroyed (a union member's destructor runs only when called by name, and nothing calls it), so a
// registry call that races with process exit never meets a destroyed lock. Its address is a
// link-time constant.
struct alignas(kCacheLine) LockStorage {
  constexpr LockStorage() noexcept : lock(), last_id(0) {}
  ~LockStorage() {}  // leaves the lock alone
  LockStorage(const LockStorage &) = delete;
  LockStorage &operator=(const LockStorage &) = delete;

  union {
    std::recursive_mutex lock;
  };
  // The last entry id handed out, under the lock: it shares the lock's cache line, which the holder
  // has to itself anyway, so numbering an entry moves no other line between processors.
  std::uint64_t last_id;
};
static_assert(sizeof(LockStorage) == kCacheLine);
LockStorage g_lock_storage;

std::recursive_mutex &Lock() noexcept { return g_lock_storage.lock; }

// Published with release order once fully built; readers that find it without the lock see it whole.
alignas(kCacheLine) std::atomic<Table *> g_table{nullptr};

// The id of a new entry; the caller holds the lock.
inline std::uint64_t NextId() noexcept { return ++g_lock_storage.last_id; }

// Takes the lock, waiting as long as it takes, or reports failure without holding anything: the
// platform's wait failed, or this thread's recursion count is at its limit (lock() throws
// std::system_error for both).
inline bool TryLock(std::unique_lock<std::recursive_mutex> &lock) noexcept {
  if (frame::seam::FailLock()) return false;
  try {
    lock = std::unique_lock<std::recursive_mutex>(Lock());
  } catch (...) {
    return false;
  }
  return true;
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
Table::node_type Stage(std::uintptr_t key, jobject reference, std::size_t capacity) noexcept {
  try {
    Table staging;
    staging.emplace(std::piecewise_construct, std::forward_as_tuple(key),
                    std::forward_as_tuple(reference, capacity, 0));  // numbered under the lock
    return staging.extract(staging.begin());
  } catch (...) {
    return {};
  }
}

// Waits until no release holds the entry pinned. The caller holds the lock, which the pins' holders
// do not need: each is inside one JNI comparison and drops its pin right after it.
void AwaitUnpinned(const Entry &entry) noexcept {
  for (unsigned attempt = 0; entry.pins.load(std::memory_order_acquire) != 0; ++attempt) {
    if (attempt < 64) {
      sched_yield();
    } else {
      struct timespec pause = {0, 100000};
      nanosleep(&pause, nullptr);
    }
  }
}

inline const Entry *Lookup(const Table &table, std::uintptr_t key) noexcept {
  auto it = table.find(key);
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace

ScopedLock::ScopedLock() noexcept { TryLock(lock_); }
ScopedLock::~ScopedLock() = default;

EnterOutcome Enter(jobject reference, std::uintptr_t key) noexcept {
  Table *table = Instance();
  if (table == nullptr) return EnterOutcome::kLockFailed;
  Table::node_type node = Stage(key, reference, 0);
  if (node.empty()) return EnterOutcome::kNoMemory;
  Table::insert_return_type result;
  {
    std::unique_lock<std::recursive_mutex> lock;
    if (!TryLock(lock)) return EnterOutcome::kLockFailed;
    node.mapped().id = NextId();
    result = table->insert(std::move(node));
  }
  // A refused node (duplicate key: the first entry stays) is freed here, after the lock.
  return result.inserted ? EnterOutcome::kEntered : EnterOutcome::kRefused;
}

EnterOutcome EnterCell(jobject reference, std::uintptr_t key, std::size_t bytes, jobject *stale, StaleEntry policy,
                       ReleasePin *stale_pin) noexcept {
  *stale = nullptr;
  Table *table = Instance();
  if (table == nullptr) return EnterOutcome::kLockFailed;
  Table::node_type node = Stage(key, reference, bytes);
  if (node.empty()) return EnterOutcome::kNoMemory;
  Table::node_type replaced;  // freed after the lock is released
  {
    std::unique_lock<std::recursive_mutex> lock;
    if (!TryLock(lock)) return EnterOutcome::kLockFailed;
    auto it = table->find(key);
    if (it != table->end()) {
      // Generated code's own pair stays: the code that entered it removes it by address, and would
      // remove the new wrapper's entry instead, leaving the wrapper pinned by its reference.
      if (it->second.capacity == 0) return EnterOutcome::kRefused;
      if (policy == StaleEntry::kReport) {
        const Entry &entry = it->second;
        entry.pins.fetch_add(1, std::memory_order_relaxed);
        *stale_pin = ReleasePin{&entry, entry.reference, entry.id, true};
        return EnterOutcome::kStale;
      }
      AwaitUnpinned(it->second);
      replaced = table->extract(it);
    }
    node.mapped().id = NextId();
    table->insert(std::move(node));
  }
  if (!replaced.empty()) *stale = replaced.mapped().reference;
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
  if (it == table->end()) return false;
  // The caller may delete the reference as soon as this returns: no release may still compare it.
  AwaitUnpinned(it->second);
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

ReleaseLookup BeginRelease(std::uintptr_t key, ReleasePin *pin) noexcept {
  Table *table = Instance();
  if (table == nullptr) return ReleaseLookup::kLockFailed;
  std::unique_lock<std::recursive_mutex> lock;
  if (!TryLock(lock)) return ReleaseLookup::kLockFailed;
  auto it = table->find(key);
  if (it == table->end()) return ReleaseLookup::kNone;
  Entry &entry = it->second;
  entry.pins.fetch_add(1, std::memory_order_relaxed);
  *pin = ReleasePin{&entry, entry.reference, entry.id, entry.capacity != 0};
  return ReleaseLookup::kFound;
}

void Unpin(const ReleasePin &pin) noexcept {
  static_cast<const Entry *>(pin.entry)->pins.fetch_sub(1, std::memory_order_release);
}

RemoveOutcome RemoveEntry(std::uintptr_t key, const ReleasePin &pin) noexcept {
  Table *table = g_table.load(std::memory_order_acquire);  // BeginRelease found it
  Table::node_type removed;                                // freed after the lock is released
  std::unique_lock<std::recursive_mutex> lock;
  if (!TryLock(lock)) return RemoveOutcome::kLockFailed;
  auto it = table->find(key);
  // Generated code may have removed the entry meanwhile, or a fresh cell replaced it.
  if (it == table->end() || it->second.id != pin.id) return RemoveOutcome::kGone;
  AwaitUnpinned(it->second);  // another release (a proxy of the same address) may still compare it
  removed = table->extract(it);
  lock.unlock();
  return RemoveOutcome::kRemoved;
}

}  // namespace qev::registry

QEV_EXPORT void JNICALL QEVDJEnterObjectPair(jobject javaObject, const void *cAddress) noexcept {
  (void)qev::registry::Enter(javaObject, qev::frame::AddressKey(cAddress));
}

QEV_EXPORT jobject JNICALL QEVDJGetJavaObject(const void *cAddress) noexcept {
  return qev::registry::Find(qev::frame::AddressKey(cAddress));
}

QEV_EXPORT void JNICALL QEVDJRemoveEntry(const void *cAddress) noexcept {
  (void)qev::registry::Remove(qev::frame::AddressKey(cAddress));
}
