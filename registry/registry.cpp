// The object registry: a balanced ordered tree from C address to Java reference, created on first use and
// never destroyed, guarded by one process-private recursive mutex. The only code of the library that
// uses throwing library facilities; every entry point catches and reports failure by its result.
#include "registry.h"

#include <atomic>
#include <cstddef>
#include <map>
#include <new>

#include "frame/handle.h"
#include "frame/names.h"

namespace j2ca::registry {
namespace {

// Address -> the Java reference entered for it. Each entry is one tree node, allocated before the
// lock is taken (see Enter) and freed after it is released.
using Table = std::map<std::uintptr_t, jobject>;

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

// Takes the lock, or reports failure (the platform's wait failed) without holding anything.
inline bool TryLock(std::unique_lock<std::recursive_mutex> &lock) noexcept {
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

}  // namespace

ScopedLock::ScopedLock() noexcept { TryLock(lock_); }
ScopedLock::~ScopedLock() = default;

EnterOutcome Enter(jobject reference, std::uintptr_t key) noexcept {
  Table *table = Instance();
  if (table == nullptr) return EnterOutcome::kFailed;
  // The entry's node is built in a staging tree before the lock is taken; inserting a node moves it
  // and allocates nothing, so the lock is held only for the tree walk.
  Table::node_type node;
  try {
    Table staging;
    staging.emplace(key, reference);
    node = staging.extract(staging.begin());
  } catch (...) {
    return EnterOutcome::kFailed;
  }
  Table::insert_return_type result;
  {
    std::unique_lock<std::recursive_mutex> lock;
    if (!TryLock(lock)) return EnterOutcome::kFailed;
    result = table->insert(std::move(node));
  }
  // A refused node (duplicate key: the first entry stays) is freed here, after the lock.
  return result.inserted ? EnterOutcome::kEntered : EnterOutcome::kRefused;
}

namespace {

// The lookup itself; the caller holds the lock.
inline jobject Lookup(const Table &table, std::uintptr_t key) noexcept {
  auto it = table.find(key);
  return it == table.end() ? nullptr : it->second;
}

}  // namespace

jobject Find(std::uintptr_t key) noexcept {
  // The table is found before the lock is taken (it is published whole and never destroyed), so the
  // lock covers the tree walk and nothing else: the shorter the hold, the less threads queue for it.
  const Table *table = Instance();
  if (table == nullptr) return nullptr;
  std::unique_lock<std::recursive_mutex> lock;
  if (!TryLock(lock)) return nullptr;
  return Lookup(*table, key);
}

jobject FindHeld(std::uintptr_t key) noexcept {
  const Table *table = Instance();
  return table == nullptr ? nullptr : Lookup(*table, key);
}

bool Remove(std::uintptr_t key) noexcept {
  Table *table = Instance();
  if (table == nullptr) return false;
  Table::node_type removed;  // freed after the lock is released
  std::unique_lock<std::recursive_mutex> lock;
  if (!TryLock(lock)) return false;
  auto it = table->find(key);
  if (it == table->end()) return false;
  removed = table->extract(it);  // the Java reference it held belongs to whoever entered it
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
