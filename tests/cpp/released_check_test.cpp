// The released-wrapper check of the wrappers' natives is an extra of the package's own Java side: an
// object whose class lacks it (a Java side written without CellWrapper, or any other object given
// to an exported native) reads 0 and stores nothing at handle 0, with nothing pending, and the
// question is asked of its class once, not on every call.
#include <string>

#include "frame/names.h"
#include "java_natives.h"
#include "jvm_harness.h"

namespace {

using namespace qev_test;

class ReleasedCheckTest : public JniTest {};

TEST_F(ReleasedCheckTest, AnObjectWithoutTheCheckReadsZeroAndIsAskedOnce) {
  jobject plain = New(Pkg("__J2CPP_").c_str());  // handle 0, no CellWrapper above its class
  ASSERT_NE(plain, nullptr);
  constexpr int kCalls = 20;
  JniTable table(env_);
  for (int i = 0; i < kCalls; ++i) {
    EXPECT_EQ(QEV_NATIVE(PINT, intValue)(env_, plain), 0);
    ASSERT_EQ(TakeException(), "") << "call " << i;
    QEV_NATIVE(RDOUBLE, setDoubleValue)(env_, plain, 1.5);
    ASSERT_EQ(TakeException(), "") << "call " << i;
  }
  EXPECT_EQ(table.calls(JniFunction::kFindClass), 0);
  EXPECT_LE(table.calls(JniFunction::kGetMethodID), 1) << "the class was asked for its check more than once";
}

// A class whose name has as many characters as CellWrapper's but more bytes is not mistaken for it, and
// its name is never copied into room made for the shorter form (the address sanitizer's build sees it).
TEST_F(ReleasedCheckTest, ANameOfTheSameLengthInOtherCharactersIsReadSafely) {
  const std::string cjk = "\xe4\xb8\xad";
  std::string name = Pkg("Q$");
  for (int i = 0; i < 9; ++i) name += cjk;
  jobject proxy = QEVDJGetorCreateJavaObject(env_, name.c_str(), nullptr);
  ASSERT_NE(proxy, nullptr) << TakeExceptionText();
  EXPECT_EQ(QEV_NATIVE(PINT, intValue)(env_, proxy), 0);
  EXPECT_EQ(TakeException(), "") << "a live proxy for address 0 reads 0";
}

TEST_F(ReleasedCheckTest, AReleasedWrapperOfThePackagesJarStillRaises) {
  jobject w = NewWith(Pkg("PINT").c_str(), "(I)V", 5);
  ASSERT_NE(w, nullptr);
  QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, w);  // the native alone: handle becomes 0, the Java flag stays
  ASSERT_EQ(TakeException(), "");
  jmethodID close = env_->GetMethodID(env_->GetObjectClass(w), "close", "()V");
  env_->CallVoidMethod(w, close);  // the Java side records the release
  ASSERT_EQ(TakeException(), "");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(QEV_NATIVE(PINT, intValue)(env_, w), 0);
    EXPECT_EQ(TakeException(), "java.lang.IllegalStateException") << "call " << i;
  }
}

}  // namespace
