// The registry lock's slow paths: taking a free lock, the spinner's watch, and sleeping on the wake
// sequence until the lock comes round.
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

// The spinner's looks at the word: the first this long after it became the spinner, then at doubling
// intervals up to kLookMaxNs. Between looks it leaves the lock's line alone, so the holder releases
// and takes the lock again without waiting for the line; a look finds the count of acquisitions
// moved when the holder is still at work, even if the lock is free at that instant.
constexpr std::int64_t kFirstLookNs = 250;
constexpr std::int64_t kLookMaxNs = 2000;
// A spinner that has watched this long wants the lock: it is the next to have it, and watches the
// word without pause until the holder lets go. This is the length of a holder's stretch: some two
// thousand registry calls, beside which a handover costs little, while eight threads taking turns on
// two processors still wait about a millisecond for theirs.
constexpr std::int64_t kWantNs = 120000;
// A spinner that has seen the holder make no progress for this long (the lock held by the same
// acquisition all along) takes a nap of kNapNs: the holder may be queued for the spinner's own
// processor. Yielding would let the holder run, but the spinner would then wait in that processor's
// queue for the holder's time slice to end, while the other processor may have nothing to do; a
// thread that wakes from a timed sleep goes to an idle processor if there is one.
constexpr std::int64_t kStallNs = 20000;
constexpr std::int64_t kNapNs = 20000;
// A thread that finds the lock free but owed to the spinner looks this many times for the spinner
// to take it (then it may be the next spinner) before it goes to sleep.
constexpr int kHandoverLooks = 128;
// The next in line (the spinner, or the woken sleeper on its way to be one) shows it is running by
// the time it writes in waiter_seen_, at least this often. A holder that finds it older than
// kLateUs at a release (it looks every kLateCheck acquisitions) takes a nap once: the waiter is
// likely queued for the holder's own processor and would otherwise wait for the end of the holder's
// time slice, and every sleeper with it. After the nap the holder goes to an idle processor if there
// is one, and the waiter has taken the lock meanwhile.
constexpr std::uint32_t kSeenEveryUs = 8;
constexpr std::uint32_t kLateUs = 150;
constexpr std::uint32_t kLateCheck = 16;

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

inline std::uint32_t NowUs() noexcept { return static_cast<std::uint32_t>(NowNs() / 1000); }

inline void Nap() noexcept {
  const struct timespec nap = {0, kNapNs};
  clock_nanosleep(CLOCK_MONOTONIC, 0, &nap, nullptr);
}

// FUTEX_WAIT_PRIVATE: sleeps while *word == value. 0 when woken; otherwise the errno: EAGAIN (the word
// changed first) and EINTR (a signal came) are ordinary returns, anything else is a failure.
inline int FutexWait(std::atomic<std::uint32_t> *word, std::uint32_t value) noexcept {
  const long result = syscall(SYS_futex, reinterpret_cast<std::uint32_t *>(word), FUTEX_WAIT_PRIVATE, value,
                              nullptr, nullptr, 0);
  return result == 0 ? 0 : errno;
}

inline bool OrdinaryReturn(int error) noexcept {
  return error == 0 || error == EAGAIN || error == EINTR || error == ETIMEDOUT;
}

// FUTEX_WAKE_PRIVATE of one thread: the number woken (0 or 1).
inline long FutexWake(std::atomic<std::uint32_t> *word) noexcept {
  const long woken = syscall(SYS_futex, reinterpret_cast<std::uint32_t *>(word), FUTEX_WAKE_PRIVATE, 1, nullptr,
                             nullptr, 0);
  return woken > 0 ? woken : 0;
}

}  // namespace

void RegistryLock::WakeOne() noexcept {
  // The sleepers read the sequence before they counted themselves in, and the caller's step on the
  // word (acquire) saw them counted: a sleeper not yet in the kernel finds the sequence moved.
  waiter_seen_.store(NowUs(), std::memory_order_relaxed);
  sequence_.fetch_add(2, std::memory_order_release);
  if (FutexWake(&sequence_) != 0) return;
  // Nobody was asleep in the kernel yet: the sleepers on their way there find the sequence odd, and
  // the first to see it takes the wake for itself.
  sequence_.fetch_or(1, std::memory_order_release);
  FutexWake(&sequence_);
}

// The spinner: the only thread that watches the word. It never gives up; it takes the lock when the
// lock is free and nobody has taken it since the previous look, or, once it wants the lock, as soon
// as it is free (nobody else takes it then).
void RegistryLock::Spin() noexcept {
  const std::int64_t start = NowNs();
  std::int64_t progress_at = start;  // when the holder was last seen to move on
  std::int64_t interval = kFirstLookNs;
  std::int64_t look_at = start + interval;
  bool want = false;
  std::uint32_t turns = turns_.load(std::memory_order_relaxed);
  std::uint32_t seen_us = static_cast<std::uint32_t>(start / 1000);
  waiter_seen_.store(seen_us, std::memory_order_relaxed);
  for (;;) {
    std::int64_t now = NowNs();
    if (static_cast<std::uint32_t>(now / 1000) - seen_us >= kSeenEveryUs) {
      seen_us = static_cast<std::uint32_t>(now / 1000);
      waiter_seen_.store(seen_us, std::memory_order_relaxed);
    }
    if (!want) {
      while (now < look_at) {
        for (int i = 0; i < 4; ++i) CpuRelax();
        now = NowNs();
      }
      interval = interval * 2 < kLookMaxNs ? interval * 2 : kLookMaxNs;
      look_at = now + interval;
    } else {
      CpuRelax();
    }
    std::uint32_t word = word_.load(std::memory_order_relaxed);
    if ((word & kLocked) == 0) {
      const std::uint32_t seen = turns_.load(std::memory_order_relaxed);
      if (want || seen == turns) {
        // Take it; the spinner's place is free again. Sleepers left need a thread that watches the
        // lock for them: the woken one.
        std::uint32_t taken = (word | kLocked) & ~(kSpinner | kWant);
        // Taken from a holder that is still at work (it will ask again at once): the wake is left
        // to that thread, which then sleeps and frees its processor for the woken one. Woken from
        // here, the sleeper would often be queued for this thread's processor and preempt the holder.
        const bool wake_due = taken >= kSleeper && (taken & kWaking) == 0;
        if (wake_due) taken |= want ? kWaking | kOwed : kWaking;
        const bool wake = wake_due && !want;
        if (word_.compare_exchange_strong(word, taken, std::memory_order_acquire, std::memory_order_relaxed)) {
          if (wake) WakeOne();
          return;
        }
        look_at = now;  // taken by another meanwhile: look again at once
        continue;
      }
      turns = seen;
      progress_at = now;
    } else {
      const std::uint32_t seen = turns_.load(std::memory_order_relaxed);
      if (seen != turns) {
        turns = seen;
        progress_at = now;
      } else if (now - progress_at >= kStallNs) {
        // Not late meanwhile: the holder need not make room for this thread.
        seen_us = static_cast<std::uint32_t>(now / 1000) + kLateUs;
        waiter_seen_.store(seen_us, std::memory_order_relaxed);
        Nap();
        progress_at = NowNs();
      }
    }
    if (!want && now - start >= kWantNs) {
      // Only this thread clears kSpinner, so the flag goes with it.
      word_.fetch_or(kWant, std::memory_order_relaxed);
      want = true;
    }
  }
}

bool RegistryLock::AcquireContended() noexcept {
  enum class Step { kTaken, kSpin, kSleep };
  bool counted = false;  // back from a wait, and still counted among the sleepers
  int handover_looks = 0;
  for (;;) {
    // Read before this thread counts itself in (release below): a wake meant for it moves the
    // sequence after that, and the wait then returns at once.
    const std::uint32_t sequence = sequence_.load(std::memory_order_relaxed);
    std::uint32_t word = word_.load(std::memory_order_relaxed);
    Step step;
    bool wake;
    for (;;) {
      // A thread back from a wait is no longer a sleeper, and no longer on its way.
      std::uint32_t next = counted ? (word - kSleeper) & ~(kWaking | kOwed) : word;
      // A wake still owed: this thread makes it, unless it is a sleeper back already, which stands
      // for the one to be woken.
      bool owed = !counted && (next & kOwed) != 0;
      next &= ~kOwed;
      if ((next & (kLocked | kWant)) == 0) {
        next |= kLocked;
        step = Step::kTaken;
      } else if ((next & (kSpinner | kWaking)) == 0) {
        next |= kSpinner;
        step = Step::kSpin;
      } else if ((next & kLocked) == 0 && handover_looks < kHandoverLooks) {
        // Free but owed to the spinner, which is about to take it.
        ++handover_looks;
        CpuRelax();
        word = word_.load(std::memory_order_relaxed);
        continue;
      } else {
        // A spinner watches the lock, or a woken sleeper is on its way to: sleep under it.
        next += kSleeper;
        step = Step::kSleep;
      }
      // Sleepers are never left without a spinner or a woken sleeper.
      wake = next >= kSleeper && (next & (kSpinner | kWaking)) == 0;
      if (wake) next |= kWaking;
      if (word_.compare_exchange_weak(word, next, std::memory_order_acq_rel, std::memory_order_relaxed)) {
        wake = wake || owed;
        break;
      }
    }
    if (wake) WakeOne();
    if (step == Step::kTaken) return true;
    if (step == Step::kSpin) {
      Spin();
      return true;
    }
    counted = true;
    int error = FutexWait(&sequence_, sequence);
    while (error != 0 && OrdinaryReturn(error)) {
      // Back without a wake of its own: the sequence moved for a wake that a sleeper in the kernel
      // got (sleep again, behind it), or for one that found nobody there (odd: take it), or a signal
      // came.
      std::uint32_t now = sequence_.load(std::memory_order_acquire);
      if ((now & 1) != 0) {
        if (sequence_.compare_exchange_strong(now, now & ~1u, std::memory_order_acq_rel)) break;
        continue;  // another took it, or the sequence moved again: look again
      }
      error = FutexWait(&sequence_, now);
    }
    if (error == 0) {
      // Woken. A wake that first found nobody in the kernel may have come to this thread at its
      // second try: it is taken now.
      std::uint32_t now = sequence_.load(std::memory_order_relaxed);
      if ((now & 1) != 0) sequence_.compare_exchange_strong(now, now & ~1u, std::memory_order_relaxed);
    }
    if (OrdinaryReturn(error)) continue;
    // The wait failed: leave the sleepers, and pass on any wake that may have come meanwhile.
    word = word_.load(std::memory_order_relaxed);
    std::uint32_t left;
    do {
      left = (word - kSleeper) & ~(kWaking | kOwed);
      wake = left >= kSleeper && (left & kSpinner) == 0;
      if (wake) left |= kWaking;
    } while (!word_.compare_exchange_weak(word, left, std::memory_order_acq_rel, std::memory_order_relaxed));
    if (wake) WakeOne();
    return false;
  }
}

void RegistryLock::ReleaseContended() noexcept {
  // The lock is free; the spinner or the woken sleeper sees to the waiters. Now and then, check that
  // the next in line is running. A wake still owed is made now (no thread asked for the lock
  // meanwhile to make it).
  if ((word_.load(std::memory_order_relaxed) & kOwed) != 0 &&
      (word_.fetch_and(~kOwed, std::memory_order_acq_rel) & kOwed) != 0) {
    WakeOne();
  }
  if (turns_.load(std::memory_order_relaxed) % kLateCheck != 0) return;
  if ((word_.load(std::memory_order_relaxed) & (kSpinner | kWaking)) == 0) return;
  const std::uint32_t now = NowUs();
  // Signed: the spinner sets the time ahead while it naps.
  if (static_cast<std::int32_t>(now - waiter_seen_.load(std::memory_order_relaxed)) < static_cast<std::int32_t>(kLateUs)) return;
  waiter_seen_.store(now, std::memory_order_relaxed);
  Nap();
}

void RegistryLock::lock() {
  if (!Acquire()) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

}  // namespace j2ca::registry
