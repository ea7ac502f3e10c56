// The testing builds' seam: counts of cells allocated and freed, and failures injected into cell
// allocation and into taking the registry lock. Linked into the testing library and the static test
// library only; its hooks replace the shipped library's do-nothing ones (frame/seam.h).
#include <jni.h>

#include <atomic>

#include "frame/names.h"
#include "frame/seam.h"

namespace {

std::atomic<long long> g_allocations{0};
std::atomic<long long> g_frees{0};
std::atomic<int> g_allocation_failures{0};
// Lock failures are armed for the thread that asks for them: a release on the finalizer thread (or
// any other) that takes the lock meanwhile must not use up a failure meant for the code under test.
thread_local int t_lock_failures = 0;
std::atomic<int> g_id_cache_bypasses{0};

// Takes one of the pending failures, if any.
bool Take(std::atomic<int> &pending_failures) noexcept {
  int pending = pending_failures.load(std::memory_order_relaxed);
  while (pending > 0) {
    if (pending_failures.compare_exchange_weak(pending, pending - 1, std::memory_order_relaxed)) return true;
  }
  return false;
}

}  // namespace

namespace qev::frame::seam {
bool FailAllocation() noexcept { return Take(g_allocation_failures); }
void CountAllocation() noexcept { g_allocations.fetch_add(1, std::memory_order_relaxed); }
void CountFree() noexcept { g_frees.fetch_add(1, std::memory_order_relaxed); }
bool FailLock() noexcept {
  if (t_lock_failures <= 0) return false;
  --t_lock_failures;
  return true;
}
bool BypassIdCaches() noexcept { return g_id_cache_bypasses.load(std::memory_order_relaxed) > 0; }
}  // namespace qev::frame::seam

QEV_EXPORT void QEVDJTestFailNextAllocations(int count) noexcept {
  g_allocation_failures.store(count, std::memory_order_relaxed);
}
QEV_EXPORT long long QEVDJTestAllocationCount() noexcept { return g_allocations.load(); }
QEV_EXPORT long long QEVDJTestFreeCount() noexcept { return g_frees.load(); }
QEV_EXPORT void QEVDJTestFailNextLocks(int count) noexcept { t_lock_failures = count; }
// Nests: each call with on != 0 must be matched by one with on == 0.
QEV_EXPORT void QEVDJTestBypassIdCaches(int on) noexcept {
  g_id_cache_bypasses.fetch_add(on != 0 ? 1 : -1, std::memory_order_relaxed);
}

QEV_EXPORT void JNICALL QEV_NATIVE(AllocSeam, failNextAllocations)(JNIEnv *, jclass, jint count) noexcept {
  QEVDJTestFailNextAllocations(count);
}
QEV_EXPORT jlong JNICALL QEV_NATIVE(AllocSeam, allocations)(JNIEnv *, jclass) noexcept {
  return QEVDJTestAllocationCount();
}
QEV_EXPORT jlong JNICALL QEV_NATIVE(AllocSeam, frees)(JNIEnv *, jclass) noexcept { return QEVDJTestFreeCount(); }
QEV_EXPORT void JNICALL QEV_NATIVE(AllocSeam, failNextLocks)(JNIEnv *, jclass, jint count) noexcept {
  QEVDJTestFailNextLocks(count);
}
