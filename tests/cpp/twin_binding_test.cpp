// The private twins of the numeric accessors (PINT.intValue calls PINT.intValue_p) have no export of
// their own: the library binds them, to the natives it exports under the accessors' names, when it first
// meets the class. These tests reach a class the way each path meets it first: an accessor that finds
// its twin unbound (of a wrapper that a creation made, or of a proxy that Java code made), which makes
// the library meet the class through the finalizer's native of a proxy without a cell; get-or-create;
// and several threads at once. Creations do not meet classes. Each test uses classes that no other test
// of this program uses, so that the library meets them there.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "frame/names.h"
#include "java_natives.h"
#include "jvm_harness.h"

namespace {

using qev_test::AttachedThread;
using qev_test::JniFunction;
using qev_test::JniTable;
using qev_test::JniTest;
using qev_test::Pkg;

class TwinBindingTest : public JniTest {
 protected:
  // A proxy made by Java code (the constructor with the marker), standing for the storage at address.
  static jobject JavaMadeProxy(JNIEnv *env, const char *class_name, void *address) {
    jclass cls = env->FindClass(Pkg(class_name).c_str());
    jclass marker_class = env->FindClass(Pkg("__NullConstructor_").c_str());
    if (cls == nullptr || marker_class == nullptr) return nullptr;
    jobject marker = env->NewObject(marker_class, env->GetMethodID(marker_class, "<init>", "()V"));
    jmethodID ctor = env->GetMethodID(cls, "<init>", ("(L" + Pkg("__NullConstructor_") + ";)V").c_str());
    jobject proxy = env->NewObject(cls, ctor, marker);
    if (proxy != nullptr)
      QEVDJsetHandle(env, proxy, static_cast<QEVDJAddress>(reinterpret_cast<std::uintptr_t>(address)));
    return proxy;
  }
};

TEST_F(TwinBindingTest, AnAccessorOfACreatedWrapperMakesTheLibraryMeetItsClass) {
  jobject w = NewWith(Pkg("PUSHORT").c_str(), "(I)V", 65535);
  ASSERT_NE(w, nullptr);
  jclass cls = FindClass(Pkg("PUSHORT").c_str());
  jmethodID twin = env_->GetMethodID(cls, "ushortValue_p", "()I");
  jmethodID accessor = env_->GetMethodID(cls, "ushortValue", "()I");
  ASSERT_NE(twin, nullptr);
  ASSERT_NE(accessor, nullptr);
  // The creation did not meet the class: the twin is unbound.
  env_->CallIntMethod(w, twin);
  EXPECT_EQ(TakeException(), "java.lang.UnsatisfiedLinkError");
  EXPECT_EQ(env_->CallIntMethod(w, accessor), 65535);
  EXPECT_EQ(TakeException(), "");
  EXPECT_EQ(env_->CallIntMethod(w, twin), 65535);
  EXPECT_EQ(TakeException(), "");
  QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, w);
}

TEST_F(TwinBindingTest, AClassMetOnceIsNotSearchedForAgain) {
  jclass cls = FindClass(Pkg("RSHORT").c_str());
  jmethodID ctor = env_->GetMethodID(cls, "<init>", "(S)V");
  jmethodID accessor = env_->GetMethodID(cls, "shortValue", "()S");
  ASSERT_NE(ctor, nullptr);
  ASSERT_NE(accessor, nullptr);
  jobject first = env_->NewObject(cls, ctor, static_cast<jshort>(1));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(env_->CallShortMethod(first, accessor), 1);  // meets the class
  EXPECT_EQ(TakeException(), "");
  JniTable table(env_);
  for (int i = 0; i < 3; ++i) {
    jobject w = env_->NewObject(cls, ctor, static_cast<jshort>(i));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(env_->CallShortMethod(w, accessor), i);
    EXPECT_EQ(TakeException(), "");
    QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, w);
  }
  EXPECT_EQ(table.calls(JniFunction::kFindClass), 0);
  QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, first);
}

TEST_F(TwinBindingTest, GetOrCreateBindsTheTwinsOfTheClassItMakes) {
  static std::uint16_t cell = 40000;
  jobject proxy = QEVDJGetorCreateJavaObject(env_, Pkg("RUSHORT").c_str(), &cell);
  ASSERT_NE(proxy, nullptr);
  jclass cls = FindClass(Pkg("RUSHORT").c_str());
  jmethodID twin = env_->GetMethodID(cls, "ushortValue_p", "()I");
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(env_->CallIntMethod(proxy, twin), 40000);
  EXPECT_EQ(TakeException(), "");
}

TEST_F(TwinBindingTest, AJavaMadeProxyMakesTheLibraryMeetItsClass) {
  float cell = -2.5f;
  jobject proxy = JavaMadeProxy(env_, "PFLOAT", &cell);
  ASSERT_NE(proxy, nullptr);
  jclass cls = FindClass(Pkg("PFLOAT").c_str());
  jmethodID twin = env_->GetMethodID(cls, "floatValue_p", "()F");
  jmethodID accessor = env_->GetMethodID(cls, "floatValue", "()F");
  ASSERT_NE(twin, nullptr);
  ASSERT_NE(accessor, nullptr);
  // Nothing has met the class yet: the twin is unbound.
  env_->CallFloatMethod(proxy, twin);
  EXPECT_EQ(TakeException(), "java.lang.UnsatisfiedLinkError");
  // The accessor makes the library meet the class and calls the twin once more.
  EXPECT_EQ(env_->CallFloatMethod(proxy, accessor), -2.5f);
  EXPECT_EQ(TakeException(), "");
  EXPECT_EQ(env_->CallFloatMethod(proxy, twin), -2.5f);
  EXPECT_EQ(TakeException(), "");
  jmethodID setter = env_->GetMethodID(cls, "setFloatValue", "(F)V");
  env_->CallVoidMethod(proxy, setter, 8.25f);
  EXPECT_EQ(TakeException(), "");
  EXPECT_EQ(cell, 8.25f);
}

TEST_F(TwinBindingTest, ThreadsMeetAClassAtOnce) {
  constexpr int kThreads = 6;
  std::vector<double> cells(kThreads);
  std::atomic<int> ready{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    cells[t] = t + 0.5;
    threads.emplace_back([&, t] {
      AttachedThread attached;
      JNIEnv *env = attached.env();
      env->PushLocalFrame(16);
      jobject proxy = JavaMadeProxy(env, "RDOUBLE", &cells[t]);
      jmethodID accessor =
          proxy != nullptr ? env->GetMethodID(env->GetObjectClass(proxy), "doubleValue", "()D") : nullptr;
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      const jdouble value = accessor != nullptr ? env->CallDoubleMethod(proxy, accessor) : -1;
      if (env->ExceptionCheck() || value != t + 0.5) {
        env->ExceptionClear();
        ++wrong;
      }
      env->PopLocalFrame(nullptr);
    });
  }
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
