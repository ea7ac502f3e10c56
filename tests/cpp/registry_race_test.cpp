// Releases that pin a registry entry while other threads create, remove and re-enter at the same
// address; creation when the JVM cannot make a global reference.
//
// Should threads wait for each other for good, a test cannot take its threads back, so a watchdog ends the program
// ("HANG: ...", exit status 1). Run one test at a time
// (--gtest_filter) to see each outcome.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "frame/names.h"
#include "java_natives.h"
#include "jvm_harness.h"

namespace {

using namespace qev_test;
using namespace std::chrono;

using ReleaseFn = void (*)(JNIEnv *, jobject);

const void *AddressOf(QEVDJAddress handle) {
  return reinterpret_cast<const void *>(static_cast<std::uintptr_t>(handle));
}
[[gnu::noinline]] void CxxFree(const void *p) { ::operator delete(const_cast<void *>(p)); }

// Buffers of an uncommon size, so that the JVM's own small allocations do not take a freed block.
constexpr jint kChars = 150;

// A PCHAR given a buffer by its creation native, as the Java constructor would.
jobject MakePchar(JNIEnv *env, bool owns) {
  jclass cls = env->FindClass(Pkg("PCHAR").c_str());
  jobject w = env->AllocObject(cls);
  env->SetBooleanField(w, env->GetFieldID(cls, "delete_c_object", "Z"), owns ? JNI_TRUE : JNI_FALSE);
  QEV_NATIVE(PCHAR, InitPCHAR_1pI)(env, w, kChars);
  env->DeleteLocalRef(cls);
  return w;
}

// Owned PCHARs are made until one gets `target`; those that did not are kept (global references in
// *others) so that the allocator does not hand the same wrong block back each time. Null when the
// allocator never returns `target`.
jobject MakePcharAt(JNIEnv *env, const void *target, std::vector<jobject> *others) {
  for (int i = 0; i < 64; ++i) {
    jobject w = MakePchar(env, true);
    if (env->ExceptionCheck()) return nullptr;
    if (AddressOf(QEVDJgetHandle(env, w)) == target) return w;
    others->push_back(env->NewGlobalRef(w));
    env->DeleteLocalRef(w);
  }
  return nullptr;
}

// IsSameObject of one thread stops at a gate: the release that calls it has pinned its entry and
// waits there until the test opens the gate.
struct Gate {
  static inline std::atomic<bool> pinned{false};
  static inline std::atomic<bool> open{false};
  static inline jboolean(JNICALL *real)(JNIEnv *, jobject, jobject) = nullptr;
  static jboolean JNICALL Shim(JNIEnv *env, jobject a, jobject b) {
    pinned = true;
    while (!open) std::this_thread::sleep_for(milliseconds(1));
    return real(env, a, b);
  }
  static void Reset() {
    pinned = false;
    open = false;
  }
  static void AwaitPinned() {
    while (!pinned) std::this_thread::sleep_for(milliseconds(1));
  }
};

// Runs release(target) on a new attached thread whose IsSameObject waits at the gate.
std::thread ReleaseBehindGate(jobject target, ReleaseFn release) {
  return std::thread([target, release] {
    AttachedThread t;
    JNIEnv *env = t.env();
    JNINativeInterface_ table = *env->functions;
    const JNINativeInterface_ *saved = env->functions;
    Gate::real = table.IsSameObject;
    table.IsSameObject = &Gate::Shim;
    env->functions = &table;
    QEVDJTestBypassIdCaches(1);  // the fast build's ID caches compare classes with IsSameObject too
    release(env, target);
    QEVDJTestBypassIdCaches(0);
    env->functions = saved;
    env->ExceptionClear();
  });
}

// Ends the program when `done` is not set within `limit`: the threads involved wait for each other.
class Watchdog {
 public:
  Watchdog(const char *what, milliseconds limit)
      : thread_([this, what, limit] {
          const auto end = steady_clock::now() + limit;
          while (!done_) {
            if (steady_clock::now() > end) {
              std::fprintf(stderr, "HANG: %s did not return within %lld ms\n", what,
                           static_cast<long long>(limit.count()));
              std::fflush(stderr);
              std::_Exit(1);
            }
            std::this_thread::sleep_for(milliseconds(10));
          }
        }) {}
  ~Watchdog() {
    done_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// What the native hook of TestProxies$Hooked does in the current test (it runs inside a proxy
// constructor, under the registry lock that get-or-create holds).
std::atomic<int> g_hook_mode{0};
const void *g_hook_target = nullptr;
jobject g_hook_made = nullptr;
std::vector<jobject> g_hook_others;
constexpr int kHookMakeCellAtTarget = 1;
constexpr int kHookNestedGetOrCreate = 2;

void JNICALL Hook(JNIEnv *env, jclass) {
  switch (g_hook_mode.load()) {
    case kHookMakeCellAtTarget:
      if (jobject w = MakePcharAt(env, g_hook_target, &g_hook_others)) g_hook_made = env->NewGlobalRef(w);
      break;
    case kHookNestedGetOrCreate:
      (void)QEVDJGetorCreateJavaObject(env, Pkg("InitRace$ForNativeThread").c_str(),
                                       reinterpret_cast<const void *>(0x7e7f0));
      break;
    default:
      break;
  }
}

class RegistryRaceTest : public JniTest {
 protected:
  void SetUp() override {
    JniTest::SetUp();
    Gate::Reset();
    jclass hooked = FindClass(Pkg("TestProxies$Hooked").c_str());
    JNINativeMethod m{const_cast<char *>("hook"), const_cast<char *>("()V"), reinterpret_cast<void *>(&Hook)};
    ASSERT_EQ(env_->RegisterNatives(hooked, &m, 1), JNI_OK);
  }
  void TearDown() override {
    g_hook_mode = 0;
    for (jobject w : g_hook_others) {
      QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, w);
      env_->DeleteGlobalRef(w);
    }
    g_hook_others.clear();
    JniTest::TearDown();
  }

  // Generated code's pair (G, storage) and a PINT proxy of the same storage, which generated code does
  // not know of, whose finalizer runs on another thread and stops inside its comparison with the entry
  // pinned. Generated code then removes its pair: the removal must wait until the comparison is done
  // (the gate opens 200 ms later).
  struct PinnedRelease {
    void *storage;
    jobject g;
    jobject proxy;
    std::thread finalizer;
    std::thread opener;
  };
  PinnedRelease RemoveWhileAProxyReleaseCompares() {
    PinnedRelease r;
    r.storage = ::operator new(kChars + 1);
    r.g = env_->NewGlobalRef(New(Pkg("__J2CPP_").c_str()));
    QEVDJEnterObjectPair(r.g, r.storage);
    r.proxy = env_->NewGlobalRef(env_->AllocObject(FindClass(Pkg("PINT").c_str())));
    QEVDJsetHandle(env_, r.proxy, static_cast<QEVDJAddress>(reinterpret_cast<std::uintptr_t>(r.storage)));
    r.finalizer = ReleaseBehindGate(r.proxy, &QEV_NATIVE(PINT, finalizer));
    Gate::AwaitPinned();
    r.opener = std::thread([] {
      std::this_thread::sleep_for(milliseconds(200));
      Gate::open = true;
    });
    {
      Watchdog watchdog("a removal of a pinned entry", milliseconds(5000));
      QEVDJRemoveEntry(r.storage);  // waits until the release has compared the reference
    }
    EXPECT_TRUE(Gate::open.load()) << "the entry was removed while a release still compared its reference";
    return r;
  }
};

// A wrapper creation inside a proxy constructor (the lock is held, recursively, by get-or-create)
// gets the address of a non-owning wrapper whose buffer C++ code has just freed. That stale wrapper
// is being closed on another thread, which has pinned the entry and compares references. The
// creation waits for the pin; the release, to unpin, needs the lock the creating thread holds.
TEST_F(RegistryRaceTest, CreationUnderGetOrCreateWaitsOnlyForTheComparisonOfAPinnedEntry) {
  jobject stale = env_->NewGlobalRef(MakePchar(env_, false));
  const void *cell = AddressOf(QEVDJgetHandle(env_, stale));
  std::thread releaser = ReleaseBehindGate(stale, &QEV_NATIVE(_1_1J2CPP_1, deletep));
  Gate::AwaitPinned();
  CxxFree(cell);  // C++ code owns the buffer and frees it while the wrapper is being closed

  g_hook_target = cell;
  g_hook_made = nullptr;
  g_hook_mode = kHookMakeCellAtTarget;
  std::thread opener([] {
    std::this_thread::sleep_for(milliseconds(300));
    Gate::open = true;
  });
  jobject proxy = nullptr;
  {
    Watchdog watchdog("get-or-create whose proxy constructor creates a wrapper", milliseconds(5000));
    proxy = QEVDJGetorCreateJavaObject(env_, Pkg("TestProxies$Hooked").c_str(), reinterpret_cast<const void *>(0x9a0));
  }
  opener.join();
  releaser.join();
  EXPECT_NE(proxy, nullptr);
  EXPECT_EQ(TakeException(), "");
  if (g_hook_made == nullptr) GTEST_SKIP() << "the allocator did not hand the freed address out again here";
  EXPECT_TRUE(env_->IsSameObject(QEVDJGetJavaObject(cell), g_hook_made));
  QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, g_hook_made);
  env_->DeleteGlobalRef(g_hook_made);
  env_->DeleteGlobalRef(stale);
}

// Generated code entered (G, storage). A proxy of the same storage, which generated code does not
// know of (get-or-create made it before the pair was entered), is finalized meanwhile: its release
// pins the entry. Generated code removes its entry (which waits for the comparison) and enters the
// same pair again. The release must not take the new entry, which holds the same reference, for the
// one it pinned, nor leave a pin on it.
TEST_F(RegistryRaceTest, RemoveAndReEnterDuringAProxyReleaseLeaveNoEntryPinned) {
  PinnedRelease r = RemoveWhileAProxyReleaseCompares();
  QEVDJEnterObjectPair(r.g, r.storage);  // the same pair again
  r.opener.join();
  r.finalizer.join();
  void *storage = r.storage;
  jobject g = r.g;
  jobject proxy = r.proxy;
  ASSERT_EQ(QEVDJGetJavaObject(storage), g);
  {
    // A pin left behind on the new entry would make this removal wait for good.
    Watchdog watchdog("the removal of the re-entered pair", milliseconds(5000));
    QEVDJRemoveEntry(storage);
  }
  EXPECT_EQ(QEVDJGetJavaObject(storage), nullptr);
  env_->DeleteGlobalRef(proxy);
  env_->DeleteGlobalRef(g);
  ::operator delete(storage);
}

// The same proxy release; this time generated code removes its entry and deletes its own global
// reference, as it may for a pair it entered (the object being released is a proxy, not G). The
// removal waits for the comparison, so the release never compares a deleted reference.
TEST_F(RegistryRaceTest, RemovalWaitsForAReleaseThatComparesTheReference) {
  PinnedRelease r = RemoveWhileAProxyReleaseCompares();
  void *storage = r.storage;
  jobject proxy = r.proxy;
  env_->DeleteGlobalRef(r.g);  // generated code retires its own pair
  r.opener.join();
  r.finalizer.join();  // had the comparison come later, the checked JNI would report a deleted reference
  EXPECT_EQ(QEVDJGetJavaObject(storage), nullptr);
  env_->DeleteGlobalRef(proxy);
  ::operator delete(storage);
}

// NewGlobalRef may return null without raising anything (the JVM's handle storage is exhausted). The
// creation protocol then frees the new cell and returns: the Java constructor completes, and the
// caller holds a wrapper without a cell and without an exception.
jobject JNICALL NewGlobalRefFails(JNIEnv *, jobject) { return nullptr; }

TEST_F(RegistryRaceTest, CreationWhoseGlobalReferenceCannotBeMadeRaisesSomething) {
  jobject w = env_->AllocObject(FindClass(Pkg("PINT").c_str()));
  env_->SetBooleanField(w, Field(w, "delete_c_object", "Z"), JNI_TRUE);
  JNINativeInterface_ table = *env_->functions;
  const JNINativeInterface_ *saved = env_->functions;
  table.NewGlobalRef = &NewGlobalRefFails;
  env_->functions = &table;
  QEV_NATIVE(PINT, InitPINT_1pI)(env_, w, 5);
  const bool raised = env_->ExceptionCheck() == JNI_TRUE;
  env_->functions = saved;
  const std::string pending = TakeException();
  EXPECT_TRUE(raised) << "the creation failed (handle " << QEVDJgetHandle(env_, w)
                      << ") and the constructor would return normally";
  EXPECT_EQ(QEVDJgetHandle(env_, w), 0);
}

}  // namespace
