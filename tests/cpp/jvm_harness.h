// Test harness for C++ tests that need a Java virtual machine: one JVM per test binary, created
// before the first test with -Xcheck:jni, the package jar and the test helpers on the class path,
// and the testing build of the library on the library path.
#ifndef QEV_TESTS_JVM_HARNESS_H_
#define QEV_TESTS_JVM_HARNESS_H_

#include <gtest/gtest.h>
#include <jni.h>

#include <string>

#include "frame/seam.h"
#include "qevtjs20.h"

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
