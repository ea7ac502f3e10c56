// Hooks through which the testing build observes and disturbs allocation and the registry lock. The
// shipped library keeps the definitions in frame/seam.cpp, which do nothing, and the testing builds
// link tests/seam/test_seam.cpp, whose definitions replace them (these are weak) and which exports
// the seam's controls.
#ifndef QEV_FRAME_SEAM_H_
#define QEV_FRAME_SEAM_H_

namespace qev::frame::seam {

// True when the next cell allocation is to fail.
bool FailAllocation() noexcept;
// Counts a cell allocated and a cell freed.
void CountAllocation() noexcept;
void CountFree() noexcept;
// True when the calling thread's next attempt to take the registry lock is to fail.
bool FailLock() noexcept;
// True while the fast build's ID caches are to be passed by (every lookup asks the virtual machine),
// so that a test can count and fail the lookups themselves. Only the testing build of the fast build
// asks (its objects are compiled with QEV_TESTING_SEAM); in the shipped library it is a constant.
#if QEV_TESTING_SEAM
bool BypassIdCaches() noexcept;
#else
constexpr bool BypassIdCaches() noexcept { return false; }
#endif

}  // namespace qev::frame::seam

// The seam's controls, exported by the testing builds only (for the C++ tests; the Java class
// AllocSeam reaches them through its natives).
extern "C" {
void QEVDJTestFailNextAllocations(int count) noexcept;
long long QEVDJTestAllocationCount() noexcept;
long long QEVDJTestFreeCount() noexcept;
void QEVDJTestFailNextLocks(int count) noexcept;  // for the calling thread's next attempts
void QEVDJTestBypassIdCaches(int on) noexcept;
}

#endif  // QEV_FRAME_SEAM_H_
