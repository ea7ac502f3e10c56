// The embedded JVM shared by the tests of one binary, and the base fixture.
#include "jvm_harness.h"

#include <cstdarg>
#include <string>
#include <vector>

namespace qev_test {
namespace {

JavaVM *g_vm = nullptr;
JNIEnv *g_env = nullptr;

class JvmEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::vector<std::string> options = {
        std::string("-Djava.class.path=") + QEV_TEST_CLASSPATH,
        std::string("-Djava.library.path=") + QEV_TEST_LIBPATH,
        "-Xcheck:jni",
        "-Xss4m",
    };
    // Extra options of the platform, e.g. -Xint where the JVM runs under user-mode emulation.
    if (std::string extra = QEV_TEST_JVM_OPTION; !extra.empty()) options.push_back(extra);
    std::vector<JavaVMOption> jvm_options;
    for (auto &o : options) jvm_options.push_back(JavaVMOption{const_cast<char *>(o.c_str()), nullptr});
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_10;
    args.nOptions = static_cast<jint>(jvm_options.size());
    args.options = jvm_options.data();
    args.ignoreUnrecognized = JNI_FALSE;
    void *env = nullptr;
    jint rc = JNI_CreateJavaVM(&g_vm, &env, &args);
    ASSERT_EQ(rc, JNI_OK) << "JNI_CreateJavaVM failed";
    g_env = static_cast<JNIEnv *>(env);
    // Load the library through the package, as Java code does.
    jclass base = g_env->FindClass("com/zelmo/qev/nuv/j2cppaccess/__J2CPP_");
    ASSERT_NE(base, nullptr);
    g_env->DeleteLocalRef(base);
  }
  void TearDown() override {
    // The JVM stays until the process ends: DestroyJavaVM waits for non-daemon threads and
    // a second JNI_CreateJavaVM in one process is refused anyway.
  }
};

const auto *const g_registered = ::testing::AddGlobalTestEnvironment(new JvmEnvironment);

}  // namespace

JavaVM *Jvm() { return g_vm; }
JNIEnv *Env() { return g_env; }

std::string Pkg(const char *simple_name) { return std::string("com/zelmo/qev/nuv/j2cppaccess/") + simple_name; }

void JniTest::SetUp() {
  env_ = g_env;
  ASSERT_NE(env_, nullptr);
  ASSERT_EQ(env_->PushLocalFrame(256), JNI_OK);
}

void JniTest::TearDown() {
  std::string pending = TakeException();
  EXPECT_EQ(pending, "") << "test left a Java exception pending";
  env_->PopLocalFrame(nullptr);
}

std::string JniTest::TakeException() {
  jthrowable t = env_->ExceptionOccurred();
  if (t == nullptr) return "";
  env_->ExceptionClear();
  jclass cls = env_->GetObjectClass(t);
  jclass class_class = env_->FindClass("java/lang/Class");
  jmethodID get_name = env_->GetMethodID(class_class, "getName", "()Ljava/lang/String;");
  auto name = static_cast<jstring>(env_->CallObjectMethod(cls, get_name));
  if (env_->ExceptionCheck() || name == nullptr) {
    env_->ExceptionClear();
    return "<unknown>";
  }
  const char *chars = env_->GetStringUTFChars(name, nullptr);
  std::string result(chars);
  env_->ReleaseStringUTFChars(name, chars);
  env_->DeleteLocalRef(name);
  env_->DeleteLocalRef(class_class);
  env_->DeleteLocalRef(cls);
  env_->DeleteLocalRef(t);
  return result;
}

jclass JniTest::FindClass(const char *name) {
  jclass cls = env_->FindClass(name);
  EXPECT_NE(cls, nullptr) << name;
  return cls;
}

jobject JniTest::New(const char *class_name) { return NewWith(class_name, "()V"); }

jobject JniTest::NewWith(const char *class_name, const char *sig, ...) {
  jclass cls = FindClass(class_name);
  if (cls == nullptr) return nullptr;
  jmethodID ctor = env_->GetMethodID(cls, "<init>", sig);
  EXPECT_NE(ctor, nullptr) << class_name << sig;
  if (ctor == nullptr) return nullptr;
  va_list args;
  va_start(args, sig);
  jobject obj = env_->NewObjectV(cls, ctor, args);
  va_end(args);
  return obj;
}

jobject JniTest::CallStatic(const char *class_name, const char *method, const char *sig, ...) {
  jclass cls = FindClass(class_name);
  jmethodID m = env_->GetStaticMethodID(cls, method, sig);
  EXPECT_NE(m, nullptr) << method;
  va_list args;
  va_start(args, sig);
  jobject r = env_->CallStaticObjectMethodV(cls, m, args);
  va_end(args);
  env_->ExceptionCheck();
  return r;
}

jfieldID JniTest::Field(jobject obj, const char *name, const char *sig) {
  jclass cls = env_->GetObjectClass(obj);
  jfieldID id = env_->GetFieldID(cls, name, sig);
  env_->DeleteLocalRef(cls);
  EXPECT_NE(id, nullptr) << name;
  return id;
}

AttachedThread::AttachedThread() {
  void *env = nullptr;
  g_vm->AttachCurrentThread(&env, nullptr);
  env_ = static_cast<JNIEnv *>(env);
}

AttachedThread::~AttachedThread() { g_vm->DetachCurrentThread(); }

}  // namespace qev_test

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
