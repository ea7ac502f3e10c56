// Hooks through which the testing build observes and disturbs allocation and the registry lock. The
// library's sources are compiled once: the shipped library keeps the definitions in frame/alloc.cpp,
// which do nothing, and the testing builds link tests/seam/test_seam.cpp, whose definitions replace
// them (these are weak) and which exports the seam's controls.
#ifndef J2CA_FRAME_SEAM_H_
#define J2CA_FRAME_SEAM_H_

namespace j2ca::frame::seam {

// True when the next cell allocation is to fail.
bool FailAllocation() noexcept;
// Counts a cell allocated and a cell freed.
void CountAllocation() noexcept;
void CountFree() noexcept;
// True when the calling thread's next attempt to take the registry lock is to fail.
bool FailLock() noexcept;
// True while the fast build's ID caches are to be passed by (every lookup asks the virtual machine),
// so that a test can count and fail the lookups themselves.
bool BypassIdCaches() noexcept;

}  // namespace j2ca::frame::seam

// The seam's controls, exported by the testing builds only (for the C++ tests; the Java class
// AllocSeam reaches them through its natives).
extern "C" {
void QEVDJTestFailNextAllocations(int count) noexcept;
long long QEVDJTestAllocationCount() noexcept;
long long QEVDJTestFreeCount() noexcept;
void QEVDJTestFailNextLocks(int count) noexcept;  // for the calling thread's next attempts
void QEVDJTestBypassIdCaches(int on) noexcept;
}

#endif  // J2CA_FRAME_SEAM_H_
