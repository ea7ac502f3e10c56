// The object registry through its exports, without a JVM: the registry stores references as given
// and never dereferences them, so distinct fake reference values stand in for Java objects.
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "frame/seam.h"
#include "qevtjs20.h"
#include "registry/registry.h"

namespace {

jobject Ref(std::uintptr_t n) { return reinterpret_cast<jobject>(n * 16 + 0x1000); }
const void *Addr(std::uintptr_t n) { return reinterpret_cast<const void *>(n); }

// Each test uses its own address range, so tests do not see each other's entries.
struct Step {
  enum Op { kEnter, kRemove, kExpect } op;
  std::uintptr_t address;
  std::uintptr_t ref;  // for kEnter: the reference; for kExpect: the expected one (0 = none)
};

struct Case {
  const char *name;
  std::vector<Step> steps;
};

class RegistryTable : public ::testing::TestWithParam<Case> {};

TEST_P(RegistryTable, Behaves) {
  for (const Step &s : GetParam().steps) {
    switch (s.op) {
      case Step::kEnter:
        QEVDJEnterObjectPair(Ref(s.ref), Addr(s.address));
        break;
      case Step::kRemove:
        QEVDJRemoveEntry(Addr(s.address));
        break;
      case Step::kExpect:
        EXPECT_EQ(QEVDJGetJavaObject(Addr(s.address)), s.ref ? Ref(s.ref) : nullptr) << "address " << s.address;
        break;
    }
  }
  // Leave nothing behind for the other cases.
  for (const Step &s : GetParam().steps) QEVDJRemoveEntry(Addr(s.address));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryTable,
    ::testing::Values(Case{"unknown_address_is_null", {{Step::kExpect, 0x5000, 0}}},
                      Case{"enter_then_find_returns_same_reference",
                           {{Step::kEnter, 0x5100, 1}, {Step::kExpect, 0x5100, 1}}},
                      Case{"duplicate_keeps_first",
                           {{Step::kEnter, 0x5200, 1}, {Step::kEnter, 0x5200, 2}, {Step::kExpect, 0x5200, 1}}},
                      Case{"remove_twice_is_noop",
                           {{Step::kEnter, 0x5300, 3},
                            {Step::kRemove, 0x5300, 0},
                            {Step::kRemove, 0x5300, 0},
                            {Step::kExpect, 0x5300, 0}}},
                      Case{"address_zero_is_a_key",
                           {{Step::kEnter, 0, 4}, {Step::kExpect, 0, 4}, {Step::kRemove, 0, 0}, {Step::kExpect, 0, 0}}},
                      Case{"entries_are_independent",
                           {{Step::kEnter, 0x5400, 5},
                            {Step::kEnter, 0x5408, 6},
                            {Step::kRemove, 0x5400, 0},
                            {Step::kExpect, 0x5400, 0},
                            {Step::kExpect, 0x5408, 6}}},
                      Case{"re_enter_after_remove",
                           {{Step::kEnter, 0x5500, 7},
                            {Step::kRemove, 0x5500, 0},
                            {Step::kEnter, 0x5500, 8},
                            {Step::kExpect, 0x5500, 8}}},
                      Case{"full_width_key",
                           {{Step::kEnter, UINTPTR_MAX - 15, 9},
                            {Step::kExpect, UINTPTR_MAX - 15, 9},
                            {Step::kExpect, (UINTPTR_MAX - 15) & 0xFFFFFFFFu, (sizeof(void *) == 4) ? 9u : 0u}}}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(Registry, InternalEnterReportsRefusal) {
  using qev::registry::EnterOutcome;
  EXPECT_EQ(qev::registry::Enter(Ref(1), 0x6000), EnterOutcome::kEntered);
  EXPECT_EQ(qev::registry::Enter(Ref(2), 0x6000), EnterOutcome::kRefused);
  EXPECT_EQ(qev::registry::Find(0x6000), Ref(1));
  EXPECT_TRUE(qev::registry::Remove(0x6000));
  EXPECT_FALSE(qev::registry::Remove(0x6000));
}

// Several threads enter, find and remove random addresses of their own and of shared ranges; each
// thread checks its private addresses against a model, and the shared ones are checked for
// consistency (a found reference is always one that some thread entered for that address).
TEST(Registry, ThreadsAgreeWithModel) {
  constexpr int kThreads = 4;
  constexpr int kOps = 20000;
  constexpr std::uintptr_t kBase = 0x100000;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      std::mt19937 rng(1234 + t);
      std::map<std::uintptr_t, std::uintptr_t> model;
      for (int i = 0; i < kOps; ++i) {
        // Private: addresses t*1000 .. t*1000+63; the reference encodes the address.
        std::uintptr_t a = kBase + t * 1000 + rng() % 64;
        std::uintptr_t shared = kBase + 100000 + rng() % 16;
        switch (rng() % 3) {
          case 0:
            QEVDJEnterObjectPair(Ref(a * 8 + i % 7), Addr(a));
            model.emplace(a, a * 8 + i % 7);
            QEVDJEnterObjectPair(Ref(shared), Addr(shared));
            break;
          case 1: {
            auto it = model.find(a);
            jobject expect = it == model.end() ? nullptr : Ref(it->second);
            if (QEVDJGetJavaObject(Addr(a)) != expect) failures++;
            jobject s = QEVDJGetJavaObject(Addr(shared));
            if (s != nullptr && s != Ref(shared)) failures++;
            break;
          }
          default:
            QEVDJRemoveEntry(Addr(a));
            model.erase(a);
            QEVDJRemoveEntry(Addr(shared));
        }
      }
      for (auto &[a, r] : model) {
        if (QEVDJGetJavaObject(Addr(a)) != Ref(r)) failures++;
        QEVDJRemoveEntry(Addr(a));
      }
    });
  }
  for (auto &th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  for (std::uintptr_t s = 0; s < 16; ++s) QEVDJRemoveEntry(Addr(kBase + 100000 + s));
}

TEST(Registry, LockIsRecursiveAndExcludesOtherThreads) {
  using namespace std::chrono;
  std::optional<qev::registry::ScopedLock> outer;
  outer.emplace();
  ASSERT_TRUE(outer->ok());
  {
    qev::registry::ScopedLock inner;  // re-entered by the holder
    EXPECT_TRUE(inner.ok());
    QEVDJEnterObjectPair(Ref(1), Addr(0x7000));  // registry calls proceed on the holding thread
    EXPECT_EQ(QEVDJGetJavaObject(Addr(0x7000)), Ref(1));
  }
  std::atomic<bool> done{false};
  std::thread other([&] {
    QEVDJRemoveEntry(Addr(0x7000));  // waits for the lock
    done = true;
  });
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_FALSE(done.load()) << "another thread got the registry while it was held";
  EXPECT_EQ(QEVDJGetJavaObject(Addr(0x7000)), Ref(1));
  outer.reset();
  other.join();
  EXPECT_TRUE(done.load());
}

// ---- Cell entries and the two halves of a release ----

using qev::registry::BeginRelease;
using qev::registry::CapacityLookup;
using qev::registry::CellCapacity;
using qev::registry::EnterCell;
using qev::registry::EnterOutcome;
using qev::registry::ReleaseLookup;
using qev::registry::ReleasePin;
using qev::registry::RemoveEntry;
using qev::registry::RemoveOutcome;
using qev::registry::Unpin;

TEST(RegistryCells, CapacityLivesAndDiesWithItsEntry) {
  jobject stale = nullptr;
  std::size_t bytes = 0;
  ASSERT_EQ(EnterCell(Ref(1), 0x8000, 24, &stale), EnterOutcome::kEntered);
  EXPECT_EQ(stale, nullptr);
  ASSERT_EQ(CellCapacity(0x8000, &bytes), CapacityLookup::kKnown);
  EXPECT_EQ(bytes, 24u);
  QEVDJEnterObjectPair(Ref(2), Addr(0x8010));
  EXPECT_EQ(CellCapacity(0x8010, &bytes), CapacityLookup::kUnknown) << "generated code's entries have none";
  QEVDJRemoveEntry(Addr(0x8000));
  QEVDJRemoveEntry(Addr(0x8010));
  EXPECT_EQ(CellCapacity(0x8000, &bytes), CapacityLookup::kUnknown) << "no record outlives its entry";
}

TEST(RegistryCells, AFreshCellReplacesAStaleCellEntryButNotAPairOfGeneratedCode) {
  jobject stale = nullptr;
  ASSERT_EQ(EnterCell(Ref(1), 0x8100, 4, &stale), EnterOutcome::kEntered);
  ASSERT_EQ(EnterCell(Ref(2), 0x8100, 8, &stale), EnterOutcome::kEntered);
  EXPECT_EQ(stale, Ref(1)) << "the creation protocol's own reference comes back to be retired";
  EXPECT_EQ(QEVDJGetJavaObject(Addr(0x8100)), Ref(2));
  QEVDJRemoveEntry(Addr(0x8100));
  QEVDJEnterObjectPair(Ref(3), Addr(0x8100));
  EXPECT_EQ(EnterCell(Ref(4), 0x8100, 8, &stale), EnterOutcome::kRefused);
  EXPECT_EQ(stale, nullptr);
  EXPECT_EQ(QEVDJGetJavaObject(Addr(0x8100)), Ref(3)) << "generated code's pair stays until it removes it";
  QEVDJEnterObjectPair(Ref(5), Addr(0x8100));
  EXPECT_EQ(QEVDJGetJavaObject(Addr(0x8100)), Ref(3)) << "generated code still keeps the first entry";
  QEVDJRemoveEntry(Addr(0x8100));
}

TEST(RegistryCells, ReleaseRemovesOnlyTheEntryItPinned) {
  ReleasePin pin{};
  jobject stale = nullptr;
  ASSERT_EQ(EnterCell(Ref(1), 0x8200, 4, &stale), EnterOutcome::kEntered);
  ASSERT_EQ(BeginRelease(0x8200, &pin), ReleaseLookup::kFound);
  EXPECT_EQ(pin.reference, Ref(1));
  Unpin(pin);
  EXPECT_EQ(QEVDJGetJavaObject(Addr(0x8200)), Ref(1)) << "a comparison alone removes nothing";
  // Generated code takes the entry and enters the same reference again: a new entry, not the pinned one.
  QEVDJRemoveEntry(Addr(0x8200));
  QEVDJEnterObjectPair(Ref(1), Addr(0x8200));
  EXPECT_EQ(RemoveEntry(0x8200, pin), RemoveOutcome::kGone);
  EXPECT_EQ(QEVDJGetJavaObject(Addr(0x8200)), Ref(1));
  QEVDJRemoveEntry(Addr(0x8200));
  EXPECT_EQ(BeginRelease(0x8200, &pin), ReleaseLookup::kNone);
  ASSERT_EQ(EnterCell(Ref(2), 0x8200, 4, &stale), EnterOutcome::kEntered);
  ASSERT_EQ(BeginRelease(0x8200, &pin), ReleaseLookup::kFound);
  Unpin(pin);
  EXPECT_EQ(RemoveEntry(0x8200, pin), RemoveOutcome::kRemoved);
  EXPECT_EQ(QEVDJGetJavaObject(Addr(0x8200)), nullptr);
}

// Whatever takes a pinned entry out of the registry waits until the release that pinned it has
// compared its reference: generated code may delete the reference as soon as QEVDJRemoveEntry returns,
// and a fresh cell's creation retires the reference it replaces. The pin's holder needs no lock to
// drop it, so the wait ends even when the waiter holds the lock (inside a proxy constructor, say).
// A creation that meets the entry as stale pins it the same way while it asks the stale wrapper's
// class for the field that retiring it writes.
TEST(RegistryCells, RemovalAndReplacementWaitForAPinnedEntry) {
  using namespace std::chrono;
  for (bool by_creation : {false, true})
    for (bool replace : {false, true}) {
      SCOPED_TRACE(std::string(by_creation ? "creation meeting a stale entry" : "release") + " pins; " +
                   (replace ? "fresh cell" : "QEVDJRemoveEntry") + " waits");
      ReleasePin pin{};
      jobject stale = nullptr;
      ASSERT_EQ(EnterCell(Ref(1), 0x8400, 4, &stale), EnterOutcome::kEntered);
      if (by_creation) {
        ASSERT_EQ(EnterCell(Ref(3), 0x8400, 4, &stale, qev::registry::StaleEntry::kReport, &pin), EnterOutcome::kStale);
        EXPECT_EQ(stale, nullptr);
        EXPECT_EQ(QEVDJGetJavaObject(Addr(0x8400)), Ref(1)) << "a reported stale entry stays";
      } else {
        ASSERT_EQ(BeginRelease(0x8400, &pin), ReleaseLookup::kFound);
      }
      EXPECT_EQ(pin.reference, Ref(1));
      std::atomic<bool> done{false};
      std::thread other([&] {
        qev::registry::ScopedLock held;  // waits while holding the lock
        if (replace) {
          jobject retired = nullptr;
          EnterCell(Ref(2), 0x8400, 4, &retired);
          EXPECT_EQ(retired, Ref(1));
        } else {
          QEVDJRemoveEntry(Addr(0x8400));
        }
        done = true;
      });
      std::this_thread::sleep_for(milliseconds(100));
      EXPECT_FALSE(done.load()) << "the pinned reference was taken while still being compared";
      Unpin(pin);
      other.join();
      EXPECT_EQ(RemoveEntry(0x8400, pin), RemoveOutcome::kGone);
      QEVDJRemoveEntry(Addr(0x8400));
    }
}

// Threads that release cells race threads that enter fresh cells and generated code that removes
// entries, at the same addresses: every reference ends exactly once (removed by its release, handed
// back as stale, removed by generated code, or left at the end), and no pin is left behind.
TEST(RegistryCells, ReleasesFreshCellsAndRemovalsRaceWithoutLosingOrDoublingAReference) {
  constexpr std::uintptr_t kBase = 0x90000;
  constexpr int kThreads = 4;
  constexpr int kRounds = 4000;
  std::atomic<long> entered{0};
  std::atomic<long> ended{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(t);
      for (int i = 0; i < kRounds; ++i) {
        const std::uintptr_t key = kBase + (rng() % 8) * 16;
        const std::uintptr_t ref_id = static_cast<std::uintptr_t>(t) * kRounds + i + 1;
        switch (rng() % 3) {
          case 0: {
            jobject stale = nullptr;
            if (EnterCell(Ref(ref_id), key, 4, &stale) == EnterOutcome::kEntered) entered++;
            if (stale != nullptr) ended++;
            break;
          }
          case 1: {
            ReleasePin pin{};
            if (BeginRelease(key, &pin) == ReleaseLookup::kFound) {
              const bool same = rng() % 2 == 0;  // half the time the entry is the releasing object's
              Unpin(pin);
              if (same && RemoveEntry(key, pin) == RemoveOutcome::kRemoved) ended++;
            }
            break;
          }
          default:
            if (qev::registry::Remove(key)) ended++;
            break;
        }
      }
    });
  }
  for (auto &th : threads) th.join();
  long left = 0;
  for (std::uintptr_t k = 0; k < 8; ++k) {
    if (qev::registry::Remove(kBase + k * 16)) ++left;  // would wait forever on a pin left behind
  }
  EXPECT_EQ(entered.load(), ended.load() + left) << "every reference ends exactly once";
}

}  // namespace

namespace {

// Processor time of the calling thread, in milliseconds.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A thread that waits for the registry lock sleeps until the lock is free: while a holder keeps it
// for long (a proxy constructor that blocks, a holder that is descheduled), the waiters use next to
// no processor time, whichever registry call they wait in; and every one of them proceeds once the
// holder lets go.
TEST(RegistryLockTest, WaitingThreadsUseNoProcessorTimeAndAllProceedAfterTheHold) {
  using namespace std::chrono;
  constexpr auto kHold = milliseconds(1500);
  constexpr double kMaxWaitCpuMs = 5;
  QEVDJEnterObjectPair(Ref(1), Addr(0x7220));  // for the removal
  struct Waiter {
    const char *name;
    void (*call)();
  };
  const Waiter waiters[] = {
      {"lookup", [] { (void)QEVDJGetJavaObject(Addr(0x7200)); }},
      {"enter", [] { QEVDJEnterObjectPair(Ref(2), Addr(0x7210)); }},
      {"remove", [] { QEVDJRemoveEntry(Addr(0x7220)); }},
      {"cell entry",
       [] {
         jobject stale = nullptr;
         (void)qev::registry::EnterCell(Ref(3), 0x7230, 8, &stale);
       }},
      {"scoped lock", [] { qev::registry::ScopedLock lock; }},
  };
  constexpr std::size_t kWaiters = sizeof waiters / sizeof waiters[0];
  std::vector<double> cpu_ms(kWaiters, -1);
  std::vector<std::atomic<bool>> done(kWaiters);
  std::atomic<std::size_t> started{0};
  std::optional<qev::registry::ScopedLock> hold;
  hold.emplace();
  ASSERT_TRUE(hold->ok());
  std::vector<std::thread> threads;
  for (std::size_t w = 0; w < kWaiters; ++w) {
    threads.emplace_back([&, w] {
      started.fetch_add(1);
      const double before = ThreadCpuMs();
      waiters[w].call();
      cpu_ms[w] = ThreadCpuMs() - before;
      done[w] = true;
    });
  }
  while (started.load() != kWaiters) std::this_thread::sleep_for(milliseconds(1));
  std::this_thread::sleep_for(kHold);
  for (std::size_t w = 0; w < kWaiters; ++w) {
    EXPECT_FALSE(done[w].load()) << waiters[w].name << ": went on while another thread held the lock";
  }
  hold.reset();
  for (auto &thread : threads) thread.join();
  for (std::size_t w = 0; w < kWaiters; ++w) {
    EXPECT_TRUE(done[w].load()) << waiters[w].name;
    EXPECT_LE(cpu_ms[w], kMaxWaitCpuMs) << waiters[w].name << ": processor time spent waiting "
                                        << duration_cast<milliseconds>(kHold).count() << " ms for the lock";
  }
  EXPECT_EQ(QEVDJGetJavaObject(Addr(0x7210)), Ref(2));
  EXPECT_EQ(QEVDJGetJavaObject(Addr(0x7220)), nullptr);
  EXPECT_EQ(QEVDJGetJavaObject(Addr(0x7230)), Ref(3));
  QEVDJRemoveEntry(Addr(0x7210));
  QEVDJRemoveEntry(Addr(0x7230));
}

// A registry lock that cannot be taken (the testing seam makes the next attempt fail) reports it and
// holds nothing, also on a thread that holds the lock already: its hold keeps its depth, so it still
// excludes other threads until its own release, and then lets them in.
TEST(RegistryLockTest, FailedAttemptByTheHolderKeepsItsHold) {
  using namespace std::chrono;
  std::optional<qev::registry::ScopedLock> outer;
  outer.emplace();
  ASSERT_TRUE(outer->ok());
  {
    QEVDJTestFailNextLocks(1);
    qev::registry::ScopedLock failed;
    EXPECT_FALSE(failed.ok());
  }
  {
    qev::registry::ScopedLock inner;  // the next attempt succeeds again
    EXPECT_TRUE(inner.ok());
  }
  std::atomic<bool> entered{false};
  std::thread other([&] {
    QEVDJEnterObjectPair(Ref(2), Addr(0x7100));  // waits for the lock
    entered = true;
  });
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_FALSE(entered.load()) << "the failed attempt gave up the holder's lock";
  outer.reset();
  other.join();
  EXPECT_EQ(QEVDJGetJavaObject(Addr(0x7100)), Ref(2));
  QEVDJRemoveEntry(Addr(0x7100));
}

}  // namespace
