// Test harness for C++ tests that need a Java virtual machine: one JVM per test binary, created
// before the first test with -Xcheck:jni, the package jar and the test helpers on the class path,
// and the testing build of the library on the library path.
#ifndef QEV_TESTS_JVM_HARNESS_H_
#define QEV_TESTS_JVM_HARNESS_H_

#include <gtest/gtest.h>
#include <jni.h>

#include <functional>
#include <string>

#include "frame/seam.h"
#include "qevtjs20.h"

// For a test that hands a native of a Java class an object that is no instance of that class, which
// only C++ code can do. The default build's natives ask for their object's class and meet it with
// NoSuchFieldError; the fast build's rely on the virtual machine's promise about their object, as
// every JNI native may, so there the test has nothing to check.
#if QEV_TEST_FAST_BUILD
#define QEV_SKIP_WHERE_NATIVES_RELY_ON_THEIR_OBJECT() \
  GTEST_SKIP() << "the fast build's natives rely on their object being an instance of their class"
#else
#define QEV_SKIP_WHERE_NATIVES_RELY_ON_THEIR_OBJECT() static_cast<void>(0)
#endif

namespace qev_test {

JavaVM *Jvm();
JNIEnv *Env();  // the main thread's environment

// Base fixture: a local frame per test, and no exception may be left pending by a test.
class JniTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The pending exception's class name (dots), cleared; "" when none is pending.
  std::string TakeException();
  // The pending exception as "class: message" (its class name, dots), cleared; "" when none is pending.
  std::string TakeExceptionText();
  // The modified UTF-8 form of a Java string.
  std::string Utf(jstring s);
  jclass FindClass(const char *name);
  // new ClassName() through its public no-argument constructor.
  jobject New(const char *class_name);
  jobject NewWith(const char *class_name, const char *sig, ...);
  jobject CallStatic(const char *class_name, const char *method, const char *sig, ...);
  jfieldID Field(jobject obj, const char *name, const char *sig);

  JNIEnv *env_ = nullptr;
};

// Fully qualified slash name of a class of the package.
std::string Pkg(const char *simple_name);

using ::QEVDJTestAllocationCount;
using ::QEVDJTestFailNextAllocations;
using ::QEVDJTestFailNextLocks;
using ::QEVDJTestFreeCount;

// ---- One JNI function table for the tests: counting and fault injection ----

// The JNI functions whose next call a JniTable can make fail, or run a hook before. kNewObject stands
// for NewObject, NewObjectV and NewObjectA alike.
enum class JniFunction {
  kNewGlobalRef,
  kNewObject,
  kGetStringUTFChars,
  kGetByteArrayElements,
  kNewByteArray,
  kNewStringUTF,
  kNewString,
  kFindClass,
  kGetFieldID,
  kGetMethodID,
  kPushLocalFrame,
  kIsSameObject,  // a hook point only: it cannot fail
};
inline constexpr int kJniFunctionCount = static_cast<int>(JniFunction::kIsSameObject) + 1;
const char *JniFunctionName(JniFunction f);

// Calls that a JniTable counted: for each acquire/release pair, how many acquires succeeded and how
// many releases were made.
struct JniCounts {
  long global_refs_made = 0;        // NewGlobalRef, non-null
  long global_refs_deleted = 0;     // DeleteGlobalRef of a non-null reference
  long utf_chars_acquired = 0;      // GetStringUTFChars, non-null
  long utf_chars_released = 0;      // ReleaseStringUTFChars
  long byte_elements_acquired = 0;  // GetByteArrayElements, non-null
  long byte_elements_released = 0;  // ReleaseByteArrayElements in a mode other than JNI_COMMIT
  // Local references made (every function that returns a new one, non-null) and deleted
  // (DeleteLocalRef of a non-null reference); a popped frame's references count as neither.
  long local_refs_made = 0;
  long local_refs_deleted = 0;
  long local_refs_peak = 0;  // most of them alive at once (made minus deleted)
  long frames_pushed = 0;    // PushLocalFrame that succeeded
  long frames_popped = 0;

  long global_refs() const { return global_refs_made - global_refs_deleted; }
  long utf_chars() const { return utf_chars_acquired - utf_chars_released; }
  long byte_elements() const { return byte_elements_acquired - byte_elements_released; }
  long local_refs() const { return local_refs_made - local_refs_deleted; }
};

// Installs, for the life of the object, a copy of one thread's JNI function table whose entries count
// acquires and releases and can make a chosen call fail as the virtual machine fails it. Calls count
// (and fail) when they come from the library's code or from the test program's own code: the JDK's
// natives that run on the thread meanwhile (class loading, for one) use the same table but are left
// alone, since they give their local references back when they return. Use it on the thread whose
// environment it wraps, one table per thread at a time; the original table comes back on destruction.
class JniTable {
 public:
  enum class Failure {
    kRaise,   // the failure value, with the error that the virtual machine raises pending
    kSilent,  // the failure value and nothing pending (a NewGlobalRef may fail so)
  };

  explicit JniTable(JNIEnv *env);
  ~JniTable();
  JniTable(const JniTable &) = delete;
  JniTable &operator=(const JniTable &) = delete;

  // The (skip+1)-th next counted call of f fails: it returns null (JNI_ENOMEM for PushLocalFrame)
  // and, with kRaise, leaves pending what the virtual machine raises: OutOfMemoryError for the
  // functions that allocate, NoClassDefFoundError for FindClass, NoSuchFieldError for GetFieldID,
  // NoSuchMethodError for GetMethodID. The error is raised through the real table.
  void FailNext(JniFunction f, int skip = 0, Failure how = Failure::kRaise);
  // Runs action right before the (skip+1)-th next counted call of f reaches the real function.
  void BeforeNext(JniFunction f, std::function<void()> action, int skip = 0);
  // Cancels the failures and hooks that have not been reached.
  void Disarm();

  // How many injected failures of f fired, and how many counted calls of f were made.
  int fired(JniFunction f) const;
  int calls(JniFunction f) const;
  const JniCounts &counts() const;
  // The counts so far; counting starts again from zero.
  JniCounts Take();

  struct State;

 private:
  JNIEnv *env_;
  const JNINativeInterface_ *saved_;
  State *state_;
};

// Attaches the calling thread for the lifetime of the object.
class AttachedThread {
 public:
  AttachedThread();
  ~AttachedThread();
  JNIEnv *env() const { return env_; }

 private:
  JNIEnv *env_ = nullptr;
};

}  // namespace qev_test

#endif  // QEV_TESTS_JVM_HARNESS_H_
