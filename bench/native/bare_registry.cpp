// The bare registry: what an address-to-reference table under the one recursive lock costs with
// nothing around it. No record of its own, no failure handling: an allocation failure ends the
// benchmark (std::terminate through noexcept), which is acceptable here and nowhere else.
#include <cstdint>
#include <map>
#include <mutex>

#include "bare_api.h"
#include "bare_registry.h"

namespace qevbench {
namespace {

std::recursive_mutex g_lock;
std::map<std::uintptr_t, jobject> g_table;

std::uintptr_t Key(const void *address) noexcept { return reinterpret_cast<std::uintptr_t>(address); }

}  // namespace

std::recursive_mutex &BareRegistryLock() noexcept { return g_lock; }

jobject BareRegistryFindLocked(const void *c_address) noexcept {
  auto it = g_table.find(Key(c_address));
  return it == g_table.end() ? nullptr : it->second;
}

}  // namespace qevbench

QEVBENCH_API void BareRegistryEnter(jobject java_object, const void *c_address) noexcept {
  std::lock_guard<std::recursive_mutex> lock(qevbench::g_lock);
  qevbench::g_table.try_emplace(qevbench::Key(c_address), java_object);  // a duplicate keeps the first
}

QEVBENCH_API jobject BareRegistryFind(const void *c_address) noexcept {
  std::lock_guard<std::recursive_mutex> lock(qevbench::g_lock);
  return qevbench::BareRegistryFindLocked(c_address);
}

QEVBENCH_API void BareRegistryRemove(const void *c_address) noexcept {
  std::lock_guard<std::recursive_mutex> lock(qevbench::g_lock);
  auto it = qevbench::g_table.find(qevbench::Key(c_address));
  if (it != qevbench::g_table.end()) qevbench::g_table.erase(it);
}
