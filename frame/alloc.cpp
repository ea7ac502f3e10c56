// Cell allocation through the nothrow allocation operator, and the seam's do-nothing hooks.
#include "alloc.h"

#include <new>

#include "seam.h"

namespace j2ca::frame {

namespace seam {
// Replaced in the testing builds (see seam.h).
[[gnu::weak]] bool FailAllocation() noexcept { return false; }
[[gnu::weak]] void CountAllocation() noexcept {}
[[gnu::weak]] void CountFree() noexcept {}
[[gnu::weak]] bool FailLock() noexcept { return false; }
[[gnu::weak]] bool BypassIdCaches() noexcept { return false; }
}  // namespace seam

void *AllocCell(std::size_t bytes) noexcept {
  if (seam::FailAllocation()) return nullptr;
  // operator new(nothrow) serves 0 bytes as a unique non-null block, calls the new-handler on
  // exhaustion and otherwise returns null.
  void *cell = ::operator new(bytes == 0 ? 1 : bytes, std::nothrow);
  if (cell != nullptr) seam::CountAllocation();
  return cell;
}

void FreeCell(void *cell) noexcept {
  if (cell == nullptr) return;
  seam::CountFree();
  ::operator delete(cell);
}

}  // namespace j2ca::frame
