// An application may register natives of its own for methods of the package's classes (to stand in for
// a native, or to count its calls). Whatever the library does to serve the other natives of the class
// (it binds the private twins of the accessors when it first meets the class), the method keeps the
// native that the application registered: a native registered before the library meets the class,
// and a twin registered after it (the library binds a class's twins once). Each case uses a class
// that nothing else in this program uses, so that the library meets the class here.
#include <cstdio>
#include <string>
#include <vector>

#include "frame/names.h"
#include "java_natives.h"
#include "jvm_harness.h"

namespace {

using qev_test::JniFunction;
using qev_test::JniTable;
using qev_test::JniTest;
using qev_test::Pkg;

jint JNICALL StandInInt(JNIEnv *, jobject) { return 4242; }
jbyte JNICALL StandInByte(JNIEnv *, jobject) { return 42; }
jdouble JNICALL StandInDouble(JNIEnv *, jobject) { return 42.5; }
jstring JNICALL StandInText(JNIEnv *env, jobject) { return env->NewStringUTF("stand-in"); }

class RegisteredNativesTest : public JniTest {};

TEST_F(RegisteredNativesTest, AMethodKeepsTheNativeTheApplicationRegistered) {
  struct Case {
    const char *class_name;
    const char *ctor_sig;
    jvalue ctor_arg;
    JNINativeMethod stand_in;
    std::string expected;  // what the method returns, as text
    bool after_creation;   // registered once the library has met the class (a twin)
  };
  jvalue int_arg{};
  int_arg.i = 7;
  jvalue double_arg{};
  double_arg.d = 1.5;
  jvalue text_arg{};
  text_arg.l = env_->NewStringUTF("abc");
  jvalue byte_arg{};
  byte_arg.b = 7;
  const std::vector<Case> cases = {
      {"PINT",
       "(I)V",
       int_arg,
       {const_cast<char *>("intValue_p"), const_cast<char *>("()I"), reinterpret_cast<void *>(&StandInInt)},
       "4242",
       true},
      {"RDOUBLE",
       "(D)V",
       double_arg,
       {const_cast<char *>("doubleValue_p"), const_cast<char *>("()D"), reinterpret_cast<void *>(&StandInDouble)},
       "42.5",
       true},
      {"RSCHAR",
       "(B)V",
       byte_arg,
       {const_cast<char *>("scharValue_p"), const_cast<char *>("()B"), reinterpret_cast<void *>(&StandInByte)},
       "42",
       true},
      {"PSCHAR",
       "(Ljava/lang/String;)V",
       text_arg,
       {const_cast<char *>("toString_p"), const_cast<char *>("()Ljava/lang/String;"),
        reinterpret_cast<void *>(&StandInText)},
       "stand-in",
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.class_name);
    jclass cls = FindClass(Pkg(c.class_name).c_str());
    ASSERT_NE(cls, nullptr);
    if (!c.after_creation) {
      ASSERT_EQ(env_->RegisterNatives(cls, &c.stand_in, 1), JNI_OK);
    }
    // The constructor runs the class's creation native, the first native of the class called here.
    jmethodID ctor = env_->GetMethodID(cls, "<init>", c.ctor_sig);
    ASSERT_NE(ctor, nullptr);
    jobject w = env_->NewObjectA(cls, ctor, &c.ctor_arg);
    ASSERT_NE(w, nullptr);
    if (c.after_creation) {
      ASSERT_EQ(env_->RegisterNatives(cls, &c.stand_in, 1), JNI_OK);
      // A second creation meets the class again: its twins are not bound anew.
      jobject again = env_->NewObjectA(cls, ctor, &c.ctor_arg);
      ASSERT_NE(again, nullptr);
      QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, again);
    }
    jmethodID method = env_->GetMethodID(cls, c.stand_in.name, c.stand_in.signature);
    ASSERT_NE(method, nullptr);
    std::string got;
    switch (c.stand_in.signature[2]) {
      case 'B': {
        const jbyte value = env_->CallByteMethod(w, method);
        ASSERT_FALSE(env_->ExceptionCheck());
        got = std::to_string(value);
        break;
      }
      case 'I': {
        const jint value = env_->CallIntMethod(w, method);
        ASSERT_FALSE(env_->ExceptionCheck());
        got = std::to_string(value);
        break;
      }
      case 'D': {
        const jdouble value = env_->CallDoubleMethod(w, method);
        ASSERT_FALSE(env_->ExceptionCheck());
        char text[32];
        std::snprintf(text, sizeof text, "%g", value);
        got = text;
        break;
      }
      default: {
        auto value = static_cast<jstring>(env_->CallObjectMethod(w, method));
        ASSERT_FALSE(env_->ExceptionCheck());
        got = Utf(value);
        break;
      }
    }
    EXPECT_EQ(got, c.expected) << "the registered native was replaced";
    QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, w);
  }
}

// C++ code may call an exported native where the package's classes cannot be found by name (a thread
// whose class loader does not see them). A lookup that fails there is not made again on every call:
// the exported natives keep answering, each with its own few JNI calls. The class is one that
// nothing else in this program uses.
TEST_F(RegisteredNativesTest, ALookupThatFailedIsNotRepeatedOnEveryCall) {
  jobject w = NewWith(Pkg("RULONG").c_str(), "(J)V", static_cast<jlong>(7));
  ASSERT_NE(w, nullptr);
  constexpr int kCalls = 40;
  JniTable table(env_);
  QEVDJTestBypassIdCaches(0);  // the table passes the caches by; these calls are to take their own way
  for (int i = 0; i < kCalls; ++i) {
    table.FailNext(JniFunction::kFindClass);  // every class search of these calls fails
    QEV_NATIVE(RULONG, setUlongValue)(env_, w, i);
    ASSERT_EQ(TakeException(), "") << "call " << i;
    table.FailNext(JniFunction::kFindClass);
    ASSERT_EQ(QEV_NATIVE(RULONG, ulongValue)(env_, w), i) << "call " << i;
    ASSERT_EQ(TakeException(), "") << "call " << i;
  }
  // At most one failed search per native, not one per call.
  EXPECT_LE(table.calls(JniFunction::kFindClass), 2);
  table.Disarm();
  QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, w);
}

}  // namespace
