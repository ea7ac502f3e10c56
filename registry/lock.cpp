#include "lock.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace j2ca::registry {
namespace {

// Looks at the word before sleeping, with a growing pause between looks (up to 64 pause
// instructions): together they cover a short tree walk by the holder; beyond that, sleeping is cheaper.
constexpr int kSpins = 100;
// A waiter that has waited this long claims the next turn.
constexpr std::int64_t kPatienceNs = 1000000;

inline void CpuRelax() noexcept {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield" ::: "memory");
#endif
}

inline std::int64_t NowNs() noexcept {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// FUTEX_WAIT_PRIVATE: sleeps while *word == value. 0, or -1 with errno (EAGAIN: the word changed
// first; EINTR: a signal came), which the caller takes as a spurious return.
inline long FutexWait(std::atomic<std::uint32_t> *word, std::uint32_t value) noexcept {
  return syscall(SYS_futex, reinterpret_cast<std::uint32_t *>(word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

inline void FutexWakeOne(std::atomic<std::uint32_t> *word) noexcept {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t *>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace

bool RegistryLock::AcquireContended() noexcept {
  int spins = 0;
  bool my_turn = false;  // this thread set kHandoff: the next turn is its own
  std::int64_t waiting_since = 0;
  for (;;) {
    std::uint32_t word = word_.load(std::memory_order_relaxed);
    if ((word & kLocked) == 0 && (my_turn || (word & kHandoff) == 0)) {
      const std::uint32_t taken = (word | kLocked) & ~(my_turn ? kHandoff : 0u);
      if (word_.compare_exchange_weak(word, taken, std::memory_order_acquire, std::memory_order_relaxed)) return true;
      continue;
    }
    if (my_turn) {
      // No one else takes the lock now; wait for the holder without sleeping on the word (a release
      // wakes an arbitrary sleeper, not necessarily this one).
      if ((++spins & 63) == 0) {
        sched_yield();
      } else {
        CpuRelax();
      }
      continue;
    }
    if (spins < kSpins && (word & kHandoff) == 0) {
      // Back off between looks: each look pulls the word's line from the holder's processor.
      for (int i = 1 << (spins < 6 ? spins : 6); i > 0; --i) CpuRelax();
      ++spins;
      continue;
    }
    const std::int64_t now = NowNs();
    if (waiting_since == 0) {
      waiting_since = now;
    } else if (now - waiting_since > kPatienceNs && (word & kHandoff) == 0) {
      if (word_.compare_exchange_weak(word, word | kHandoff, std::memory_order_relaxed)) my_turn = true;
      continue;
    }
    // Sleep until a release wakes this thread (or the word changes first).
    if (!word_.compare_exchange_weak(word, word + kSleeper, std::memory_order_relaxed)) continue;
    const bool failed = FutexWait(&word_, word + kSleeper) != 0 && errno != EAGAIN && errno != EINTR;
    // Awake, whether woken or not: no longer a sleeper, and a later release may wake another.
    word = word_.load(std::memory_order_relaxed);
    while (!word_.compare_exchange_weak(word, (word - kSleeper) & ~kWaking, std::memory_order_relaxed)) {
    }
    if (failed) return false;
    spins = 0;
  }
}

void RegistryLock::ReleaseContended(std::uint32_t word) noexcept {
  for (;;) {
    std::uint32_t released = word & ~kLocked;
    // Wake one sleeper, unless one is already on its way or a waiter has claimed the turn (it does
    // not sleep).
    const bool wake = released >= kSleeper && (released & (kWaking | kHandoff)) == 0;
    if (wake) released |= kWaking;
    if (word_.compare_exchange_weak(word, released, std::memory_order_release, std::memory_order_relaxed)) {
      if (wake) FutexWakeOne(&word_);
      return;
    }
  }
}

void RegistryLock::lock() {
  if (!Acquire()) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

}  // namespace j2ca::registry
