// Cell allocation through the nothrow allocation operator, plus, in the testing build only, a seam
// that counts allocations and frees and can make allocations fail.
#include "alloc.h"

#include <new>

#ifdef QEVTJS20_TEST_SEAM
#include <atomic>

#include "names.h"
#endif

namespace j2ca::frame {

#ifdef QEVTJS20_TEST_SEAM
namespace {
std::atomic<long long> g_allocations{0};
std::atomic<long long> g_frees{0};
std::atomic<int> g_failures_pending{0};

bool TakeInjectedFailure() noexcept {
  int pending = g_failures_pending.load(std::memory_order_relaxed);
  while (pending > 0) {
    if (g_failures_pending.compare_exchange_weak(pending, pending - 1, std::memory_order_relaxed)) return true;
  }
  return false;
}
}  // namespace
#endif

void *AllocCell(std::size_t bytes) noexcept {
#ifdef QEVTJS20_TEST_SEAM
  if (TakeInjectedFailure()) return nullptr;
#endif
  // operator new(nothrow) serves 0 bytes as a unique non-null block, calls the new-handler on
  // exhaustion and otherwise returns null.
  void *cell = ::operator new(bytes == 0 ? 1 : bytes, std::nothrow);
#ifdef QEVTJS20_TEST_SEAM
  if (cell != nullptr) g_allocations.fetch_add(1, std::memory_order_relaxed);
#endif
  return cell;
}

void FreeCell(void *cell) noexcept {
  if (cell == nullptr) return;
#ifdef QEVTJS20_TEST_SEAM
  g_frees.fetch_add(1, std::memory_order_relaxed);
#endif
  ::operator delete(cell);
}

}  // namespace j2ca::frame

#ifdef QEVTJS20_TEST_SEAM
// Testing build only: the seam, reachable from C++ tests and from the test class AllocSeam.
using j2ca::frame::g_allocations;
using j2ca::frame::g_failures_pending;
using j2ca::frame::g_frees;

J2CA_EXPORT void QEVDJTestFailNextAllocations(int count) noexcept {
  g_failures_pending.store(count, std::memory_order_relaxed);
}
J2CA_EXPORT long long QEVDJTestAllocationCount() noexcept { return g_allocations.load(); }
J2CA_EXPORT long long QEVDJTestFreeCount() noexcept { return g_frees.load(); }

J2CA_EXPORT void JNICALL J2CA_NATIVE(AllocSeam, failNextAllocations)(JNIEnv *, jclass, jint count) noexcept {
  QEVDJTestFailNextAllocations(count);
}
J2CA_EXPORT jlong JNICALL J2CA_NATIVE(AllocSeam, allocations)(JNIEnv *, jclass) noexcept {
  return QEVDJTestAllocationCount();
}
J2CA_EXPORT jlong JNICALL J2CA_NATIVE(AllocSeam, frees)(JNIEnv *, jclass) noexcept { return QEVDJTestFreeCount(); }
#endif
