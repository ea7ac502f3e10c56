// Proxy creation, the marker object, isNULL and deletep, and the wrapper creation and release
// protocols, observed through the registry and the allocation seam.
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "frame/names.h"
#include "java_natives.h"
#include "jvm_harness.h"

namespace {

using namespace qev_test;
using namespace std::chrono;

const void *Addr(std::uintptr_t a) { return reinterpret_cast<const void *>(a); }

class ProxyTest : public JniTest {
 protected:
  jboolean Owns(jobject obj) { return env_->GetBooleanField(obj, Field(obj, "delete_c_object", "Z")); }
  void SetOwns(jobject obj, jboolean v) { env_->SetBooleanField(obj, Field(obj, "delete_c_object", "Z"), v); }
  jint StringSize(jobject obj) { return env_->GetIntField(obj, Field(obj, "stringSize", "I")); }

  // A PINT whose cell the test controls: made without running a Java constructor, then given a cell
  // by the creation native, as generated code or a Java constructor would.
  jobject NewPint(jint value, bool owns) {
    jobject w = env_->AllocObject(FindClass(Pkg("PINT").c_str()));
    SetOwns(w, owns ? JNI_TRUE : JNI_FALSE);
    QEV_NATIVE(PINT, InitPINT_1pI)(env_, w, value);
    return w;
  }

  // True when another thread can take the registry lock within a second.
  static bool RegistryIsFree() {
    auto probe = std::async(std::launch::async, [] { return QEVDJGetJavaObject(Addr(0x77)); });
    return probe.wait_for(seconds(1)) == std::future_status::ready;
  }
};

TEST_F(ProxyTest, AddressZeroAlwaysMakesAFreshNonOwningProxy) {
  for (const char *name : {"PCHAR", "PSCHAR", "PUCHAR", "PWCHAR"}) {
    SCOPED_TRACE(name);
    jobject p = QEVDJGetorCreateJavaObject(env_, Pkg(name).c_str(), nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(QEVDJgetHandle(env_, p), 0);
    EXPECT_EQ(Owns(p), JNI_FALSE);
    EXPECT_EQ(StringSize(p), 0);
  }
  jobject a = QEVDJGetorCreateJavaObject(env_, Pkg("TestProxies$Plain").c_str(), nullptr);
  jobject b = QEVDJGetorCreateJavaObject(env_, Pkg("TestProxies$Plain").c_str(), nullptr);
  EXPECT_FALSE(env_->IsSameObject(a, b));
}

TEST_F(ProxyTest, UnregisteredAddressGivesDistinctProxiesWithStringSizes) {
  static const char text[] = "abc";
  static const jchar wide[] = {0x48, 0x4E2D, 0};
  jobject p1 = QEVDJGetorCreateJavaObject(env_, Pkg("PCHAR").c_str(), text);
  jobject p2 = QEVDJGetorCreateJavaObject(env_, Pkg("PCHAR").c_str(), text);
  ASSERT_NE(p1, nullptr);
  ASSERT_NE(p2, nullptr);
  EXPECT_FALSE(env_->IsSameObject(p1, p2));
  EXPECT_EQ(QEVDJgetHandle(env_, p1), static_cast<QEVDJAddress>(reinterpret_cast<std::uintptr_t>(text)));
  EXPECT_EQ(StringSize(p1), 3);
  EXPECT_EQ(QEVDJGetJavaObject(text), nullptr) << "proxies are never entered";
  jobject w = QEVDJGetorCreateJavaObject(env_, Pkg("PWCHAR").c_str(), wide);
  EXPECT_EQ(StringSize(w), 2);
  // A class without stringSize gets no write (no NoSuchFieldError).
  jobject plain = QEVDJGetorCreateJavaObject(env_, Pkg("TestProxies$Plain").c_str(), text);
  EXPECT_NE(plain, nullptr);
  EXPECT_EQ(Owns(plain), JNI_FALSE);
}

TEST_F(ProxyTest, RegisteredAddressGivesTheEnteredReferenceWhateverTheClass) {
  jobject w = NewPint(5, true);
  const void *cell = reinterpret_cast<const void *>(static_cast<std::uintptr_t>(QEVDJgetHandle(env_, w)));
  ASSERT_NE(cell, nullptr);
  jobject entered = QEVDJGetJavaObject(cell);
  ASSERT_NE(entered, nullptr);
  EXPECT_EQ(env_->GetObjectRefType(entered), JNIGlobalRefType);
  EXPECT_TRUE(env_->IsSameObject(entered, w));
  for (const char *name : {"PCHAR", "TestProxies$Plain", "NoSuchClassAtAll"}) {
    EXPECT_EQ(QEVDJGetorCreateJavaObject(env_, Pkg(name).c_str(), cell), entered) << name;
  }
  QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, w);
}

TEST_F(ProxyTest, FailedStepsReturnNullWithTheExceptionPendingAndReleaseTheLock) {
  struct {
    const char *cls;
    const char *error;
  } cases[] = {
      {"NoSuchClassAtAll", "java.lang.NoClassDefFoundError"},
      {"TestProxies$NoMarkerConstructor", "java.lang.NoSuchMethodError"},
      {"TestProxies$Throwing", "java.lang.IllegalStateException"},
      {"TestProxies$NoHandle", "java.lang.NoSuchFieldError"},
      // A class whose initialisation fails: the first attempt raises what the initialiser threw,
      // wrapped; every later one finds the class unusable. The fast build remembers nothing of it.
      {"TestProxies$FailingInitialiser", "java.lang.ExceptionInInitializerError"},
      {"TestProxies$FailingInitialiser", "java.lang.NoClassDefFoundError"},
      {"TestProxies$FailingInitialiser", "java.lang.NoClassDefFoundError"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.cls);
    EXPECT_EQ(QEVDJGetorCreateJavaObject(env_, Pkg(c.cls).c_str(), Addr(0x1230)), nullptr);
    EXPECT_EQ(TakeException(), c.error);
    EXPECT_TRUE(RegistryIsFree());
  }
  EXPECT_EQ(QEVDJGetorCreateJavaObject(env_, nullptr, Addr(0x1230)), nullptr);
  EXPECT_EQ(TakeException(), "java.lang.NullPointerException");
}

TEST_F(ProxyTest, ConstructorThatUsesTheRegistryOnTheSameThreadDoesNotDeadlock) {
  auto done = std::async(std::launch::async, [] {
    AttachedThread t;
    JNIEnv *env = t.env();
    jobject p = QEVDJGetorCreateJavaObject(env, Pkg("TestProxies$Reentrant").c_str(), Addr(0x4321));
    bool ok = p != nullptr && !env->ExceptionCheck();
    env->ExceptionClear();
    return ok;
  });
  ASSERT_EQ(done.wait_for(seconds(20)), std::future_status::ready) << "deadlock";
  EXPECT_TRUE(done.get());
}

std::atomic<bool> g_in_constructor{false};
std::atomic<long long> g_constructor_end{0};
void JNICALL Hook(JNIEnv *, jclass) {
  g_in_constructor = true;
  std::this_thread::sleep_for(milliseconds(300));
  g_constructor_end = steady_clock::now().time_since_epoch().count();
}

TEST_F(ProxyTest, OtherThreadsWaitUntilGetOrCreateReturns) {
  jclass hooked = FindClass(Pkg("TestProxies$Hooked").c_str());
  JNINativeMethod m{const_cast<char *>("hook"), const_cast<char *>("()V"), reinterpret_cast<void *>(&Hook)};
  ASSERT_EQ(env_->RegisterNatives(hooked, &m, 1), JNI_OK);
  std::atomic<long long> other_done_at{0};
  std::thread other([&] {
    while (!g_in_constructor) std::this_thread::yield();
    QEVDJGetJavaObject(Addr(0x999));
    other_done_at = steady_clock::now().time_since_epoch().count();
  });
  jobject p = QEVDJGetorCreateJavaObject(env_, Pkg("TestProxies$Hooked").c_str(), Addr(0x998));
  other.join();
  EXPECT_NE(p, nullptr);
  EXPECT_GE(other_done_at.load(), g_constructor_end.load())
      << "a registry call of another thread ran while get-or-create held the lock";
}

std::atomic<bool> g_in_long_constructor{false};
std::atomic<long long> g_long_constructor_end{0};
void JNICALL LongHook(JNIEnv *, jclass) {
  g_in_long_constructor = true;
  std::this_thread::sleep_for(milliseconds(1500));
  g_long_constructor_end = steady_clock::now().time_since_epoch().count();
}

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Threads that create a wrapper, look an address up or get-or-create another proxy while a proxy
// constructor runs for 1.5 s wait for it asleep: each uses at most 5 ms of processor time meanwhile.
TEST_F(ProxyTest, ThreadsWaitingForAProxyConstructorUseNoProcessorTime) {
  constexpr double kMaxWaitCpuMs = 5;
  jclass hooked = FindClass(Pkg("TestProxies$Hooked").c_str());
  JNINativeMethod m{const_cast<char *>("hook"), const_cast<char *>("()V"), reinterpret_cast<void *>(&LongHook)};
  ASSERT_EQ(env_->RegisterNatives(hooked, &m, 1), JNI_OK);
  // Classes initialised and IDs looked up before the hold, so that the waiters' calls do only their own work.
  QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, NewPint(1, true));
  ASSERT_NE(QEVDJGetorCreateJavaObject(env_, Pkg("TestProxies$Plain").c_str(), Addr(0x5550)), nullptr);
  enum Kind { kCreate, kLookup, kGetOrCreate };
  const struct {
    const char *name;
    Kind kind;
  } waiters[] = {{"new PINT", kCreate}, {"lookup", kLookup}, {"get-or-create", kGetOrCreate}};
  constexpr std::size_t kWaiters = sizeof waiters / sizeof waiters[0];
  std::vector<double> cpu_ms(kWaiters, -1);
  std::vector<long long> done_at(kWaiters, 0);
  std::vector<std::string> errors(kWaiters);
  std::atomic<std::size_t> ready{0};
  std::vector<std::thread> threads;
  for (std::size_t w = 0; w < kWaiters; ++w) {
    threads.emplace_back([&, w] {
      AttachedThread t;
      JNIEnv *env = t.env();
      jclass pint = env->FindClass(Pkg("PINT").c_str());
      jobject wrapper = pint != nullptr ? env->AllocObject(pint) : nullptr;
      if (wrapper == nullptr) {
        env->ExceptionClear();
        errors[w] = "no PINT to create";
        ready.fetch_add(1);
        return;
      }
      env->SetBooleanField(wrapper, env->GetFieldID(pint, "delete_c_object", "Z"), JNI_TRUE);
      ready.fetch_add(1);
      while (!g_in_long_constructor) std::this_thread::sleep_for(milliseconds(1));
      const double before = ThreadCpuMs();
      switch (waiters[w].kind) {
        case kCreate:
          QEV_NATIVE(PINT, InitPINT_1pI)(env, wrapper, 7);
          break;
        case kLookup:
          (void)QEVDJGetJavaObject(Addr(0x999));
          break;
        case kGetOrCreate:
          if (QEVDJGetorCreateJavaObject(env, Pkg("TestProxies$Plain").c_str(), Addr(0x5551)) == nullptr) {
            errors[w] = "no proxy";
          }
          break;
      }
      cpu_ms[w] = ThreadCpuMs() - before;
      done_at[w] = steady_clock::now().time_since_epoch().count();
      if (env->ExceptionCheck()) {
        env->ExceptionClear();
        errors[w] = "exception pending";
      }
      if (waiters[w].kind == kCreate) QEV_NATIVE(_1_1J2CPP_1, deletep)(env, wrapper);
    });
  }
  while (ready.load() != kWaiters) std::this_thread::sleep_for(milliseconds(1));
  jobject p = QEVDJGetorCreateJavaObject(env_, Pkg("TestProxies$Hooked").c_str(), Addr(0x998));
  for (auto &thread : threads) thread.join();
  EXPECT_NE(p, nullptr);
  for (std::size_t w = 0; w < kWaiters; ++w) {
    SCOPED_TRACE(waiters[w].name);
    EXPECT_EQ(errors[w], "");
    EXPECT_GE(done_at[w], g_long_constructor_end.load()) << "went on while the constructor held the lock";
    EXPECT_LE(cpu_ms[w], kMaxWaitCpuMs) << "processor time spent waiting 1.5 s for the lock";
  }
}

TEST_F(ProxyTest, MarkerIsANewObjectEveryCall) {
  jobject a = QEVDJgetNCObject(env_);
  jobject b = QEVDJgetNCObject(env_);
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(env_->IsSameObject(a, b));
  EXPECT_TRUE(env_->IsInstanceOf(a, FindClass(Pkg("__NullConstructor_").c_str())));
}

TEST_F(ProxyTest, IsNullFollowsTheHandle) {
  jobject obj = New(Pkg("__J2CPP_").c_str());
  EXPECT_EQ(QEV_NATIVE(_1_1J2CPP_1, isNULL)(env_, obj), JNI_TRUE);
  QEVDJsetHandle(env_, obj, 0x10);
  EXPECT_EQ(QEV_NATIVE(_1_1J2CPP_1, isNULL)(env_, obj), JNI_FALSE);
  QEV_SKIP_WHERE_NATIVES_RELY_ON_THEIR_OBJECT();
  jobject none = New(Pkg("FieldBoxes$Empty").c_str());
  EXPECT_EQ(QEV_NATIVE(_1_1J2CPP_1, isNULL)(env_, none), JNI_TRUE);
  EXPECT_EQ(TakeException(), "java.lang.NoSuchFieldError");
}

// ---- Creation and release protocols ----

using ReleaseFn = void (*)(JNIEnv *, jobject);
const ReleaseFn kDeletep = &QEV_NATIVE(_1_1J2CPP_1, deletep);
const ReleaseFn kFinalizer = &QEV_NATIVE(PINT, finalizer);

// A release that frees the cell clears handle (nothing reaches the freed address through it); one
// that frees nothing leaves it, since the storage is still there for its owner.
TEST_F(ProxyTest, ReleaseFreesOwnedCellsOnceAndClearsOnlyTheirHandle) {
  struct {
    const char *name;
    bool owns;
    ReleaseFn first;
    ReleaseFn second;
    long long frees;
  } cases[] = {
      {"deletep owned", true, kDeletep, nullptr, 1},
      {"finalizer owned", true, kFinalizer, nullptr, 1},
      {"deletep not owned", false, kDeletep, nullptr, 0},
      {"finalizer not owned", false, kFinalizer, nullptr, 0},
      {"deletep then finalizer", true, kDeletep, kFinalizer, 1},
      {"deletep twice", true, kDeletep, kDeletep, 1},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    jobject w = NewPint(9, c.owns);
    const QEVDJAddress handle = QEVDJgetHandle(env_, w);
    const void *cell = reinterpret_cast<const void *>(static_cast<std::uintptr_t>(handle));
    ASSERT_TRUE(env_->IsSameObject(QEVDJGetJavaObject(cell), w));
    const long long frees = QEVDJTestFreeCount();
    c.first(env_, w);
    if (c.second) c.second(env_, w);
    EXPECT_EQ(QEVDJTestFreeCount() - frees, c.frees);
    EXPECT_EQ(QEVDJGetJavaObject(cell), nullptr) << "entry removed";
    EXPECT_EQ(QEVDJgetHandle(env_, w), c.owns ? 0 : handle) << "handle after the release";
    EXPECT_EQ(Owns(w), JNI_FALSE);
    if (!c.owns) {
      EXPECT_EQ(*static_cast<const int *>(cell), 9) << "C code can still read a cell it owns";
      SetOwns(w, JNI_TRUE);
      kFinalizer(env_, w);  // the finalizer frees a cell whose address is not entered
      EXPECT_EQ(QEVDJTestFreeCount() - frees, 1);
      EXPECT_EQ(QEVDJgetHandle(env_, w), 0);
    }
  }
}

TEST_F(ProxyTest, OwnershipValueOtherThanTrueFreesNothing) {
  jobject w = NewPint(1, false);
  const long long frees = QEVDJTestFreeCount();
  kDeletep(env_, w);
  EXPECT_EQ(QEVDJTestFreeCount(), frees);
  SetOwns(w, JNI_TRUE);
  kFinalizer(env_, w);  // reclaim the cell
}

TEST_F(ProxyTest, AddressZeroDeletepStopsBeforeOwnershipButFinalizerReadsIt) {
  QEV_SKIP_WHERE_NATIVES_RELY_ON_THEIR_OBJECT();
  jobject h = New(Pkg("HandleOnly").c_str());  // handle 0, no delete_c_object at all
  kDeletep(env_, h);
  EXPECT_EQ(TakeException(), "") << "deletep with address 0 does not look for delete_c_object";
  kFinalizer(env_, h);
  EXPECT_EQ(TakeException(), "java.lang.NoSuchFieldError");
}

TEST_F(ProxyTest, ReleaseLeavesAnotherObjectsEntryUnderAReusedAddress) {
  jobject a = NewPint(1, true);
  const void *cell = reinterpret_cast<const void *>(static_cast<std::uintptr_t>(QEVDJgetHandle(env_, a)));
  kDeletep(env_, a);  // a's cell is freed; suppose the allocator now gives the address to b
  jobject b = env_->NewGlobalRef(New(Pkg("__J2CPP_").c_str()));
  QEVDJEnterObjectPair(b, cell);
  kFinalizer(env_, a);  // a is finalized later
  EXPECT_EQ(QEVDJGetJavaObject(cell), b) << "a's late release must not unregister b";
  QEVDJRemoveEntry(cell);
  env_->DeleteGlobalRef(b);
}

TEST_F(ProxyTest, AllocationFailureThrowsOutOfMemoryAndEntersNothing) {
  jobject w = env_->AllocObject(FindClass(Pkg("PINT").c_str()));
  jobject at_zero = QEVDJGetJavaObject(nullptr);
  const long long allocations = QEVDJTestAllocationCount();
  QEVDJTestFailNextAllocations(1);
  QEV_NATIVE(PINT, InitPINT_1p)(env_, w);
  EXPECT_EQ(TakeException(), "java.lang.OutOfMemoryError");
  EXPECT_EQ(QEVDJgetHandle(env_, w), 0);
  EXPECT_EQ(QEVDJGetJavaObject(nullptr), at_zero);
  EXPECT_EQ(QEVDJTestAllocationCount(), allocations);
}

// When generated code has entered a pair at the new cell's address (for storage it has freed), that
// pair stays, and the wrapper gets a cell at another address, entered with its capacity. (Generated
// code removes its pair by address: had the wrapper's entry replaced it, that removal would take the
// wrapper's entry. And a wrapper's buffer without an entry would have no write bound.)
TEST_F(ProxyTest, AFreshCellAvoidsAnAddressThatGeneratedCodeHasEntered) {
  // The allocator hands a just-freed block of the same size back first. Take the probe's entry over
  // with a squatter before the probe's cell is freed, so the next cell would land on an entered address.
  jobject probe = NewPint(0, true);
  const void *cell = reinterpret_cast<const void *>(static_cast<std::uintptr_t>(QEVDJgetHandle(env_, probe)));
  jobject probe_ref = QEVDJGetJavaObject(cell);
  QEVDJRemoveEntry(cell);
  env_->DeleteGlobalRef(probe_ref);
  jobject squatter = env_->NewGlobalRef(New(Pkg("__J2CPP_").c_str()));
  QEVDJEnterObjectPair(squatter, cell);
  kFinalizer(env_, probe);  // frees the probe's cell, leaves the squatter's entry

  const long long allocations = QEVDJTestAllocationCount();
  const long long frees = QEVDJTestFreeCount();
  jobject w = NewPint(3, true);
  const void *w_cell = reinterpret_cast<const void *>(static_cast<std::uintptr_t>(QEVDJgetHandle(env_, w)));
  EXPECT_EQ(TakeException(), "");
  EXPECT_NE(w_cell, cell) << "the wrapper's cell is not at the address generated code entered";
  EXPECT_TRUE(env_->IsSameObject(QEVDJGetJavaObject(w_cell), w)) << "the wrapper is entered";
  EXPECT_EQ(QEVDJGetJavaObject(cell), squatter) << "generated code's pair stays";
  // Every cell allocated on the way but the wrapper's own went back.
  EXPECT_EQ(QEVDJTestAllocationCount() - allocations - 1, QEVDJTestFreeCount() - frees);
  kDeletep(env_, w);
  QEVDJRemoveEntry(cell);
  env_->DeleteGlobalRef(squatter);
}

}  // namespace
