// Generated code chains several exports in one native frame. When one leaves an exception pending,
// every later export must return its neutral value without another JNI call (the checked JNI reports
// any such call, and the test program fails on its warning), and leave that exception pending,
// unchanged. The natives of the Java classes are not in the sweep: the virtual machine never calls a
// native with an exception pending, and they make no such check.
#include <functional>
#include <string>
#include <vector>

#include "frame/names.h"
#include "java_natives.h"
#include "jvm_harness.h"

namespace {

using qev_test::JniTest;
using qev_test::Pkg;

struct Case {
  std::string name;
  // Runs the entry; false when its result is not the neutral one.
  std::function<bool()> run;
};

class PendingExceptionTest : public JniTest {
 protected:
  // A wrapper given a live cell by its creation native.
  template <typename Init, typename... Args>
  jobject Live(const char *simple, Init init, Args... args) {
    jobject w = env_->AllocObject(FindClass(Pkg(simple).c_str()));
    env_->SetBooleanField(w, Field(w, "delete_c_object", "Z"), JNI_TRUE);
    init(env_, w, args...);
    live_.push_back(w);
    return w;
  }
  jobject Blank(const char *simple) { return env_->AllocObject(FindClass(Pkg(simple).c_str())); }

  void TearDown() override {
    for (jobject w : live_) QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, w);
    JniTest::TearDown();
  }

  std::vector<jobject> live_;
};

TEST_F(PendingExceptionTest, EveryEntryReturnsItsNeutralValueAndLeavesTheExceptionAlone) {
  JNIEnv *env = env_;
  jobject pint = Live("PINT", &QEV_NATIVE(PINT, InitPINT_1pI), 41);
  jobject rchar = Live("RCHAR", &QEV_NATIVE(RCHAR, InitRCHAR_1pC), jchar{'x'});
  jbyte pair_bytes[] = {'y', 0};
  jbyteArray pair = env->NewByteArray(2);
  env->SetByteArrayRegion(pair, 0, 2, pair_bytes);
  (void)Live("RWCHAR", &QEV_NATIVE(RWCHAR, InitRWCHAR_1pBa), pair);
  jobject int_box = New(Pkg("FieldBoxes$IntBox").c_str());
  jobject wchar_value = NewWith(Pkg("WCHAR").c_str(), "(C)V", jchar{'w'});
  jclass uchar_cls = FindClass(Pkg("UCHAR").c_str());
  jclass wchar_cls = FindClass(Pkg("WCHAR").c_str());
  jobjectArray uchars = env->NewObjectArray(2, uchar_cls, nullptr);
  jobjectArray wchars = env->NewObjectArray(2, wchar_cls, nullptr);
  jobject blank_pint = Blank("PINT");
  jobject blank_pchar[] = {Blank("PCHAR"), Blank("PCHAR"), Blank("PCHAR")};
  jobject blank_rwchar = Blank("RWCHAR");
  ASSERT_FALSE(env->ExceptionCheck());

  const int before = 0x5a5a5a5a;
  unsigned char c_bytes[2] = {7, 7};
  jchar c_units[2] = {7, 7};
  std::vector<Case> cases = {
      {"QEVDJGetorCreateJavaObject",
       [&] { return QEVDJGetorCreateJavaObject(env, Pkg("PINT").c_str(), nullptr) == nullptr; }},
      {"QEVDJgetNCObject", [&] { return QEVDJgetNCObject(env) == nullptr; }},
      {"QEVDJgetHandle", [&] { return QEVDJgetHandle(env, pint) == 0; }},
      {"QEVDJsetHandle",
       [&] {
         QEVDJsetHandle(env, int_box, 5);
         return true;
       }},
      {"QEVDJgetOpaque", [&] { return QEVDJgetOpaque(env, pint) == 0; }},
      {"QEVDJsetOpaque",
       [&] {
         QEVDJsetOpaque(env, pint, 5);
         return true;
       }},
      {"QEVDJgetInt", [&] { return QEVDJgetInt(env, int_box) == 0; }},
      {"QEVDJsetInt",
       [&] {
         QEVDJsetInt(env, int_box, before);
         return true;
       }},
      {"QEVDJgetDouble", [&] { return QEVDJgetDouble(env, int_box) == 0.0; }},
      {"QEVDJsetByte",
       [&] {
         QEVDJsetByte(env, int_box, 1);
         return true;
       }},
      {"QEVDJgetChar", [&] { return QEVDJgetChar(env, wchar_value) == 0; }},
      {"QEVDJgetWChar", [&] { return QEVDJgetWChar(env, wchar_value) == 0; }},
      {"QEVDJsetChar",
       [&] {
         QEVDJsetChar(env, wchar_value, 'q');
         return true;
       }},
      {"QEVDJgetUCharArray",
       [&] {
         QEVDJgetUCharArray(env, uchars, 2, c_bytes);
         return c_bytes[0] == 7;
       }},
      {"QEVDJsetUCharArray",
       [&] {
         QEVDJsetUCharArray(env, uchars, 2, c_bytes);
         return true;
       }},
      {"QEVDJgetUCharArray1_1",
       [&] {
         QEVDJgetUCharArray1_1(env, uchars, 2, c_bytes);
         return c_bytes[0] == 7;
       }},
      {"QEVDJsetUCharArray1_1",
       [&] {
         QEVDJsetUCharArray1_1(env, uchars, 2, c_bytes);
         return true;
       }},
      {"QEVDJgetWCharArray1_1",
       [&] {
         QEVDJgetWCharArray1_1(env, wchars, 2, c_units);
         return c_units[0] == 7;
       }},
      {"QEVDJsetWCharArray1_1",
       [&] {
         QEVDJsetWCharArray1_1(env, wchars, 2, c_units);
         return true;
       }},
      {"QEVDJgetWCharArray",
       [&] {
         QEVDJgetWCharArray(env, wchars, 2, c_units);
         return c_units[0] == 7;
       }},
  };

  jclass runtime = FindClass("java/lang/RuntimeException");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(env->ThrowNew(runtime, "left by an earlier export"), 0);
    jthrowable marker = env->ExceptionOccurred();
    const bool neutral = c.run();
    jthrowable still = env->ExceptionOccurred();
    env->ExceptionClear();
    EXPECT_TRUE(neutral);
    EXPECT_TRUE(env->IsSameObject(still, marker)) << "the first exception stays pending";
    env->DeleteLocalRef(marker);
    env->DeleteLocalRef(still);
  }
  // Nothing was made, changed or released on the way.
  for (jobject w : {blank_pint, blank_pchar[0], blank_pchar[1], blank_pchar[2], blank_rwchar}) {
    EXPECT_EQ(QEVDJgetHandle(env, w), 0);
  }
  EXPECT_EQ(QEV_NATIVE(PINT, intValue)(env, pint), 41);
  EXPECT_EQ(QEVDJgetInt(env, int_box), 0);
  EXPECT_EQ(QEV_NATIVE(RCHAR, charValue)(env, rchar), 'x');
  EXPECT_NE(QEVDJGetJavaObject(reinterpret_cast<const void *>(static_cast<std::uintptr_t>(QEVDJgetHandle(env, pint)))),
            nullptr);
}

}  // namespace
