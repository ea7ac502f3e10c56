// The registry's lock: recursive, with an unbounded wait, and cheap to hand over between threads.
//
// One 32-bit word, the owner's thread token and a recursion depth. The word holds kLocked; kSpinning
// (one waiter is spinning on the word: no other spins, and a release need not wake anyone, since the
// spinner takes the lock); kWaking (a sleeper has been woken and has not yet looked at the word: no
// other is woken meanwhile); kHandoff (a waiter that has waited too long has claimed the next turn:
// the release passes the lock to it directly, without freeing it); and the number of threads asleep on
// it. A thread that finds the lock held spins only while no other does, while the threads after the
// lock do not outnumber the processors, and only while the lock keeps changing hands or the hold is
// young: a hold that lasts longer than a tree walk means the holder is off its processor (the
// machine may have more threads than processors), and spinning then only keeps it off. Other
// waiters sleep in the kernel. A release wakes at most one sleeper, and none while a woken one is
// still on its way or a spinner is there to take the lock, so a busy lock makes no system call on
// most releases. Threads take the lock in no fixed order, which keeps it with the
// threads that are running; a thread that has waited half a millisecond takes the next turn.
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
    std::uint32_t expected = 0;
    if (!word_.compare_exchange_strong(expected, kLocked, std::memory_order_acquire, std::memory_order_relaxed) &&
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
    std::uint32_t expected = kLocked;
    if (word_.compare_exchange_strong(expected, 0, std::memory_order_release, std::memory_order_relaxed)) return;
    ReleaseContended(expected);
  }

  // true when the calling thread holds the lock.
  bool HeldByMe() const noexcept { return owner_.load(std::memory_order_relaxed) == Self(); }

  // true while a waiter has claimed the next turn (for tests: the release then passes the lock to it).
  bool TurnClaimed() const noexcept { return (word_.load(std::memory_order_relaxed) & kHandoff) != 0; }

  void lock();
  void unlock() noexcept { Release(); }

 private:
  static constexpr std::uint32_t kLocked = 1;
  static constexpr std::uint32_t kSpinning = 2;
  static constexpr std::uint32_t kWaking = 4;
  static constexpr std::uint32_t kHandoff = 8;  // set only while kLocked is
  static constexpr std::uint32_t kSleeper = 16;  // one sleeping thread, in the count above the flags
  static constexpr unsigned kMaxDepth = ~0u;

  // Unique among live threads, never 0, and readable without touching thread-local storage.
  static std::uintptr_t Self() noexcept { return static_cast<std::uintptr_t>(pthread_self()); }

  enum class Spun { kTaken, kGaveUp, kOtherSpins };
  enum class Turn { kTaken, kOtherHeir, kFailed };

  bool AcquireContended() noexcept;  // spin, claim the next turn, or sleep; acquire order on success
  Spun Spin() noexcept;
  Turn ClaimTurn() noexcept;
  void ReleaseContended(std::uint32_t word) noexcept;

  std::atomic<std::uint32_t> word_{0};  // the futex word
  // Counts acquisitions (written by the holder only): a spinner that sees it stand still for longer
  // than a hold takes the holder to be off its processor.
  std::atomic<std::uint32_t> turns_{0};
  // The futex word of the waiter that set kHandoff, on that waiter's stack; the release that passes
  // the lock clears this and then sets the word to 1.
  std::atomic<std::atomic<std::uint32_t> *> heir_{nullptr};
  // Written only by the holder: a thread finds its own token here only if it wrote it.
  std::atomic<std::uintptr_t> owner_{0};
  unsigned depth_ = 0;  // touched only by the holder
};

static_assert(sizeof(std::atomic<std::uint32_t>) == 4 && std::atomic<std::uint32_t>::is_always_lock_free,
              "the state word is a plain 32-bit word to the kernel");

}  // namespace j2ca::registry

#endif  // J2CA_REGISTRY_LOCK_H_
