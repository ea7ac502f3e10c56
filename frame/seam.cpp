// The seam's do-nothing hooks of the shipped library (see seam.h).
#include "seam.h"

namespace qev::frame::seam {

// Replaced in the testing builds.
[[gnu::weak]] bool FailAllocation() noexcept { return false; }
[[gnu::weak]] void CountAllocation() noexcept {}
[[gnu::weak]] void CountFree() noexcept {}
[[gnu::weak]] bool FailLock() noexcept { return false; }

}  // namespace qev::frame::seam
