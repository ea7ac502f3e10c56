// Every failure that the virtual machine, the cell allocator or the registry lock can hand the library,
// at each step of the creation, release and get-or-create protocols and of the exports that make Java
// objects: the Java exception that results, and nothing leaked (global references, local references,
// cells, registry entries), nothing freed twice, nothing left half-done. The harness's JniTable makes
// the chosen JNI call fail; the testing build's seam makes an allocation or the registry lock fail.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "frame/names.h"
#include "java_natives.h"
#include "jvm_harness.h"

namespace {

using namespace qev_test;
using F = JniFunction;

constexpr char kLockError[] = "java.lang.InternalError: the object registry lock cannot be taken";
constexpr char kOutOfMemory[] = "java.lang.OutOfMemoryError";
constexpr char kNoClass[] = "java.lang.NoClassDefFoundError";
constexpr char kNoField[] = "java.lang.NoSuchFieldError";
constexpr char kNoMethod[] = "java.lang.NoSuchMethodError";

const void *AddressOf(QEVDJAddress handle) {
  return reinterpret_cast<const void *>(static_cast<std::uintptr_t>(handle));
}

// What goes wrong in one case.
struct Injection {
  enum Kind {
    kJni,         // the (skip+1)-th call of `function` fails and raises what the virtual machine raises
    kJniSilent,   // the same call fails without raising anything
    kAllocation,  // the next cell allocation fails
    kLock,        // the next attempt to take the registry lock fails
    kLockBefore,  // the first attempt to take the registry lock after the (skip+1)-th call of `function` fails
  };
  Kind kind;
  JniFunction function;
  int skip;

  std::string Name() const {
    const std::string call = std::string(JniFunctionName(function)) + (skip > 0 ? std::to_string(skip + 1) : "");
    switch (kind) {
      case kJni:
        return call;
      case kJniSilent:
        return call + "_silent";
      case kAllocation:
        return "allocation";
      case kLock:
        return "lock";
      case kLockBefore:
        return "lock_after_" + call;
    }
    return "?";
  }
};

// Local references that a native may leave to the frame the virtual machine pops (see
// FailurePathTest::ExpectFailedCleanly).
constexpr long kNativeFrame = 1;

Injection Fail(F f, int skip = 0) { return {Injection::kJni, f, skip}; }
Injection FailSilently(F f) { return {Injection::kJniSilent, f, 0}; }
Injection LockFailsAfter(F f, int skip = 0) { return {Injection::kLockBefore, f, skip}; }
const Injection kAllocationFails{Injection::kAllocation, F::kNewGlobalRef, 0};
const Injection kLockFails{Injection::kLock, F::kNewGlobalRef, 0};

// What one injected call left.
struct Outcome {
  JniCounts counts;
  bool reached = false;       // the injected failure happened (for the seams: see the exception)
  std::string exception;      // "class: message" of the pending exception, cleared; "" for none
  long long allocations = 0;  // cells allocated and freed during the call
  long long frees = 0;
};

class FailurePathTest : public JniTest {
 protected:
  void TearDown() override {
    QEVDJTestFailNextAllocations(0);
    QEVDJTestFailNextLocks(0);
    JniTest::TearDown();
  }

  // Runs call on this thread under a JniTable, with the injection armed for it alone.
  Outcome Inject(const Injection &injection, const std::function<void(JNIEnv *)> &call) {
    Outcome out;
    const long long allocations = QEVDJTestAllocationCount();
    const long long frees = QEVDJTestFreeCount();
    {
      JniTable table(env_);
      switch (injection.kind) {
        case Injection::kJni:
          table.FailNext(injection.function, injection.skip);
          break;
        case Injection::kJniSilent:
          table.FailNext(injection.function, injection.skip, JniTable::Failure::kSilent);
          break;
        case Injection::kAllocation:
          QEVDJTestFailNextAllocations(1);
          break;
        case Injection::kLock:
          QEVDJTestFailNextLocks(1);
          break;
        case Injection::kLockBefore:
          table.BeforeNext(
              injection.function, [] { QEVDJTestFailNextLocks(1); }, injection.skip);
          break;
      }
      call(env_);
      out.counts = table.counts();
      switch (injection.kind) {
        case Injection::kJni:
        case Injection::kJniSilent:
          out.reached = table.fired(injection.function) == 1;
          break;
        case Injection::kLockBefore:
          out.reached = table.calls(injection.function) > injection.skip;
          break;
        default:
          out.reached = true;
          break;
      }
    }
    QEVDJTestFailNextAllocations(0);
    QEVDJTestFailNextLocks(0);
    out.allocations = QEVDJTestAllocationCount() - allocations;
    out.frees = QEVDJTestFreeCount() - frees;
    out.exception = TakeExceptionText();
    return out;
  }

  // The checks every case shares: the failure was reached, the expected exception was pending (its
  // class, or class and message when `expected` has one), and every acquire was released: UTF chars,
  // array elements, local references. `global_refs_kept` global references may stay (an entry).
  //
  // `frame_refs` local references may stay: a native that the virtual machine calls leaves its class
  // reference to the frame that the machine pops when the native returns (kNativeFrame); the QEVDJ
  // exports, which generated code calls many times in one frame, delete all of theirs (0).
  void ExpectFailedCleanly(const Outcome &o, const std::string &expected, long global_refs_kept = 0,
                           long frame_refs = 0) {
    EXPECT_TRUE(o.reached) << "the injected failure was never reached";
    if (expected.find(':') != std::string::npos) {
      EXPECT_EQ(o.exception, expected);
    } else {
      EXPECT_EQ(o.exception.substr(0, o.exception.find(':')), expected) << o.exception;
    }
    const JniCounts &c = o.counts;
    EXPECT_EQ(c.utf_chars_acquired, c.utf_chars_released) << "UTF chars";
    EXPECT_EQ(c.byte_elements_acquired, c.byte_elements_released) << "byte array elements";
    EXPECT_GE(c.local_refs(), 0) << "local references";
    EXPECT_LE(c.local_refs(), frame_refs)
        << "local references made " << c.local_refs_made << ", deleted " << c.local_refs_deleted;
    EXPECT_EQ(c.frames_pushed, c.frames_popped) << "local frames";
    EXPECT_EQ(c.global_refs(), global_refs_kept)
        << "global references made " << c.global_refs_made << ", deleted " << c.global_refs_deleted;
  }

  // A wrapper of the class without a cell, made without its Java constructor so that the test runs
  // the creation native itself.
  jobject Wrapper(const char *simple, bool owns = true) {
    jobject w = env_->AllocObject(FindClass(Pkg(simple).c_str()));
    SetOwns(w, owns ? JNI_TRUE : JNI_FALSE);
    return w;
  }
  jboolean Owns(jobject w) { return env_->GetBooleanField(w, Field(w, "delete_c_object", "Z")); }
  void SetOwns(jobject w, jboolean v) { env_->SetBooleanField(w, Field(w, "delete_c_object", "Z"), v); }
  const void *Cell(jobject w) { return AddressOf(QEVDJgetHandle(env_, w)); }
  bool Entered(const void *cell, jobject w) { return env_->IsSameObject(QEVDJGetJavaObject(cell), w) == JNI_TRUE; }
  jbyteArray Bytes(const std::string &bytes) {
    jbyteArray a = env_->NewByteArray(static_cast<jsize>(bytes.size()));
    env_->SetByteArrayRegion(a, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<const jbyte *>(bytes.data()));
    return a;
  }

  // True when another thread can take the registry lock within a second.
  static bool RegistryIsFree() {
    auto probe =
        std::async(std::launch::async, [] { return QEVDJGetJavaObject(reinterpret_cast<const void *>(0x77)); });
    return probe.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
  }
};

// ---- Creation: a failed creation native leaves the wrapper without a cell, and nothing else ----

// One creation native of a family, with the argument it is given.
struct Creator {
  const char *name;
  const char *cls;
  enum Argument { kNone, kString, kBytes } argument;
  void (*init)(JNIEnv *, jobject self, jobject argument);
};

const Creator kCreators[] = {
    {"PINT", "PINT", Creator::kNone,
     [](JNIEnv *e, jobject w, jobject) {
       QEV_NATIVE(PINT, InitPINT_1pI)
       (e, w, 7);
     }},
    {"PCHAR_size", "PCHAR", Creator::kNone,
     [](JNIEnv *e, jobject w, jobject) {
       QEV_NATIVE(PCHAR, InitPCHAR_1pI)
       (e, w, 5);
     }},
    {"PCHAR_String", "PCHAR", Creator::kString,
     [](JNIEnv *e, jobject w, jobject s) {
       QEV_NATIVE(PCHAR, InitPCHAR_1pLjava_1lang_1String)(e, w, static_cast<jstring>(s));
     }},
    {"PCHAR_bytes", "PCHAR", Creator::kBytes,
     [](JNIEnv *e, jobject w, jobject b) {
       QEV_NATIVE(PCHAR, InitPCHAR_1pBa)
       (e, w, static_cast<jbyteArray>(b));
     }},
    {"PWCHAR_String", "PWCHAR", Creator::kString,
     [](JNIEnv *e, jobject w, jobject s) {
       QEV_NATIVE(PWCHAR, InitPWCHAR_1pLjava_1lang_1String)(e, w, static_cast<jstring>(s));
     }},
    {"PWCHAR_bytes", "PWCHAR", Creator::kBytes,
     [](JNIEnv *e, jobject w, jobject b) {
       QEV_NATIVE(PWCHAR, InitPWCHAR_1pBa)
       (e, w, static_cast<jbyteArray>(b));
     }},
    {"RCHAR", "RCHAR", Creator::kNone,
     [](JNIEnv *e, jobject w, jobject) {
       QEV_NATIVE(RCHAR, InitRCHAR_1pC)
       (e, w, 0x41);
     }},
    // RWCHAR copies the two bytes it looks at; it takes no array elements.
    {"RWCHAR_bytes", "RWCHAR", Creator::kNone,
     [](JNIEnv *e, jobject w, jobject) {
       jbyteArray pair = e->NewByteArray(2);
       const jbyte bytes[2] = {0x41, 0};
       e->SetByteArrayRegion(pair, 0, 2, bytes);
       QEV_NATIVE(RWCHAR, InitRWCHAR_1pBa)(e, w, pair);
       e->DeleteLocalRef(pair);
     }},
};

struct CreationCase {
  const Creator *creator;
  Injection injection;
  const char *exception;
  int cells;  // allocated (and freed again) before the failure
  std::string name;
};

std::vector<CreationCase> CreationCases() {
  struct Failure {
    Injection injection;
    const char *exception;
    int cells;
  };
  const Failure every[] = {
      {Fail(F::kGetFieldID), kNoField, 0},                // the handle field cannot be found
      {kAllocationFails, kOutOfMemory, 0},                // the cell cannot be allocated
      {Fail(F::kNewGlobalRef), kOutOfMemory, 1},          // the wrapper's global reference is refused...
      {FailSilently(F::kNewGlobalRef), kOutOfMemory, 1},  // ...with nothing raised: the library raises
      {kLockFails, kLockError, 1},                        // the entry cannot be made
  };
  std::vector<CreationCase> cases;
  for (const Creator &c : kCreators) {
    std::vector<Failure> failures(std::begin(every), std::end(every));
    if (c.argument == Creator::kString) failures.push_back({Fail(F::kGetStringUTFChars), kOutOfMemory, 0});
    if (c.argument == Creator::kBytes) failures.push_back({Fail(F::kGetByteArrayElements), kOutOfMemory, 0});
    for (const Failure &f : failures) {
      cases.push_back({&c, f.injection, f.exception, f.cells, std::string(c.name) + "_" + f.injection.Name()});
    }
  }
  return cases;
}

void PrintTo(const CreationCase &c, std::ostream *os) { *os << c.name; }

class CreationFailureTest : public FailurePathTest, public ::testing::WithParamInterface<CreationCase> {};

TEST_P(CreationFailureTest, LeavesNoCellNoEntryNoReference) {
  const CreationCase &c = GetParam();
  jobject argument = nullptr;
  if (c.creator->argument == Creator::kString) argument = env_->NewStringUTF("text");
  if (c.creator->argument == Creator::kBytes) argument = Bytes("text");
  // The first creation of a class in a process also does the class's one-time work (its lookups,
  // kept for the process), whose references are not this case's; one creation and release runs
  // before the counted one, whichever case runs first in the process.
  {
    jobject first = Wrapper(c.creator->cls);
    c.creator->init(env_, first, argument);
    ASSERT_EQ(TakeExceptionText(), "");
    QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, first);
    ASSERT_EQ(TakeExceptionText(), "");
    env_->DeleteLocalRef(first);
  }
  jobject self = Wrapper(c.creator->cls);

  const Outcome o = Inject(c.injection, [&](JNIEnv *e) { c.creator->init(e, self, argument); });
  ExpectFailedCleanly(o, c.exception, 0, kNativeFrame);
  EXPECT_EQ(QEVDJgetHandle(env_, self), 0) << "a failed creation leaves the handle 0";
  EXPECT_EQ(o.allocations, c.cells);
  EXPECT_EQ(o.frees, c.cells) << "the cell made for the failed creation is freed, once";
  EXPECT_EQ(o.counts.global_refs_made, c.cells == 1 && c.injection.kind == Injection::kLock ? 1 : 0);
  EXPECT_EQ(Owns(self), JNI_TRUE) << "the wrapper's ownership is as it was";

  // Nothing half-done stands in the way: the same wrapper is created next, entered under its new cell,
  // and released once.
  c.creator->init(env_, self, argument);
  ASSERT_EQ(TakeExceptionText(), "");
  const void *cell = Cell(self);
  ASSERT_NE(cell, nullptr);
  EXPECT_TRUE(Entered(cell, self));
  const long long frees = QEVDJTestFreeCount();
  QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, self);
  EXPECT_EQ(TakeExceptionText(), "");
  EXPECT_EQ(QEVDJTestFreeCount(), frees + 1);
  EXPECT_EQ(QEVDJGetJavaObject(cell), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Injected, CreationFailureTest, ::testing::ValuesIn(CreationCases()),
                         [](const auto &info) { return info.param.name; });

// ---- Release: a failed release frees nothing and keeps the entry; a retry frees once ----

enum class ReleaseMode { kDeletep, kFinalizer };

struct ReleaseCase {
  const char *name;
  const char *cls;
  ReleaseMode mode;
  Injection injection;
  const char *exception;
};

void Release(JNIEnv *env, const char *cls, ReleaseMode mode, jobject w) {
  if (mode == ReleaseMode::kDeletep) {
    QEV_NATIVE(_1_1J2CPP_1, deletep)(env, w);
  } else if (std::strcmp(cls, "PINT") == 0) {
    QEV_NATIVE(PINT, finalizer)(env, w);
  } else {
    QEV_NATIVE(PCHAR, finalizer)(env, w);
  }
}

void PrintTo(const ReleaseCase &c, std::ostream *os) { *os << c.name; }

// The release looks the handle up (GetFieldID), pins its entry (lock), compares the entry's reference
// (IsSameObject), removes the entry (lock), looks delete_c_object up (GetFieldID) and frees the cell.
#define QEV_RELEASE_CASES(cls, mode)                                                                              \
  ReleaseCase{cls "_" #mode "_handle_lookup", cls, ReleaseMode::k##mode, Fail(F::kGetFieldID), kNoField},         \
      ReleaseCase{cls "_" #mode "_lock_to_pin", cls, ReleaseMode::k##mode, kLockFails, kLockError}, ReleaseCase { \
    cls "_" #mode "_lock_to_remove", cls, ReleaseMode::k##mode, LockFailsAfter(F::kIsSameObject), kLockError      \
  }
const ReleaseCase kReleaseCases[] = {QEV_RELEASE_CASES("PINT", Deletep), QEV_RELEASE_CASES("PINT", Finalizer),
                                     QEV_RELEASE_CASES("PCHAR", Deletep), QEV_RELEASE_CASES("PCHAR", Finalizer)};
#undef QEV_RELEASE_CASES

// The delete_c_object look-up comes after the registry step: when it fails, the entry and its global
// reference are already gone while the cell stays, so the wrapper is no longer found by its address
// until a retry frees the cell. Disabled until the release looks the field up before it touches the
// registry; run with --gtest_also_run_disabled_tests.
const ReleaseCase kOwnerLookupCases[] = {
    {"PINT_Deletep_owner_lookup", "PINT", ReleaseMode::kDeletep, Fail(F::kGetFieldID, 1), kNoField},
    {"PINT_Finalizer_owner_lookup", "PINT", ReleaseMode::kFinalizer, Fail(F::kGetFieldID, 1), kNoField},
    {"PCHAR_Finalizer_owner_lookup", "PCHAR", ReleaseMode::kFinalizer, Fail(F::kGetFieldID, 1), kNoField},
};

class ReleaseFailureTest : public FailurePathTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(ReleaseFailureTest, FreesNothingAndARetryFreesOnce) {
  const ReleaseCase &c = GetParam();
  jobject w = Wrapper(c.cls);
  if (std::strcmp(c.cls, "PINT") == 0) {
    QEV_NATIVE(PINT, InitPINT_1pI)(env_, w, 7);
  } else {
    QEV_NATIVE(PCHAR, InitPCHAR_1pI)(env_, w, 8);
  }
  ASSERT_EQ(TakeExceptionText(), "");
  const void *cell = Cell(w);
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(Entered(cell, w));

  const Outcome o = Inject(c.injection, [&](JNIEnv *e) { Release(e, c.cls, c.mode, w); });
  ExpectFailedCleanly(o, c.exception, 0, kNativeFrame);
  EXPECT_EQ(o.frees, 0) << "nothing is freed";
  EXPECT_EQ(o.counts.global_refs_deleted, 0) << "the entry's global reference stays";
  EXPECT_TRUE(Entered(cell, w)) << "the entry stays, naming the wrapper";
  EXPECT_EQ(Owns(w), JNI_TRUE);
  EXPECT_EQ(Cell(w), cell);

  // The retry completes the release: one free, the entry and its reference gone.
  JniCounts retry;
  const long long frees = QEVDJTestFreeCount();
  {
    JniTable table(env_);
    Release(env_, c.cls, c.mode, w);
    retry = table.counts();
  }
  EXPECT_EQ(TakeExceptionText(), "");
  EXPECT_EQ(QEVDJTestFreeCount(), frees + 1);
  EXPECT_EQ(QEVDJGetJavaObject(cell), nullptr);
  EXPECT_EQ(retry.global_refs_deleted, 1);
  EXPECT_EQ(Owns(w), JNI_FALSE);
  // Further releases, of either kind, free nothing more.
  Release(env_, c.cls, ReleaseMode::kDeletep, w);
  Release(env_, c.cls, ReleaseMode::kFinalizer, w);
  EXPECT_EQ(TakeExceptionText(), "");
  EXPECT_EQ(QEVDJTestFreeCount(), frees + 1);
}

INSTANTIATE_TEST_SUITE_P(Injected, ReleaseFailureTest, ::testing::ValuesIn(kReleaseCases),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(OwnerLookup, ReleaseFailureTest, ::testing::ValuesIn(kOwnerLookupCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Get-or-create: a failed proxy creation returns null, enters nothing and leaves the lock free ----

struct ProxyCase {
  const char *name;
  const char *cls;
  enum Address { kNull, kCString, kEnteredCell } address;
  Injection injection;
  const char *exception;
};

// Get-or-create looks the address up (lock), finds the class (FindClass) and its marker constructor
// (GetMethodID), makes the marker (QEVDJgetNCObject: FindClass, GetMethodID, NewObject), takes the
// lock, makes the proxy (NewObject) and sets its handle, delete_c_object and, for the string classes,
// stringSize (GetFieldID).
const ProxyCase kProxyCases[] = {
    {"lookup_lock", "PCHAR", ProxyCase::kCString, kLockFails, kLockError},
    {"lookup_lock_of_an_entered_address", "PINT", ProxyCase::kEnteredCell, kLockFails, kLockError},
    {"class", "PCHAR", ProxyCase::kCString, Fail(F::kFindClass), kNoClass},
    {"marker_constructor_id", "PCHAR", ProxyCase::kCString, Fail(F::kGetMethodID), kNoMethod},
    {"marker_class", "PCHAR", ProxyCase::kCString, Fail(F::kFindClass, 1), kNoClass},
    {"marker_no_argument_constructor_id", "PCHAR", ProxyCase::kCString, Fail(F::kGetMethodID, 1), kNoMethod},
    {"marker_object", "PCHAR", ProxyCase::kCString, Fail(F::kNewObject), kOutOfMemory},
    {"construction_lock", "PCHAR", ProxyCase::kCString, LockFailsAfter(F::kNewObject), kLockError},
    {"construction_lock_of_address_0", "PINT", ProxyCase::kNull, kLockFails, kLockError},
    {"proxy_object", "PCHAR", ProxyCase::kCString, Fail(F::kNewObject, 1), kOutOfMemory},
    {"proxy_object_of_address_0", "PINT", ProxyCase::kNull, Fail(F::kNewObject, 1), kOutOfMemory},
    {"handle_field", "PCHAR", ProxyCase::kCString, Fail(F::kGetFieldID), kNoField},
    {"owner_field", "PCHAR", ProxyCase::kCString, Fail(F::kGetFieldID, 1), kNoField},
    {"string_size_field", "PCHAR", ProxyCase::kCString, Fail(F::kGetFieldID, 2), kNoField},
    {"string_size_field_of_PWCHAR", "PWCHAR", ProxyCase::kCString, Fail(F::kGetFieldID, 2), kNoField},
};

void PrintTo(const ProxyCase &c, std::ostream *os) { *os << c.name; }

class ProxyFailureTest : public FailurePathTest, public ::testing::WithParamInterface<ProxyCase> {};

TEST_P(ProxyFailureTest, ReturnsNullAndEntersNothing) {
  const ProxyCase &c = GetParam();
  static const char16_t text[] = u"text";  // a C string of either width
  jobject owner = nullptr;
  const void *address = nullptr;
  if (c.address == ProxyCase::kCString) address = text;
  if (c.address == ProxyCase::kEnteredCell) {
    owner = Wrapper(c.cls);
    QEV_NATIVE(PINT, InitPINT_1pI)(env_, owner, 3);
    address = Cell(owner);
  }
  jobject result = env_->NewStringUTF("not set");
  const Outcome o =
      Inject(c.injection, [&](JNIEnv *e) { result = QEVDJGetorCreateJavaObject(e, Pkg(c.cls).c_str(), address); });
  ExpectFailedCleanly(o, c.exception);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(o.allocations, 0);
  EXPECT_TRUE(RegistryIsFree()) << "the registry lock is not left held";
  if (owner != nullptr) {
    EXPECT_TRUE(Entered(address, owner)) << "the entry stays";
  } else if (address != nullptr) {
    EXPECT_EQ(QEVDJGetJavaObject(address), nullptr) << "nothing is entered";
  }

  // The retry makes the proxy, or finds the entered wrapper.
  jobject proxy = QEVDJGetorCreateJavaObject(env_, Pkg(c.cls).c_str(), address);
  EXPECT_EQ(TakeExceptionText(), "");
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(Cell(proxy), address);
  if (owner != nullptr) {
    EXPECT_TRUE(env_->IsSameObject(proxy, owner));
    QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, owner);
  } else {
    EXPECT_EQ(Owns(proxy), JNI_FALSE);
  }
}

INSTANTIATE_TEST_SUITE_P(Injected, ProxyFailureTest, ::testing::ValuesIn(kProxyCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Exports that read, write or make Java objects: no result, nothing stored, nothing leaked ----

// What a case makes before the injected call: the call itself and the check of what it left.
struct Scenario {
  std::function<void(JNIEnv *)> call;
  std::function<void()> verify;
};

class AccessFailureTest;

struct AccessCase {
  const char *name;
  Injection injection;
  const char *exception;
  Scenario (*make)(AccessFailureTest &);
  long frame_refs = 0;  // kNativeFrame for the natives of the Java classes
};

void PrintTo(const AccessCase &c, std::ostream *os) { *os << c.name; }

class AccessFailureTest : public FailurePathTest, public ::testing::WithParamInterface<AccessCase> {
 public:
  using FailurePathTest::Bytes;
  using FailurePathTest::Wrapper;
  using JniTest::FindClass;
  using JniTest::NewWith;
  JNIEnv *env() { return env_; }

  // An owning wrapper of a string class holding "abc".
  jobject Text(const char *cls) {
    jobject w = Wrapper(cls);
    jstring abc = env_->NewStringUTF("abc");
    if (std::strcmp(cls, "PWCHAR") == 0) {
      QEV_NATIVE(PWCHAR, InitPWCHAR_1pLjava_1lang_1String)(env_, w, abc);
    } else {
      QEV_NATIVE(PCHAR, InitPCHAR_1pLjava_1lang_1String)(env_, w, abc);
    }
    EXPECT_EQ(TakeExceptionText(), "");
    wrappers_.push_back(w);
    return w;
  }
  // The text the wrapper holds, through toString_p.
  std::string TextOf(jobject w, const char *cls) {
    jstring s = std::strcmp(cls, "PWCHAR") == 0 ? QEV_NATIVE(PWCHAR, toString_1p)(env_, w)
                                                : QEV_NATIVE(PCHAR, toString_1p)(env_, w);
    EXPECT_NE(s, nullptr);
    return s != nullptr ? Utf(s) : "<null>";
  }
  // An array of three value objects of `simple` with char values 'a', 'b', 'c'.
  jobjectArray Chars(const char *simple) {
    jclass cls = FindClass(Pkg(simple).c_str());
    jmethodID ctor = env_->GetMethodID(cls, "<init>", "(C)V");
    jobjectArray array = env_->NewObjectArray(3, cls, nullptr);
    for (jsize i = 0; i < 3; ++i) env_->SetObjectArrayElement(array, i, env_->NewObject(cls, ctor, jchar('a' + i)));
    return array;
  }
  // Which elements of the array are still the objects they were when `before` was taken.
  std::vector<bool> Unchanged(jobjectArray array, const std::vector<jobject> &before) {
    std::vector<bool> same;
    for (jsize i = 0; i < static_cast<jsize>(before.size()); ++i) {
      same.push_back(env_->IsSameObject(env_->GetObjectArrayElement(array, i), before[i]) == JNI_TRUE);
    }
    return same;
  }
  std::vector<jobject> Elements(jobjectArray array) {
    std::vector<jobject> elements;
    for (jsize i = 0; i < env_->GetArrayLength(array); ++i) elements.push_back(env_->GetObjectArrayElement(array, i));
    return elements;
  }

 protected:
  void TearDown() override {
    for (jobject w : wrappers_) QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, w);
    FailurePathTest::TearDown();
  }

 private:
  std::vector<jobject> wrappers_;
};

// A string read whose Java object cannot be made returns null.
Scenario ReadString(AccessFailureTest &t, const char *cls, bool bytes) {
  jobject w = t.Text(cls);
  auto result = std::make_shared<jobject>(w);
  const bool wide = std::strcmp(cls, "PWCHAR") == 0;
  return {[=](JNIEnv *e) {
            if (bytes) {
              *result = wide ? QEV_NATIVE(PWCHAR, toBytes_1p)(e, w) : QEV_NATIVE(PCHAR, toBytes_1p)(e, w);
            } else {
              *result = wide ? QEV_NATIVE(PWCHAR, toString_1p)(e, w) : QEV_NATIVE(PCHAR, toString_1p)(e, w);
            }
          },
          [=, &t] {
            EXPECT_EQ(*result, nullptr);
            EXPECT_EQ(t.TextOf(w, cls), "abc");
          }};
}

// A string write whose input cannot be read stores nothing.
Scenario WriteString(AccessFailureTest &t, const char *cls, bool bytes) {
  jobject w = t.Text(cls);
  const bool wide = std::strcmp(cls, "PWCHAR") == 0;
  jstring text = t.env()->NewStringUTF("xy");
  jbyteArray array = t.Bytes("xy");
  return {[=](JNIEnv *e) {
            if (bytes) {
              (wide ? QEV_NATIVE(PWCHAR, setByte_1pBa) : QEV_NATIVE(PCHAR, setByte_1pBa))(e, w, array);
            } else {
              (wide ? QEV_NATIVE(PWCHAR, setString_1pS) : QEV_NATIVE(PCHAR, setString_1pS))(e, w, text);
            }
          },
          [=, &t] { EXPECT_EQ(t.TextOf(w, cls), "abc"); }};
}

Scenario RwcharBytes(AccessFailureTest &t) {
  jobject w = t.Wrapper("RWCHAR");
  QEV_NATIVE(RWCHAR, InitRWCHAR_1pC)(t.env(), w, 0x41);
  auto result = std::make_shared<jobject>(w);
  return {[=](JNIEnv *e) { *result = QEV_NATIVE(RWCHAR, byteValue)(e, w); },
          [=, &t] {
            EXPECT_EQ(*result, nullptr);
            EXPECT_EQ(QEV_NATIVE(RWCHAR, wcharValue)(t.env(), w), 0x41);
            QEV_NATIVE(_1_1J2CPP_1, deletep)(t.env(), w);
          }};
}

Scenario Marker(AccessFailureTest &t) {
  auto result = std::make_shared<jobject>(t.env()->NewStringUTF("not set"));
  return {[=](JNIEnv *e) { *result = QEVDJgetNCObject(e); }, [=] { EXPECT_EQ(*result, nullptr); }};
}

Scenario NarrowCharacter(AccessFailureTest &t) {
  jobject wchar = t.NewWith(Pkg("WCHAR").c_str(), "(C)V", jchar('A'));
  auto result = std::make_shared<char>('?');
  return {[=](JNIEnv *e) { *result = QEVDJgetChar(e, wchar); }, [=] { EXPECT_EQ(*result, 0); }};
}

// The converting getter makes its converter before the first element: nothing is written.
Scenario NarrowCharacters(AccessFailureTest &t) {
  jobjectArray array = t.Chars("WCHAR");
  auto buffer = std::make_shared<std::vector<unsigned char>>(3, 0x77);
  return {[=](JNIEnv *e) { QEVDJgetUCharArray1_1(e, array, 3, buffer->data()); },
          [=] { EXPECT_EQ(*buffer, std::vector<unsigned char>(3, 0x77)); }};
}

// A setter stops at the element whose object cannot be made: the elements before it are replaced,
// the rest stay.
Scenario SetterStopsAt(AccessFailureTest &t, const char *simple, void (*set)(JNIEnv *, jobjectArray), int replaced) {
  jobjectArray array = t.Chars(simple);
  std::vector<jobject> before = t.Elements(array);
  return {[=](JNIEnv *e) { set(e, array); },
          [=, &t] {
            std::vector<bool> expected;
            for (int i = 0; i < 3; ++i) expected.push_back(i >= replaced);
            EXPECT_EQ(t.Unchanged(array, before), expected);
          }};
}

void SetUChars(JNIEnv *e, jobjectArray a) {
  const unsigned char source[3] = {'x', 'y', 'z'};
  QEVDJsetUCharArray(e, a, 3, source);
}
void SetUCharsConverting(JNIEnv *e, jobjectArray a) {
  const unsigned char source[3] = {'x', 'y', 'z'};
  QEVDJsetUCharArray1_1(e, a, 3, source);
}
void SetWCharsConverting(JNIEnv *e, jobjectArray a) {
  const jchar source[3] = {'x', 'y', 'z'};
  QEVDJsetWCharArray1_1(e, a, 3, source);
}

const AccessCase kAccessCases[] = {
    {"PCHAR_toString", Fail(F::kNewStringUTF), kOutOfMemory,
     [](AccessFailureTest &t) { return ReadString(t, "PCHAR", false); }, kNativeFrame},
    {"PWCHAR_toString", Fail(F::kNewString), kOutOfMemory,
     [](AccessFailureTest &t) { return ReadString(t, "PWCHAR", false); }, kNativeFrame},
    {"PCHAR_toBytes", Fail(F::kNewByteArray), kOutOfMemory,
     [](AccessFailureTest &t) { return ReadString(t, "PCHAR", true); }, kNativeFrame},
    {"PWCHAR_toBytes", Fail(F::kNewByteArray), kOutOfMemory,
     [](AccessFailureTest &t) { return ReadString(t, "PWCHAR", true); }, kNativeFrame},
    {"PCHAR_setString", Fail(F::kGetStringUTFChars), kOutOfMemory,
     [](AccessFailureTest &t) { return WriteString(t, "PCHAR", false); }, kNativeFrame},
    {"PWCHAR_setString", Fail(F::kGetStringUTFChars), kOutOfMemory,
     [](AccessFailureTest &t) { return WriteString(t, "PWCHAR", false); }, kNativeFrame},
    {"PCHAR_setByte", Fail(F::kGetByteArrayElements), kOutOfMemory,
     [](AccessFailureTest &t) { return WriteString(t, "PCHAR", true); }, kNativeFrame},
    {"PWCHAR_setByte", Fail(F::kGetByteArrayElements), kOutOfMemory,
     [](AccessFailureTest &t) { return WriteString(t, "PWCHAR", true); }, kNativeFrame},
    {"PCHAR_setString_capacity_lock", kLockFails, kLockError,
     [](AccessFailureTest &t) { return WriteString(t, "PCHAR", false); }, kNativeFrame},
    {"PWCHAR_setByte_capacity_lock", kLockFails, kLockError,
     [](AccessFailureTest &t) { return WriteString(t, "PWCHAR", true); }, kNativeFrame},
    {"RWCHAR_byteValue", Fail(F::kNewByteArray), kOutOfMemory, &RwcharBytes, kNativeFrame},
    {"marker_class", Fail(F::kFindClass), kNoClass, &Marker},
    {"marker_constructor_id", Fail(F::kGetMethodID), kNoMethod, &Marker},
    {"marker_object", Fail(F::kNewObject), kOutOfMemory, &Marker},
    {"getChar_value_field", Fail(F::kGetFieldID), kNoField, &NarrowCharacter},
    {"getChar_converter_class", Fail(F::kFindClass), kNoClass, &NarrowCharacter},
    {"getChar_converter_constructor_id", Fail(F::kGetMethodID), kNoMethod, &NarrowCharacter},
    {"getChar_converter_object", Fail(F::kNewObject), kOutOfMemory, &NarrowCharacter},
    {"getChar_converter_method_id", Fail(F::kGetMethodID, 1), kNoMethod, &NarrowCharacter},
    {"getUCharArray1_1_converter_class", Fail(F::kFindClass), kNoClass, &NarrowCharacters},
    {"getUCharArray1_1_converter_object", Fail(F::kNewObject), kOutOfMemory, &NarrowCharacters},
    {"setUCharArray_value_class", Fail(F::kFindClass), kNoClass,
     [](AccessFailureTest &t) { return SetterStopsAt(t, "UCHAR", &SetUChars, 0); }},
    {"setUCharArray_value_constructor_id", Fail(F::kGetMethodID), kNoMethod,
     [](AccessFailureTest &t) { return SetterStopsAt(t, "UCHAR", &SetUChars, 0); }},
    {"setUCharArray_second_element", Fail(F::kNewObject, 1), kOutOfMemory,
     [](AccessFailureTest &t) { return SetterStopsAt(t, "UCHAR", &SetUChars, 1); }},
    {"setUCharArray1_1_converter_object", Fail(F::kNewObject), kOutOfMemory,
     [](AccessFailureTest &t) { return SetterStopsAt(t, "UCHAR", &SetUCharsConverting, 0); }},
    {"setUCharArray1_1_byte_scratch", Fail(F::kNewByteArray), kOutOfMemory,
     [](AccessFailureTest &t) { return SetterStopsAt(t, "UCHAR", &SetUCharsConverting, 0); }},
    {"setUCharArray1_1_third_element", Fail(F::kNewObject, 3), kOutOfMemory,
     [](AccessFailureTest &t) { return SetterStopsAt(t, "UCHAR", &SetUCharsConverting, 2); }},
    {"setWCharArray1_1_second_byte_pair", Fail(F::kNewByteArray, 1), kOutOfMemory,
     [](AccessFailureTest &t) { return SetterStopsAt(t, "WCHAR", &SetWCharsConverting, 1); }},
};

TEST_P(AccessFailureTest, NoResultNothingStoredNothingLeaked) {
  const AccessCase &c = GetParam();
  const Scenario s = c.make(*this);
  ASSERT_EQ(TakeExceptionText(), "");
  const Outcome o = Inject(c.injection, s.call);
  ExpectFailedCleanly(o, c.exception, 0, c.frame_refs);
  EXPECT_EQ(o.allocations, 0);
  EXPECT_EQ(o.frees, 0);
  s.verify();
  EXPECT_EQ(TakeExceptionText(), "");
}

INSTANTIATE_TEST_SUITE_P(Injected, AccessFailureTest, ::testing::ValuesIn(kAccessCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- A creation that cannot retire a stale wrapper publishes nothing ----

// A fresh cell whose address still has the entry of a wrapper whose cell C++ code freed replaces that
// entry and tells the stale wrapper it owns nothing. The ID of delete_c_object, which that takes, is
// found before anything is published: when the lookup fails, the creation leaves no trace and the stale
// entry stays as it was.
TEST_F(FailurePathTest, CreationThatCannotRetireAStaleWrapperPublishesNothing) {
  // Buffers of an uncommon size, so that the JVM's own small allocations do not take the freed block.
  jobject stale = Wrapper("PCHAR");
  QEV_NATIVE(PCHAR, InitPCHAR_1pI)(env_, stale, 150);
  ASSERT_EQ(TakeExceptionText(), "");
  const void *cell = Cell(stale);
  jclass cls = env_->GetObjectClass(stale);
  jfieldID owns = env_->GetFieldID(cls, "delete_c_object", "Z");
  env_->SetBooleanField(stale, owns, JNI_FALSE);  // C++ code owns the buffer, and frees it
  ::operator delete(const_cast<void *>(AddressOf(QEVDJgetHandle(env_, stale))));  // the address stays the key
  for (int i = 0; i < 64; ++i) {
    jobject w = Wrapper("PCHAR");
    const Outcome o = Inject(Fail(F::kGetFieldID, 1), [&](JNIEnv *e) { QEV_NATIVE(PCHAR, InitPCHAR_1pI)(e, w, 150); });
    if (!o.reached) {  // the allocator gave another address: no stale entry, no second lookup
      EXPECT_NE(Cell(w), cell);
      QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, w);
      continue;
    }
    ExpectFailedCleanly(o, kNoField, 0, kNativeFrame);
    EXPECT_EQ(Cell(w), nullptr) << "the new wrapper got no cell";
    EXPECT_EQ(o.allocations, 1);
    EXPECT_EQ(o.frees, 1) << "the fresh cell went back";
    EXPECT_TRUE(Entered(cell, stale)) << "the stale entry stays";
    QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, stale);  // owns nothing: removes its entry, frees nothing
    EXPECT_EQ(QEVDJGetJavaObject(cell), nullptr);
    return;
  }
  QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, stale);
  GTEST_SKIP() << "the allocator did not hand the freed address out again here";
}

}  // namespace
