// The registry's lock: recursive, with an unbounded wait, and cheap to hand over between threads.
//
// The lock keeps with a running thread for stretches: handing it over moves the lock's line and the
// tree's nodes to another processor, which costs far more than a registry call, so a holder that
// releases and asks again at once keeps it, and the others wait off the lock's line meanwhile.
//
// One 32-bit state word, a 32-bit wake sequence, the holder's thread token, a recursion depth, an
// acquisition count and the time the next in line last showed it was running. The state word holds
// kLocked; kSpinner (exactly one waiter, the spinner, watches the word: it reads it at intervals of
// up to 2 us, so that the holder keeps the line to itself); kWant (the spinner has waited a stretch,
// 120 us: nobody else takes the free lock, and the holder's next release leaves it to the spinner);
// kWaking (a sleeper has been woken and has not yet looked at the word); kOwed (with kWaking: that
// wake is still to be made); and the number of sleeping threads in the bits above. Other waiters
// sleep in the kernel on the wake sequence, not on the state word, which changes on every release. Taking the lock sets kLocked and releasing it subtracts
// kLocked: one atomic step each, whatever the waiters' bits.
//
// Who takes the lock: a free lock without kWant goes to whoever asks first (the holder that asks
// again, mostly). The spinner takes a free lock when no thread has taken it since its previous look
// (the holder has let go for good), or, after kWant, on the release that follows. A waiter becomes
// the spinner when there is none and no woken sleeper is on its way (the woken one is next in line);
// otherwise it sleeps. So the lock goes round every waiting thread, a stretch each.
//
// With more threads than processors, the spinner or the woken sleeper is sometimes queued for the
// holder's processor while the other processor idles, for a whole time slice. So a spinner that sees
// the holder make no progress for 20 us, and a holder that finds the next in line silent for 150 us
// at a release, take a short nap: a thread that wakes from a timed sleep goes to an idle processor.
//
// No wakeup is lost: while there are sleepers, kSpinner or kWaking is set, and whoever clears the last
// of them with sleepers left (the spinner taking the lock, a woken thread taking it, a thread whose
// wait failed) sets kWaking in the same step and wakes one sleeper. The spinner that takes the lock
// it is owed sets kOwed too and leaves the wake to the thread it took it from, which is still running
// and asks again at once, mostly: that thread clears kOwed, wakes one sleeper and sleeps itself, so
// the woken thread gets its processor instead of being queued behind the new holder (and preempting
// it). Whoever clears kOwed makes the wake: a thread that asks for the lock, or the holder at its
// release; a sleeper back from its wait clears it with kWaking and stands for the woken one. A
// sleeper reads the sequence before it counts itself in, and a waker counts the sleepers before it
// bumps the sequence, so a wake meant for a thread that has not yet gone to sleep keeps it from
// sleeping. A wake that finds nobody
// in the kernel yet leaves the sequence odd, and the first sleeper to come back and see it takes the
// wake; a sleeper back for another reason (the sequence moved for a wake that a thread in the kernel
// got, a signal) sleeps again behind the others. A release wakes nobody, except to make a wake still
// owed: a busy lock makes one wake per handover, not per release.
//
// The lock owns no resource and needs no destructor: it lives in static storage for the whole
// process and stays usable while the process exits.
//
// Satisfies BasicLockable (std::unique_lock<RegistryLock>); lock() throws std::system_error when the
// wait fails, Acquire() reports the same failure by its result and holds nothing then.
#ifndef J2CA_REGISTRY_LOCK_H_
#define J2CA_REGISTRY_LOCK_H_

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace j2ca::registry {

class RegistryLock {
 public:
  constexpr RegistryLock() noexcept = default;
  RegistryLock(const RegistryLock &) = delete;
  RegistryLock &operator=(const RegistryLock &) = delete;

  // Takes the lock, waiting as long as it takes; true once held (once more, when this thread already
  // holds it). false when the wait itself failed or the depth would overflow: nothing more is held.
  bool Acquire() noexcept {
    const std::uintptr_t me = Self();
    if (owner_.load(std::memory_order_relaxed) == me) {
      if (depth_ == kMaxDepth) return false;
      ++depth_;
      return true;
    }
    // One atomic step whether or not others wait (a set bit, not a compare of the whole word, which
    // fails whenever a waiter's bit is set). A lock owed to the spinner is given back at once.
    if (((word_.fetch_or(kLocked, std::memory_order_acquire) & kLocked) != 0 ||
         ((word_.load(std::memory_order_relaxed) & kWant) != 0 && GiveBack())) &&
        !AcquireContended()) {
      return false;
    }
    owner_.store(me, std::memory_order_relaxed);
    turns_.store(turns_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    depth_ = 1;
    return true;
  }

  // Releases one level; the caller holds the lock.
  void Release() noexcept {
    if (--depth_ != 0) return;
    owner_.store(0, std::memory_order_relaxed);
    // One atomic step too: the holder's bit goes, the waiters' bits stay.
    if (word_.fetch_sub(kLocked, std::memory_order_release) != kLocked) ReleaseContended();
  }

  // true when the calling thread holds the lock.
  bool HeldByMe() const noexcept { return owner_.load(std::memory_order_relaxed) == Self(); }

  // true while the spinner has waited long enough to be owed the lock (for tests: the holder's next
  // release leaves the lock to it, and the holder cannot take it back meanwhile).
  bool HandoverWanted() const noexcept { return (word_.load(std::memory_order_relaxed) & kWant) != 0; }

  void lock();
  void unlock() noexcept { Release(); }

 private:
  static constexpr std::uint32_t kLocked = 1;
  static constexpr std::uint32_t kSpinner = 2;
  static constexpr std::uint32_t kWant = 4;  // set only while kSpinner is
  static constexpr std::uint32_t kWaking = 8;
  static constexpr std::uint32_t kOwed = 16;     // set only with kWaking, whose wake is still to be made
  static constexpr std::uint32_t kSleeper = 32;  // one sleeping thread, in the count above the flags
  static constexpr unsigned kMaxDepth = ~0u;

  // Unique among live threads, never 0, and readable without touching thread-local storage.
  static std::uintptr_t Self() noexcept { return static_cast<std::uintptr_t>(pthread_self()); }

  bool AcquireContended() noexcept;  // take, spin or sleep; acquire order on success
  void Spin() noexcept;              // as the spinner, until the lock is taken
  void WakeOne() noexcept;           // bumps the sequence and wakes one sleeper
  void ReleaseContended() noexcept;  // after the release, with waiters about
  // Releases a lock just taken while the spinner wanted it; true.
  bool GiveBack() noexcept {
    word_.fetch_sub(kLocked, std::memory_order_release);
    return true;
  }

  std::atomic<std::uint32_t> word_{0};
  // The sleepers' futex word: bumped before each wake.
  std::atomic<std::uint32_t> sequence_{0};
  // Counts acquisitions (written by the holder only): a spinner that finds the lock free and this
  // count where it was at its previous look knows that the holder has let go for good; one that
  // finds the lock held and the count standing still takes the holder to be off its processor.
  std::atomic<std::uint32_t> turns_{0};
  // When the next in line last showed it was running (microseconds, modulo 2^32): the spinner writes
  // it now and then, a wake writes it for the woken thread. A holder that finds it old at a release
  // takes it that the waiter is queued for a processor, perhaps the holder's.
  std::atomic<std::uint32_t> waiter_seen_{0};
  // Written only by the holder: a thread finds its own token here only if it wrote it.
  std::atomic<std::uintptr_t> owner_{0};
  unsigned depth_ = 0;  // touched only by the holder
};

static_assert(sizeof(std::atomic<std::uint32_t>) == 4 && std::atomic<std::uint32_t>::is_always_lock_free,
              "the sequence is a plain 32-bit word to the kernel");

}  // namespace j2ca::registry

#endif  // J2CA_REGISTRY_LOCK_H_
