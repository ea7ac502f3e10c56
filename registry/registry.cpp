// The object registry: an ordered set of entry records keyed by C address, created on first use and
// never destroyed, guarded by one process-private recursive mutex. The only code of the library that
// uses throwing library facilities; every entry point catches and reports failure by its result.
#include "registry.h"

#include <atomic>
#include <new>
#include <set>

#include "frame/handle.h"
#include "frame/names.h"

namespace j2ca::registry {
namespace {

struct RegistryEntry {
  jobject java_object;
  std::uintptr_t c_address;
};

struct EntryLess {
  using is_transparent = void;
  bool operator()(const RegistryEntry *a, const RegistryEntry *b) const noexcept {
    return a->c_address < b->c_address;
  }
  bool operator()(const RegistryEntry *a, std::uintptr_t key) const noexcept { return a->c_address < key; }
  bool operator()(std::uintptr_t key, const RegistryEntry *b) const noexcept { return key < b->c_address; }
};

using Table = std::set<RegistryEntry *, EntryLess>;

// The lock lives for the whole process: it is built in static storage at load and never destroyed,
// so a registry call that races with process exit never meets a destroyed mutex.
alignas(std::recursive_mutex) unsigned char g_lock_storage[sizeof(std::recursive_mutex)];
std::recursive_mutex *const g_lock = new (g_lock_storage) std::recursive_mutex;

// Published with release order once fully built; readers that find it without the lock see it whole.
std::atomic<Table *> g_table{nullptr};

// Takes the lock, or reports failure (the platform's wait failed) without holding anything.
bool TryLock(std::unique_lock<std::recursive_mutex> &lock) noexcept {
  try {
    lock = std::unique_lock<std::recursive_mutex>(*g_lock);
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
  auto *entry = new (std::nothrow) RegistryEntry{reference, key};
  if (entry == nullptr) return EnterOutcome::kFailed;
  std::unique_lock<std::recursive_mutex> lock;
  if (!TryLock(lock)) {
    delete entry;
    return EnterOutcome::kFailed;
  }
  try {
    if (table->insert(entry).second) return EnterOutcome::kEntered;
  } catch (...) {
    delete entry;  // std::set::insert leaves the set unchanged when it throws
    return EnterOutcome::kFailed;
  }
  delete entry;  // duplicate key: the first entry stays
  return EnterOutcome::kRefused;
}

jobject Find(std::uintptr_t key) noexcept {
  Table *table = Instance();
  if (table == nullptr) return nullptr;
  std::unique_lock<std::recursive_mutex> lock;
  if (!TryLock(lock)) return nullptr;
  auto it = table->find(key);
  return it == table->end() ? nullptr : (*it)->java_object;
}

bool Remove(std::uintptr_t key) noexcept {
  Table *table = Instance();
  if (table == nullptr) return false;
  std::unique_lock<std::recursive_mutex> lock;
  if (!TryLock(lock)) return false;
  auto it = table->find(key);
  if (it == table->end()) return false;
  RegistryEntry *entry = *it;
  table->erase(it);
  delete entry;  // the Java reference it held belongs to whoever entered it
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
