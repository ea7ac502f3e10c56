// The object registry through its exports, without a JVM: the registry stores references as given
// and never dereferences them, so distinct fake reference values stand in for Java objects.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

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
      case Step::kEnter: QEVDJEnterObjectPair(Ref(s.ref), Addr(s.address)); break;
      case Step::kRemove: QEVDJRemoveEntry(Addr(s.address)); break;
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
    ::testing::Values(
        Case{"unknown_address_is_null", {{Step::kExpect, 0x5000, 0}}},
        Case{"enter_then_find_returns_same_reference", {{Step::kEnter, 0x5100, 1}, {Step::kExpect, 0x5100, 1}}},
        Case{"duplicate_keeps_first", {{Step::kEnter, 0x5200, 1}, {Step::kEnter, 0x5200, 2}, {Step::kExpect, 0x5200, 1}}},
        Case{"remove_twice_is_noop",
             {{Step::kEnter, 0x5300, 3}, {Step::kRemove, 0x5300, 0}, {Step::kRemove, 0x5300, 0},
              {Step::kExpect, 0x5300, 0}}},
        Case{"address_zero_is_a_key",
             {{Step::kEnter, 0, 4}, {Step::kExpect, 0, 4}, {Step::kRemove, 0, 0}, {Step::kExpect, 0, 0}}},
        Case{"entries_are_independent",
             {{Step::kEnter, 0x5400, 5}, {Step::kEnter, 0x5408, 6}, {Step::kRemove, 0x5400, 0},
              {Step::kExpect, 0x5400, 0}, {Step::kExpect, 0x5408, 6}}},
        Case{"re_enter_after_remove",
             {{Step::kEnter, 0x5500, 7}, {Step::kRemove, 0x5500, 0}, {Step::kEnter, 0x5500, 8},
              {Step::kExpect, 0x5500, 8}}},
        Case{"full_width_key",
             {{Step::kEnter, UINTPTR_MAX - 15, 9}, {Step::kExpect, UINTPTR_MAX - 15, 9},
              {Step::kExpect, (UINTPTR_MAX - 15) & 0xFFFFFFFFu, (sizeof(void *) == 4) ? 9u : 0u}}}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(Registry, InternalEnterReportsRefusal) {
  using j2ca::registry::EnterOutcome;
  EXPECT_EQ(j2ca::registry::Enter(Ref(1), 0x6000), EnterOutcome::kEntered);
  EXPECT_EQ(j2ca::registry::Enter(Ref(2), 0x6000), EnterOutcome::kRefused);
  EXPECT_EQ(j2ca::registry::Find(0x6000), Ref(1));
  EXPECT_TRUE(j2ca::registry::Remove(0x6000));
  EXPECT_FALSE(j2ca::registry::Remove(0x6000));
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
  std::optional<j2ca::registry::ScopedLock> outer;
  outer.emplace();
  ASSERT_TRUE(outer->ok());
  {
    j2ca::registry::ScopedLock inner;  // re-entered by the holder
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

using j2ca::registry::BeginRelease;
using j2ca::registry::CapacityLookup;
using j2ca::registry::CellCapacity;
using j2ca::registry::EndRelease;
using j2ca::registry::EnterCell;
using j2ca::registry::EnterOutcome;
using j2ca::registry::ReleaseLookup;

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

TEST(RegistryCells, AFreshCellReplacesWhateverIsEnteredAndHandsBackOnlyCellReferences) {
  jobject stale = nullptr;
  ASSERT_EQ(EnterCell(Ref(1), 0x8100, 4, &stale), EnterOutcome::kEntered);
  ASSERT_EQ(EnterCell(Ref(2), 0x8100, 8, &stale), EnterOutcome::kEntered);
  EXPECT_EQ(stale, Ref(1)) << "the creation protocol's own reference comes back to be retired";
  EXPECT_EQ(QEVDJGetJavaObject(Addr(0x8100)), Ref(2));
  QEVDJRemoveEntry(Addr(0x8100));
  QEVDJEnterObjectPair(Ref(3), Addr(0x8100));
  ASSERT_EQ(EnterCell(Ref(4), 0x8100, 8, &stale), EnterOutcome::kEntered);
  EXPECT_EQ(stale, nullptr) << "generated code's reference stays with generated code";
  EXPECT_EQ(QEVDJGetJavaObject(Addr(0x8100)), Ref(4));
  QEVDJEnterObjectPair(Ref(5), Addr(0x8100));
  EXPECT_EQ(QEVDJGetJavaObject(Addr(0x8100)), Ref(4)) << "generated code still keeps the first entry";
  QEVDJRemoveEntry(Addr(0x8100));
}

TEST(RegistryCells, ReleaseRemovesOnlyTheEntryItCompared) {
  jobject found = nullptr;
  jobject stale = nullptr;
  ASSERT_EQ(EnterCell(Ref(1), 0x8200, 4, &stale), EnterOutcome::kEntered);
  ASSERT_EQ(BeginRelease(0x8200, &found), ReleaseLookup::kFound);
  EXPECT_EQ(found, Ref(1));
  EXPECT_FALSE(EndRelease(0x8200, found, false)) << "not this object's entry: it stays";
  EXPECT_EQ(QEVDJGetJavaObject(Addr(0x8200)), Ref(1));
  ASSERT_EQ(BeginRelease(0x8200, &found), ReleaseLookup::kFound);
  QEVDJRemoveEntry(Addr(0x8200));  // generated code took the entry meanwhile...
  QEVDJEnterObjectPair(Ref(2), Addr(0x8200));  // ...and entered another object
  EXPECT_FALSE(EndRelease(0x8200, found, true)) << "the new entry is not the one compared";
  EXPECT_EQ(QEVDJGetJavaObject(Addr(0x8200)), Ref(2));
  QEVDJRemoveEntry(Addr(0x8200));
  EXPECT_EQ(BeginRelease(0x8200, &found), ReleaseLookup::kNone);
}

TEST(RegistryCells, AnEntryTwoReleasesPinnedGoesWithTheLastAndIsInvisibleMeanwhile) {
  jobject a = nullptr;
  jobject b = nullptr;
  jobject stale = nullptr;
  ASSERT_EQ(EnterCell(Ref(1), 0x8300, 4, &stale), EnterOutcome::kEntered);
  ASSERT_EQ(BeginRelease(0x8300, &a), ReleaseLookup::kFound);
  ASSERT_EQ(BeginRelease(0x8300, &b), ReleaseLookup::kFound);
  EXPECT_FALSE(EndRelease(0x8300, a, true)) << "the other release still compares the reference";
  EXPECT_EQ(QEVDJGetJavaObject(Addr(0x8300)), nullptr) << "a removed entry is gone for everyone else";
  jobject c = nullptr;
  EXPECT_EQ(BeginRelease(0x8300, &c), ReleaseLookup::kNone);
  QEVDJRemoveEntry(Addr(0x8300));  // finds nothing to remove
  EXPECT_TRUE(EndRelease(0x8300, b, false)) << "the last release takes it; its caller deletes the reference";
  QEVDJEnterObjectPair(Ref(2), Addr(0x8300));
  EXPECT_EQ(QEVDJGetJavaObject(Addr(0x8300)), Ref(2));
  QEVDJRemoveEntry(Addr(0x8300));
}

// A fresh cell never retires a reference that a release is comparing: it waits until the release
// has unpinned the entry.
TEST(RegistryCells, AFreshCellWaitsForAPinnedEntry) {
  using namespace std::chrono;
  jobject found = nullptr;
  jobject stale = nullptr;
  ASSERT_EQ(EnterCell(Ref(1), 0x8400, 4, &stale), EnterOutcome::kEntered);
  ASSERT_EQ(BeginRelease(0x8400, &found), ReleaseLookup::kFound);
  std::atomic<bool> entered{false};
  std::thread creator([&] {
    jobject retired = nullptr;
    EnterCell(Ref(2), 0x8400, 4, &retired);
    EXPECT_EQ(retired, nullptr) << "the release removed its own entry first";
    entered = true;
  });
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_FALSE(entered.load());
  EXPECT_TRUE(EndRelease(0x8400, found, true));
  creator.join();
  EXPECT_EQ(QEVDJGetJavaObject(Addr(0x8400)), Ref(2));
  QEVDJRemoveEntry(Addr(0x8400));
}

// Threads that release cells race threads that enter fresh cells at the same addresses: every
// reference ends up either removed by its own release or handed back once as stale, never both and
// never lost.
TEST(RegistryCells, ReleasesAndFreshCellsRaceWithoutLosingOrDoublingAReference) {
  constexpr std::uintptr_t kBase = 0x90000;
  constexpr int kThreads = 4;
  constexpr int kRounds = 4000;
  std::atomic<long> entered{0};
  std::atomic<long> handed_back{0};  // as stale, or removed by a release
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(t);
      for (int i = 0; i < kRounds; ++i) {
        const std::uintptr_t key = kBase + (rng() % 8) * 16;
        const std::uintptr_t ref_id = static_cast<std::uintptr_t>(t) * kRounds + i + 1;
        if (rng() % 2 == 0) {
          jobject stale = nullptr;
          if (EnterCell(Ref(ref_id), key, 4, &stale) == EnterOutcome::kEntered) entered++;
          if (stale != nullptr) handed_back++;
        } else {
          jobject found = nullptr;
          // Half the time the entry is the releasing object's own.
          if (BeginRelease(key, &found) == ReleaseLookup::kFound && EndRelease(key, found, rng() % 2 == 0)) {
            handed_back++;
          }
        }
      }
    });
  }
  for (auto &th : threads) th.join();
  long left = 0;
  for (std::uintptr_t k = 0; k < 8; ++k) {
    if (QEVDJGetJavaObject(Addr(kBase + k * 16)) != nullptr) ++left;
    QEVDJRemoveEntry(Addr(kBase + k * 16));
  }
  EXPECT_EQ(entered.load(), handed_back.load() + left) << "every reference ends exactly once";
}

}  // namespace
