// The registry's protocols at their edges: addresses freed by C++ and handed out again by the
// allocator, a registry lock that cannot be taken, the JNI calls a release makes while other threads
// wait, and class initialisation on one thread meeting get-or-create on another.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <future>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "frame/names.h"
#include "java_natives.h"
#include "jvm_harness.h"

namespace {

using namespace qev_test;
using namespace std::chrono;

const void *AddressOf(QEVDJAddress handle) {
  return reinterpret_cast<const void *>(static_cast<std::uintptr_t>(handle));
}

constexpr char kLockMessage[] = "the object registry lock cannot be taken";

// C++ code frees storage it owns. Out of line, so that the compiler does not follow the pointer into
// the comparisons with addresses handed out later.
[[gnu::noinline]] void CxxFree(QEVDJAddress handle) {
  ::operator delete(reinterpret_cast<void *>(static_cast<std::uintptr_t>(handle)));
}

class RegistryEdgesTest : public JniTest {
 protected:
  void TearDown() override {
    QEVDJTestFailNextLocks(0);
    JniTest::TearDown();
  }

  jboolean Owns(jobject obj) { return env_->GetBooleanField(obj, Field(obj, "delete_c_object", "Z")); }
  void SetOwns(jobject obj, jboolean v) { env_->SetBooleanField(obj, Field(obj, "delete_c_object", "Z"), v); }
  const void *Cell(jobject w) { return AddressOf(QEVDJgetHandle(env_, w)); }

  // A wrapper of class `simple` given a cell by its creation native, as a Java constructor would.
  template <typename Init, typename... Args>
  jobject Make(const char *simple, bool owns, Init init, Args... args) {
    jobject w = env_->AllocObject(FindClass(Pkg(simple).c_str()));
    SetOwns(w, owns ? JNI_TRUE : JNI_FALSE);
    init(env_, w, args...);
    return w;
  }
  jobject Pint(jint value, bool owns) { return Make("PINT", owns, &QEV_NATIVE(PINT, InitPINT_1pI), value); }
  jobject Pchar(jint size, bool owns) { return Make("PCHAR", owns, &QEV_NATIVE(PCHAR, InitPCHAR_1pI), size); }

  // True when another thread can take the registry lock within a second.
  static bool RegistryIsFree() {
    auto probe =
        std::async(std::launch::async, [] { return QEVDJGetJavaObject(reinterpret_cast<const void *>(0x77)); });
    return probe.wait_for(seconds(1)) == std::future_status::ready;
  }
};

// ---- Addresses that C++ freed and the allocator handed out again ----

// C++ frees the cell of an open non-owning wrapper; the library then allocates that address for a
// new wrapper. The stale entry gives way: get-or-create finds the new wrapper, the stale wrapper is
// told it owns nothing, and its late release neither unregisters nor frees the new cell.
TEST_F(RegistryEdgesTest, FreshCellReplacesTheEntryOfAWrapperWhoseCellCxxFreed) {
  // Buffers of an uncommon size, so that the JVM's own small allocations do not take the freed block.
  jobject stale = Pchar(150, false);
  const void *cell = Cell(stale);
  const QEVDJAddress handle = QEVDJgetHandle(env_, stale);
  CxxFree(handle);  // C++ code owns the buffer and frees it
  jobject fresh = nullptr;
  for (int i = 0; i < 64 && fresh == nullptr; ++i) {
    jobject w = Pchar(150, true);
    if (QEVDJgetHandle(env_, w) == handle) {
      fresh = w;
    } else {
      QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, w);
    }
  }
  if (fresh == nullptr) {
    SetOwns(stale, JNI_FALSE);
    QEVDJRemoveEntry(cell);  // the stale entry's global reference is left for the JVM's exit
    GTEST_SKIP() << "the allocator did not hand the freed address out again here";
  }
  jobject found = QEVDJGetorCreateJavaObject(env_, Pkg("PCHAR").c_str(), cell);
  EXPECT_TRUE(env_->IsSameObject(found, fresh)) << "the fresh cell's wrapper is what C++ code finds";
  EXPECT_EQ(Owns(stale), JNI_FALSE) << "the stale wrapper owns nothing any more";

  const long long frees = QEVDJTestFreeCount();
  QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, stale);
  EXPECT_TRUE(env_->IsSameObject(QEVDJGetJavaObject(cell), fresh)) << "the stale release left the new entry";
  EXPECT_EQ(QEVDJTestFreeCount(), frees);
  QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, fresh);
  EXPECT_EQ(QEVDJTestFreeCount(), frees + 1);
  EXPECT_EQ(QEVDJGetJavaObject(cell), nullptr);
}

// The same replacement when a wrapper class declares its own delete_c_object, hiding the one every
// wrapper inherits. The natives read and write the field that the object's own class names, so the
// stale wrapper is told through its own field, whichever class the fresh wrapper has: otherwise its
// late release would free the fresh wrapper's cell, or a field ID of one class would be used on an
// object of another.
TEST_F(RegistryEdgesTest, RetiringAStaleWrapperWritesTheOwnerFieldOfItsOwnClass) {
  const std::string hiding = "HidingWrappers$OwnsHidingPchar";
  struct Case {
    std::string stale_class;
    std::string fresh_class;
  };
  const Case cases[] = {{"PCHAR", hiding}, {hiding, "PCHAR"}, {hiding, hiding}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stale_class + " replaced by " + c.fresh_class);
    jobject stale = Make(c.stale_class.c_str(), true, &QEV_NATIVE(PCHAR, InitPCHAR_1pI), 150);
    ASSERT_EQ(TakeExceptionText(), "");
    const void *cell = Cell(stale);
    const QEVDJAddress handle = QEVDJgetHandle(env_, stale);
    CxxFree(handle);  // C++ code took the buffer over and freed it, leaving the entry
    jobject fresh = nullptr;
    for (int i = 0; i < 64 && fresh == nullptr; ++i) {
      jobject w = Make(c.fresh_class.c_str(), true, &QEV_NATIVE(PCHAR, InitPCHAR_1pI), 150);
      ASSERT_EQ(TakeExceptionText(), "");
      if (QEVDJgetHandle(env_, w) == handle) {
        fresh = w;
      } else {
        QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, w);
      }
    }
    if (fresh == nullptr) {
      SetOwns(stale, JNI_FALSE);
      QEVDJRemoveEntry(cell);  // the stale entry's global reference is left for the JVM's exit
      GTEST_SKIP() << "the allocator did not hand the freed address out again here";
    }
    EXPECT_EQ(Owns(stale), JNI_FALSE) << "the stale wrapper owns nothing any more";
    EXPECT_EQ(Owns(fresh), JNI_TRUE);
    const long long frees = QEVDJTestFreeCount();
    QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, stale);
    EXPECT_EQ(TakeExceptionText(), "");
    EXPECT_EQ(QEVDJTestFreeCount(), frees) << "the stale release freed the fresh cell";
    EXPECT_TRUE(env_->IsSameObject(QEVDJGetJavaObject(cell), fresh));
    QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, fresh);
    EXPECT_EQ(QEVDJTestFreeCount(), frees + 1);
    EXPECT_EQ(QEVDJGetJavaObject(cell), nullptr);
  }
}

// The capacity bound of a library-allocated buffer holds while its entry does, and goes with it: once
// a non-owning wrapper is released and C++ reuses the address for a larger buffer, a proxy may fill
// the larger buffer.
TEST_F(RegistryEdgesTest, CapacityBoundEndsWithTheEntry) {
  jobject w = Pchar(2, false);
  const void *cell = Cell(w);
  const auto key = reinterpret_cast<std::uintptr_t>(cell);
  jstring long_text = env_->NewStringUTF("fifteen chars..");
  QEV_NATIVE(PCHAR, setString_1pS)(env_, w, long_text);
  EXPECT_EQ(TakeException(), "java.lang.IndexOutOfBoundsException") << "the live buffer holds 3 bytes";
  QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, w);
  CxxFree(QEVDJgetHandle(env_, w));  // C++ code owns the buffer and frees it
  void *larger = nullptr;
  std::vector<void *> others;
  for (int i = 0; i < 64 && larger == nullptr; ++i) {
    void *p = ::operator new(20);
    (reinterpret_cast<std::uintptr_t>(p) == key ? larger : others.emplace_back()) = p;
  }
  for (void *p : others) ::operator delete(p);
  if (larger == nullptr) GTEST_SKIP() << "the allocator did not hand the freed address out again here";
  jobject proxy = QEVDJGetorCreateJavaObject(env_, Pkg("PCHAR").c_str(), larger);
  ASSERT_NE(proxy, nullptr);
  QEV_NATIVE(PCHAR, setString_1pS)(env_, proxy, long_text);
  EXPECT_EQ(TakeException(), "") << "no stale capacity record may refuse the write";
  EXPECT_STREQ(static_cast<const char *>(larger), "fifteen chars..");
  ::operator delete(larger);
}

// ---- A registry lock that cannot be taken: one InternalError, nothing half-done ----

TEST_F(RegistryEdgesTest, LockFailureRaisesOneErrorFromEveryJavaFacingCaller) {
  const std::string expected = std::string("java.lang.InternalError: ") + kLockMessage;

  // Creation: the cell is freed again, nothing is entered, handle stays 0.
  const long long allocations = QEVDJTestAllocationCount();
  const long long frees = QEVDJTestFreeCount();
  QEVDJTestFailNextLocks(1);
  jobject unborn = Pint(4, true);
  EXPECT_EQ(TakeExceptionText(), expected);
  EXPECT_EQ(QEVDJgetHandle(env_, unborn), 0);
  EXPECT_EQ(QEVDJTestAllocationCount() - allocations, QEVDJTestFreeCount() - frees) << "the new cell was freed";

  // Release: nothing removed, nothing freed; a later release completes.
  jobject w = Pint(8, true);
  const void *cell = Cell(w);
  const long long frees_before = QEVDJTestFreeCount();
  QEVDJTestFailNextLocks(1);
  QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, w);
  EXPECT_EQ(TakeExceptionText(), expected);
  EXPECT_EQ(QEVDJTestFreeCount(), frees_before) << "no cell is freed while its entry stays";
  EXPECT_TRUE(env_->IsSameObject(QEVDJGetJavaObject(cell), w));
  EXPECT_EQ(Owns(w), JNI_TRUE);
  EXPECT_EQ(QEV_NATIVE(PINT, intValue)(env_, w), 8);
  QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, w);
  EXPECT_EQ(TakeException(), "");
  EXPECT_EQ(QEVDJTestFreeCount(), frees_before + 1);
  EXPECT_EQ(QEVDJGetJavaObject(cell), nullptr);

  // The capacity check of a string write: nothing is written.
  jobject s = Pchar(4, true);
  QEV_NATIVE(PCHAR, setString_1pS)(env_, s, env_->NewStringUTF("ab"));
  QEVDJTestFailNextLocks(1);
  QEV_NATIVE(PCHAR, setString_1pS)(env_, s, env_->NewStringUTF("cd"));
  EXPECT_EQ(TakeExceptionText(), expected);
  EXPECT_EQ(Utf(QEV_NATIVE(PCHAR, toString_1p)(env_, s)), "ab");
  QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, s);

  // Get-or-create, for an address (first look-up) and for address 0 (the lock of construction).
  for (const void *address : {reinterpret_cast<const void *>(0x5a5a0), static_cast<const void *>(nullptr)}) {
    QEVDJTestFailNextLocks(1);
    EXPECT_EQ(QEVDJGetorCreateJavaObject(env_, Pkg("PINT").c_str(), address), nullptr);
    EXPECT_EQ(TakeExceptionText(), expected);
  }
  EXPECT_TRUE(RegistryIsFree());
}

TEST_F(RegistryEdgesTest, LockFailureLeavesTheRegistryUnchangedForGeneratedCode) {
  const void *address = reinterpret_cast<const void *>(0x6b6b0);
  jobject ref = env_->NewGlobalRef(New(Pkg("__J2CPP_").c_str()));
  QEVDJTestFailNextLocks(1);
  QEVDJEnterObjectPair(ref, address);
  EXPECT_EQ(QEVDJGetJavaObject(address), nullptr);
  QEVDJEnterObjectPair(ref, address);
  QEVDJTestFailNextLocks(1);
  EXPECT_EQ(QEVDJGetJavaObject(address), nullptr) << "a failed look-up finds nothing";
  QEVDJTestFailNextLocks(1);
  QEVDJRemoveEntry(address);
  EXPECT_EQ(QEVDJGetJavaObject(address), ref) << "a failed removal removes nothing";
  QEVDJRemoveEntry(address);
  env_->DeleteGlobalRef(ref);
}

// ---- No JNI call under the registry lock in a release ----

// The release compares the entry's reference with the wrapper through IsSameObject. A JNI call can
// stop at a safepoint (the JVM freezes threads so while it exits), so none may run while the lock
// is held, or C++ exit-time code that uses the registry would hang. The shim runs in place of
// IsSameObject and asks another thread to take the lock meanwhile.
struct IsSameObjectProbe {
  static inline jboolean(JNICALL *real)(JNIEnv *, jobject, jobject) = nullptr;
  static inline int calls = 0;
  static inline int calls_under_lock = 0;
  static jboolean JNICALL Shim(JNIEnv *env, jobject a, jobject b) {
    ++calls;
    auto probe =
        std::async(std::launch::async, [] { return QEVDJGetJavaObject(reinterpret_cast<const void *>(0x79)); });
    if (probe.wait_for(seconds(2)) != std::future_status::ready) ++calls_under_lock;
    return real(env, a, b);
  }
};

TEST_F(RegistryEdgesTest, ReleaseComparesReferencesWithoutHoldingTheLock) {
  jobject w = Pint(1, true);
  JNINativeInterface_ table = *env_->functions;
  const JNINativeInterface_ *saved = env_->functions;
  IsSameObjectProbe::real = table.IsSameObject;
  table.IsSameObject = &IsSameObjectProbe::Shim;
  env_->functions = &table;
  QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, w);
  env_->functions = saved;
  EXPECT_GE(IsSameObjectProbe::calls, 1);
  EXPECT_EQ(IsSameObjectProbe::calls_under_lock, 0);
  EXPECT_EQ(QEVDJGetJavaObject(Cell(w)), nullptr);
}

// ---- Class initialisation meeting the registry lock ----

// One thread initialises a proxy class whose static initialiser creates a wrapper (which needs the
// registry lock); meanwhile another thread asks get-or-create for an object of that class. The class
// must be found and initialised before the lock is taken, or each thread waits for the other.
jobject JNICALL GetOrCreateNative(JNIEnv *env, jclass, jstring class_name, jlong address) {
  const char *name = env->GetStringUTFChars(class_name, nullptr);
  std::string copy(name);
  env->ReleaseStringUTFChars(class_name, name);
  return QEVDJGetorCreateJavaObject(env, copy.c_str(),
                                    reinterpret_cast<const void *>(static_cast<std::uintptr_t>(address)));
}

class ClassInitTest : public RegistryEdgesTest {
 protected:
  void SetUp() override {
    RegistryEdgesTest::SetUp();
    race_ = FindClass(Pkg("InitRace").c_str());
    JNINativeMethod m{const_cast<char *>("getOrCreate"), const_cast<char *>("(Ljava/lang/String;J)Ljava/lang/Object;"),
                      reinterpret_cast<void *>(&GetOrCreateNative)};
    ASSERT_EQ(env_->RegisterNatives(race_, &m, 1), JNI_OK);
  }

  // Starts the class's initialisation on an attached native thread and waits until its initialiser
  // runs; the initialiser then pauses before it needs the registry lock.
  std::future<bool> StartInitialisation(const std::string &class_name) {
    jfieldID started = env_->GetStaticFieldID(race_, "started", "I");
    const jint before = env_->GetStaticIntField(race_, started);
    auto init = std::async(std::launch::async, [class_name] {
      AttachedThread t;
      jclass cls = t.env()->FindClass(class_name.c_str());
      const bool ok = cls != nullptr && !t.env()->ExceptionCheck();
      t.env()->ExceptionClear();
      return ok;
    });
    while (env_->GetStaticIntField(race_, started) == before) std::this_thread::sleep_for(milliseconds(5));
    return init;
  }

  // Deadlocked threads cannot be taken back: a failure ends the test program at once.
  static void RequireReturned(bool returned, const char *what) {
    if (returned) return;
    std::fprintf(stderr, "DEADLOCK: %s did not return\n", what);
    std::fflush(stderr);
    std::_Exit(1);
  }

  jclass race_ = nullptr;
};

TEST_F(ClassInitTest, GetOrCreateFromAJavaThreadDuringTheClassInitialisation) {
  const std::string name = Pkg("InitRace$ForJavaThread");
  std::future<bool> init = StartInitialisation(name);
  jclass outcome_cls = FindClass(Pkg("InitRace$Outcome").c_str());
  jobject outcome = env_->NewObject(outcome_cls, env_->GetMethodID(outcome_cls, "<init>", "()V"));
  const std::string start_sig = "(Ljava/lang/String;JL" + Pkg("InitRace$Outcome") + ";)Ljava/lang/Thread;";
  jmethodID start = env_->GetStaticMethodID(race_, "startGetOrCreate", start_sig.c_str());
  jstring class_name = env_->NewStringUTF(name.c_str());
  jobject thread = env_->CallStaticObjectMethod(race_, start, class_name, static_cast<jlong>(0x7e7e0), outcome);
  ASSERT_FALSE(env_->ExceptionCheck());
  ASSERT_NE(thread, nullptr);
  jclass thread_cls = FindClass("java/lang/Thread");
  jmethodID join = env_->GetMethodID(thread_cls, "join", "(J)V");
  jmethodID is_alive = env_->GetMethodID(thread_cls, "isAlive", "()Z");
  env_->CallVoidMethod(thread, join, static_cast<jlong>(10000));
  ASSERT_FALSE(env_->ExceptionCheck());
  const bool alive = env_->CallBooleanMethod(thread, is_alive);
  ASSERT_FALSE(env_->ExceptionCheck());
  RequireReturned(!alive, "get-or-create on the Java thread");
  RequireReturned(init.wait_for(seconds(10)) == std::future_status::ready, "the class initialisation");
  EXPECT_TRUE(init.get());
  jobject result = env_->GetObjectField(outcome, env_->GetFieldID(outcome_cls, "result", "Ljava/lang/Object;"));
  EXPECT_NE(result, nullptr);
  EXPECT_EQ(env_->GetObjectField(outcome, env_->GetFieldID(outcome_cls, "thrown", "Ljava/lang/Throwable;")), nullptr);
  EXPECT_TRUE(RegistryIsFree());
}

TEST_F(ClassInitTest, GetOrCreateFromAnAttachedNativeThreadDuringTheClassInitialisation) {
  const std::string name = Pkg("InitRace$ForNativeThread");
  std::future<bool> init = StartInitialisation(name);
  auto creator = std::async(std::launch::async, [name] {
    AttachedThread t;
    jobject p = QEVDJGetorCreateJavaObject(t.env(), name.c_str(), reinterpret_cast<const void *>(0x7e7f0));
    const bool ok = p != nullptr && !t.env()->ExceptionCheck();
    t.env()->ExceptionClear();
    return ok;
  });
  RequireReturned(creator.wait_for(seconds(10)) == std::future_status::ready, "get-or-create on the native thread");
  RequireReturned(init.wait_for(seconds(10)) == std::future_status::ready, "the class initialisation");
  EXPECT_TRUE(creator.get());
  EXPECT_TRUE(init.get());
}

}  // namespace
