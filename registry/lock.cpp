// The registry lock's slow paths: spinning, claiming the next turn, sleeping on the word, and the
// release that wakes one sleeper or passes the lock to the waiter that claimed the turn.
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

// A spinner gives up when no acquisition has happened for this long (a tree walk takes well under a
// microsecond; a longer hold means the holder was preempted, or runs a proxy construction), or when it
// has spun this long in all while other threads kept taking the lock before it.
constexpr std::int64_t kStallNs = 2000;
constexpr std::int64_t kSpinNs = 10000;
// A waiter that has waited this long claims the next turn; one that found the turn claimed by another
// looks again after kRecheckNs (it may also be woken sooner).
constexpr std::int64_t kPatienceNs = 500000;
constexpr std::int64_t kRecheckNs = 250000;

// The processors the calling thread may run on (at least 1), as its affinity mask counts them.
std::uint32_t Processors() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 1 ? static_cast<std::uint32_t>(count) : 1;
}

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

// FUTEX_WAIT_PRIVATE: sleeps while *word == value, at most timeout_ns when that is positive. 0 when
// woken; otherwise the errno: EAGAIN (the word changed first), EINTR (a signal came) and ETIMEDOUT
// are ordinary returns, anything else is a failure of the wait.
inline int FutexWait(std::atomic<std::uint32_t> *word, std::uint32_t value, std::int64_t timeout_ns) noexcept {
  struct timespec timeout = {static_cast<time_t>(timeout_ns / 1000000000), static_cast<long>(timeout_ns % 1000000000)};
  const long result = syscall(SYS_futex, reinterpret_cast<std::uint32_t *>(word), FUTEX_WAIT_PRIVATE, value,
                              timeout_ns > 0 ? &timeout : nullptr, nullptr, 0);
  return result == 0 ? 0 : errno;
}

inline bool OrdinaryReturn(int error) noexcept {
  return error == 0 || error == EAGAIN || error == EINTR || error == ETIMEDOUT;
}

inline void FutexWakeOne(std::atomic<std::uint32_t> *word) noexcept {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t *>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace

// Becomes the one spinner and watches the word until the lock is free (then takes it), or until the
// holder seems to be off its processor, or the spin's time is up. No thread spins while the threads
// after the lock (holder, spinner, sleepers) outnumber the processors.
RegistryLock::Spun RegistryLock::Spin() noexcept {
  static const std::uint32_t processors = Processors();
  std::uint32_t word = word_.load(std::memory_order_relaxed);
  for (;;) {
    if ((word & kLocked) == 0) {
      if (word_.compare_exchange_weak(word, word | kLocked, std::memory_order_acquire, std::memory_order_relaxed)) {
        return Spun::kTaken;
      }
      continue;
    }
    if ((word & kSpinning) != 0) return Spun::kOtherSpins;
    // With sleepers there are more threads after the lock than the holder and a spinner: when they
    // outnumber the processors, spinning takes a processor from a thread that could run.
    if (word / kSleeper + 2 > processors) return Spun::kOtherSpins;
    if (word_.compare_exchange_weak(word, word | kSpinning, std::memory_order_relaxed)) break;
  }
  const std::int64_t start = NowNs();
  std::int64_t last_turn_at = start;
  std::uint32_t last_turn = turns_.load(std::memory_order_relaxed);
  for (unsigned look = 1;; ++look) {
    CpuRelax();
    word = word_.load(std::memory_order_relaxed);
    if ((word & kLocked) == 0) {
      if (word_.compare_exchange_weak(word, (word | kLocked) & ~kSpinning, std::memory_order_acquire,
                                      std::memory_order_relaxed)) {
        return Spun::kTaken;
      }
      continue;
    }
    if (look % 8 != 0) continue;
    const std::int64_t now = NowNs();
    const std::uint32_t turn = turns_.load(std::memory_order_relaxed);
    if (turn != last_turn) {
      last_turn = turn;
      last_turn_at = now;
    }
    if (now - last_turn_at > kStallNs || now - start > kSpinNs) break;
  }
  // Give up spinning: another waiter may spin now.
  word = word_.load(std::memory_order_relaxed);
  while (!word_.compare_exchange_weak(word, word & ~kSpinning, std::memory_order_relaxed)) {
  }
  return Spun::kGaveUp;
}

// Claims the next turn for this thread: the lock's next release passes the lock to it, and nobody
// else takes it meanwhile. Waits for that release.
RegistryLock::Turn RegistryLock::ClaimTurn() noexcept {
  std::atomic<std::uint32_t> granted{0};
  std::atomic<std::uint32_t> *none = nullptr;
  if (!heir_.compare_exchange_strong(none, &granted, std::memory_order_acq_rel, std::memory_order_relaxed)) {
    return Turn::kOtherHeir;
  }
  std::uint32_t word = word_.load(std::memory_order_relaxed);
  for (;;) {
    if ((word & kLocked) == 0) {
      // Free: take it now; the claim is not needed.
      if (word_.compare_exchange_weak(word, word | kLocked, std::memory_order_acquire, std::memory_order_relaxed)) {
        heir_.store(nullptr, std::memory_order_release);
        return Turn::kTaken;
      }
      continue;
    }
    // heir_ is published before kHandoff: a release that sees the flag finds this thread's word.
    if (word_.compare_exchange_weak(word, word | kHandoff, std::memory_order_acq_rel, std::memory_order_relaxed)) break;
  }
  for (int look = 0;; ++look) {
    if (granted.load(std::memory_order_acquire) != 0) return Turn::kTaken;
    if (look < 64) {
      CpuRelax();
      continue;
    }
    const int error = FutexWait(&granted, 0, 0);
    if (OrdinaryReturn(error)) continue;
    // The wait failed: withdraw the claim, unless a release has already passed the lock on.
    word = word_.load(std::memory_order_relaxed);
    while ((word & kHandoff) != 0) {
      if (word_.compare_exchange_weak(word, word & ~kHandoff, std::memory_order_relaxed)) {
        heir_.store(nullptr, std::memory_order_release);
        return Turn::kFailed;
      }
    }
    // The lock is this thread's already; the release sets the word right after.
    while (granted.load(std::memory_order_acquire) == 0) sched_yield();
    return Turn::kTaken;
  }
}

bool RegistryLock::AcquireContended() noexcept {
  const std::int64_t since = NowNs();
  for (;;) {
    const Spun spun = Spin();
    if (spun == Spun::kTaken) return true;
    const std::int64_t now = NowNs();
    std::int64_t timeout = since + kPatienceNs - now;
    if (timeout <= 0) {
      const Turn turn = ClaimTurn();
      if (turn == Turn::kTaken) return true;
      if (turn == Turn::kFailed) return false;
      timeout = kRecheckNs;
    }
    // Sleep on a held lock, counted as a sleeper, until a release wakes this thread or the word
    // changes first; then spin again (the woken thread is the likely next spinner).
    std::uint32_t word = word_.load(std::memory_order_relaxed);
    bool counted = false;
    while ((word & kLocked) != 0) {
      if (word_.compare_exchange_weak(word, word + kSleeper, std::memory_order_relaxed)) {
        counted = true;
        break;
      }
    }
    if (!counted) continue;  // freed meanwhile: try to take it
    const int error = FutexWait(&word_, word + kSleeper, timeout);
    // Awake, whether woken or not: no longer a sleeper, and a later release may wake another.
    word = word_.load(std::memory_order_relaxed);
    while (!word_.compare_exchange_weak(word, (word - kSleeper) & ~kWaking, std::memory_order_relaxed)) {
    }
    if (!OrdinaryReturn(error)) return false;
  }
}

void RegistryLock::ReleaseContended(std::uint32_t word) noexcept {
  for (;;) {
    if ((word & kHandoff) != 0) {
      // Pass the lock to the waiter that claimed the turn: it stays locked. Wake one sleeper too, so
      // that another long waiter can claim the following turn.
      std::uint32_t passed = word & ~kHandoff;
      const bool wake = passed >= kSleeper && (passed & kWaking) == 0;
      if (wake) passed |= kWaking;
      if (!word_.compare_exchange_weak(word, passed, std::memory_order_acq_rel, std::memory_order_relaxed)) continue;
      std::atomic<std::uint32_t> *heir = heir_.exchange(nullptr, std::memory_order_acq_rel);
      heir->store(1, std::memory_order_release);
      // The heir may have seen the store and returned: its word may be gone, and a wake of that
      // address is at worst a spurious return for a later wait there, which every wait tolerates.
      FutexWakeOne(heir);
      if (wake) FutexWakeOne(&word_);
      return;
    }
    std::uint32_t released = word & ~kLocked;
    // Wake one sleeper, unless one is already on its way or a spinner will take the lock.
    const bool wake = released >= kSleeper && (released & (kWaking | kSpinning)) == 0;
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
