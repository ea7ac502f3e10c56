// C++ code may call the exported natives of the Java classes directly, and may do so with an exception
// still pending. The natives make no check of their own for it, and the virtual machine answers their
// JNI calls all the same; but whatever a native does then, the exception that was pending stays
// pending, unchanged, for the caller to see. This program runs without the checked JNI, which reports
// every such call. Each case uses a class that no native has met before in this program, so that the
// first meeting (where the fast build numbers the class) happens with the exception pending.
#include <functional>
#include <string>
#include <vector>

#include "convert_double.h"
#include "frame/names.h"
#include "java_natives.h"
#include "jvm_harness.h"

namespace {

using qev_test::JniTest;
using qev_test::Pkg;

class NativesWithExceptionPendingTest : public JniTest {};

TEST_F(NativesWithExceptionPendingTest, TheExceptionPendingBeforeANativeIsPendingAfterIt) {
  JNIEnv *env = env_;
  struct Case {
    const char *class_name;  // of the package, met here first
    const char *native;
    std::function<void(jobject)> call;
  };
  const std::vector<Case> cases = {
      {"HidingPints$ShadowingPint", "setIntValue",
       [env](jobject o) {
         QEV_NATIVE(PINT, setIntValue)
         (env, o, 5);
       }},
      {"HidingPints$HidingAfterOneLong", "intValue", [env](jobject o) { (void)QEV_NATIVE(PINT, intValue)(env, o); }},
      {"HidingPints$HidingAfterTwoInts", "isNULL", [env](jobject o) { (void)QEV_NATIVE(_1_1J2CPP_1, isNULL)(env, o); }},
      {"HidingPints$HidingAfterThreeLongs", "deletep",
       [env](jobject o) {
         QEV_NATIVE(_1_1J2CPP_1, deletep)
         (env, o);
       }},
      {"HidingWrappers$OwnsHidingPchar", "toString_p",
       [env](jobject o) { (void)QEV_NATIVE(PCHAR, toString_1p)(env, o); }},
  };
  jclass pending_class = FindClass("java/lang/IllegalStateException");
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.class_name) + "." + c.native);
    // A wrapper that no constructor ran for: its handle is 0.
    jobject blank = env->AllocObject(FindClass(Pkg(c.class_name).c_str()));
    ASSERT_NE(blank, nullptr);
    ASSERT_EQ(env->ThrowNew(pending_class, "pending before the call"), 0);
    jthrowable thrown = env->ExceptionOccurred();
    c.call(blank);
    jthrowable after = env->ExceptionOccurred();
    env->ExceptionClear();
    EXPECT_TRUE(after != nullptr && env->IsSameObject(after, thrown) == JNI_TRUE)
        << "the exception pending before the call is no longer pending";
  }
}

// PWCHAR's conversions refuse text that the locale cannot convert with an exception of their own,
// which they do not raise over one that is pending: the pending exception stays, unchanged, and the
// refused text is not stored in part (no cell kept for a creation, the old content for a write).
TEST_F(NativesWithExceptionPendingTest, ARefusedConversionKeepsThePendingExceptionAndStoresNothing) {
  JNIEnv *env = env_;
  qev_test::ScopedLocale locale("C");
  ASSERT_TRUE(locale.ok());
  jclass pwchar = FindClass(Pkg("PWCHAR").c_str());
  jobject live = NewWith(Pkg("PWCHAR").c_str(), "(Ljava/lang/String;)V", env->NewStringUTF("abcdef"));
  ASSERT_NE(live, nullptr);
  const jchar *buffer = reinterpret_cast<const jchar *>(QEVDJgetHandle(env, live));
  const std::u16string before(reinterpret_cast<const char16_t *>(buffer), 7);
  jstring refused = env->NewStringUTF("a\xC3\xA9");  // U+00E9: not in the "C" locale
  jbyteArray refused_bytes = env->NewByteArray(2);
  const jbyte bytes[] = {0x41, static_cast<jbyte>(0xE9)};
  env->SetByteArrayRegion(refused_bytes, 0, 2, bytes);

  struct Case {
    const char *native;
    std::function<void()> call;
  };
  jobject fresh = env->AllocObject(pwchar);
  const std::vector<Case> cases = {
      {"InitPWCHAR_pLjava_lang_String",
       [&] {
         QEV_NATIVE(PWCHAR, InitPWCHAR_1pLjava_1lang_1String)
         (env, fresh, refused);
       }},
      {"InitPWCHAR_pBa",
       [&] {
         QEV_NATIVE(PWCHAR, InitPWCHAR_1pBa)
         (env, fresh, refused_bytes);
       }},
      {"setString_pS",
       [&] {
         QEV_NATIVE(PWCHAR, setString_1pS)
         (env, live, refused);
       }},
      {"setByte_pBa",
       [&] {
         QEV_NATIVE(PWCHAR, setByte_1pBa)
         (env, live, refused_bytes);
       }},
  };
  jclass pending_class = FindClass("java/lang/IllegalStateException");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.native);
    const long long kept = QEVDJTestAllocationCount() - QEVDJTestFreeCount();
    ASSERT_EQ(env->ThrowNew(pending_class, "pending before the call"), 0);
    jthrowable thrown = env->ExceptionOccurred();
    c.call();
    jthrowable after = env->ExceptionOccurred();
    env->ExceptionClear();
    EXPECT_TRUE(after != nullptr && env->IsSameObject(after, thrown) == JNI_TRUE)
        << "the exception pending before the call is no longer pending";
    EXPECT_EQ(QEVDJTestAllocationCount() - QEVDJTestFreeCount(), kept) << "no cell kept";
    EXPECT_EQ(QEVDJgetHandle(env, fresh), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(buffer), 7), before) << "buffer unchanged";
  }
  env->CallVoidMethod(live, env->GetMethodID(pwchar, "close", "()V"));
  EXPECT_EQ(TakeException(), "");
}

}  // namespace
