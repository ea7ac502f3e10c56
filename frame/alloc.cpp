// Cell allocation through the nothrow allocation operator.
#include "alloc.h"

#include <new>

#include "seam.h"

namespace qev::frame {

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

}  // namespace qev::frame
