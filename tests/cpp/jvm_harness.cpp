// The embedded JVM shared by the tests of one binary, and the base fixture.
#include "jvm_harness.h"

#include <link.h>

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace qev_test {
namespace {

// Set once in the environment's SetUp and shared by every test in the binary.
JavaVM *g_vm = nullptr;
JNIEnv *g_env = nullptr;

// Registered as a global test environment, so gtest runs its SetUp once before any test.
class JvmEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::vector<std::string> options = {
        std::string("-Djava.class.path=") + QEV_TEST_CLASSPATH,
        std::string("-Djava.library.path=") + QEV_TEST_LIBPATH,
        "-Xss4m",
    };
    // The checked JNI reports every call made with an exception pending; a program that makes such
    // calls on purpose (to compare what the natives do then) runs without it.
    if (const char *unchecked = std::getenv("QEV_TEST_UNCHECKED_JNI"); unchecked == nullptr || *unchecked == '\0') {
      // Added only when QEV_TEST_UNCHECKED_JNI is unset or empty.
      options.emplace_back("-Xcheck:jni");
    }
    // Extra options of the platform, e.g. -Xint where the JVM runs under user-mode emulation.
    if (std::string extra = QEV_TEST_JVM_OPTION; !extra.empty()) options.push_back(extra);
    std::vector<JavaVMOption> jvm_options;
    // JavaVMOption takes a non-const char pointer. The strings in options outlive
    // JNI_CreateJavaVM, which runs before this function returns.
    for (auto &o : options) jvm_options.push_back(JavaVMOption{const_cast<char *>(o.c_str()), nullptr});
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_10;
    args.nOptions = static_cast<jint>(jvm_options.size());
    args.options = jvm_options.data();
    // An option the JVM does not know makes creation fail instead of being skipped.
    args.ignoreUnrecognized = JNI_FALSE;
    void *env = nullptr;
    jint rc = JNI_CreateJavaVM(&g_vm, &env, &args);
    // A failed creation stops the environment's setup, and g_env then stays null.
    ASSERT_EQ(rc, JNI_OK) << "JNI_CreateJavaVM failed";
    g_env = static_cast<JNIEnv *>(env);
    // Load the library through the package, as Java code does.
    jclass base = g_env->FindClass("com/zelmo/qev/nuv/j2cppaccess/__J2CPP_");
    // A missing base class means the package or library is not on the paths above.
    ASSERT_NE(base, nullptr);
    // No local frame is pushed yet at this point, so the class reference is deleted by hand.
    g_env->DeleteLocalRef(base);
  }
  void TearDown() override {
    // The JVM stays until the process ends: DestroyJavaVM waits for non-daemon threads and
    // a second JNI_CreateJavaVM in one process is refused anyway.
  }
};

// Static initialization registers the environment before main runs. gtest takes ownership of the
// object.
const auto *const g_registered = ::testing::AddGlobalTestEnvironment(new JvmEnvironment);

}  // namespace

JavaVM *Jvm() { return g_vm; }
JNIEnv *Env() { return g_env; }

// Slash form for FindClass, e.g. Pkg("PINT") gives the package path followed by PINT.
std::string Pkg(const char *simple_name) { return std::string("com/zelmo/qev/nuv/j2cppaccess/") + simple_name; }

// Fails the test at once when the JVM never came up. Otherwise a fresh frame holds every local
// reference the test makes.
void JniTest::SetUp() {
  env_ = g_env;
  ASSERT_NE(env_, nullptr);
  // 256 slots hold the locals a test makes outside Run's own frames.
  ASSERT_EQ(env_->PushLocalFrame(256), JNI_OK);
}

void JniTest::TearDown() {
  // Taking the exception also clears it, so the pop below is never made with an exception pending.
  std::string pending = TakeException();
  EXPECT_EQ(pending, "") << "test left a Java exception pending";
  env_->PopLocalFrame(nullptr);
}

namespace {

// The result of a no-argument String method of obj, or `fallback` when it throws (cleared) or
// returns null.
std::string CallStringMethod(JNIEnv *env, jobject obj, const char *class_name, const char *method,
                             const char *fallback) {
  // The method is found through the class named, while obj may be of any class that has it. Here
  // that is a Class object or a Throwable.
  jclass cls = env->FindClass(class_name);
  jmethodID id = env->GetMethodID(cls, method, "()Ljava/lang/String;");
  auto text = static_cast<jstring>(env->CallObjectMethod(obj, id));
  // The class reference is dropped before the check, so it is freed on both paths.
  env->DeleteLocalRef(cls);
  if (env->ExceptionCheck() || text == nullptr) {
    env->ExceptionClear();
    return fallback;
  }
  // Copied into a std::string before the chars are released, which is why the result outlives the
  // Java string.
  const char *chars = env->GetStringUTFChars(text, nullptr);
  std::string result(chars);
  env->ReleaseStringUTFChars(text, chars);
  env->DeleteLocalRef(text);
  return result;
}

}  // namespace

// Returns the pending exception's class name, e.g. java.lang.NoSuchFieldError, or an empty string
// when none is pending. It clears the exception first, because Java methods may not be called
// while one is pending.
std::string JniTest::TakeException() {
  jthrowable t = env_->ExceptionOccurred();
  if (t == nullptr) return "";
  env_->ExceptionClear();
  jclass cls = env_->GetObjectClass(t);
  // getName is called on the thrown object's Class, with the fallback used if the call itself
  // fails.
  std::string name = CallStringMethod(env_, cls, "java/lang/Class", "getName", "<unknown>");
  env_->DeleteLocalRef(cls);
  env_->DeleteLocalRef(t);
  return name;
}

// Gives "class: message". A null message comes back as the empty fallback, leaving just the name
// and ": ".
std::string JniTest::TakeExceptionText() {
  jthrowable t = env_->ExceptionOccurred();
  if (t == nullptr) return "";
  env_->ExceptionClear();
  jclass cls = env_->GetObjectClass(t);
  std::string text = CallStringMethod(env_, cls, "java/lang/Class", "getName", "<unknown>") + ": " +
                     CallStringMethod(env_, t, "java/lang/Throwable", "getMessage", "");
  env_->DeleteLocalRef(cls);
  env_->DeleteLocalRef(t);
  return text;
}

// Expects a non-null string. The copy is taken before the chars are released.
std::string JniTest::Utf(jstring s) {
  const char *chars = env_->GetStringUTFChars(s, nullptr);
  std::string text(chars);
  env_->ReleaseStringUTFChars(s, chars);
  return text;
}

// EXPECT rather than ASSERT, so a missing class is recorded but the caller still gets the null and
// decides what to do.
jclass JniTest::FindClass(const char *name) {
  jclass cls = env_->FindClass(name);
  EXPECT_NE(cls, nullptr) << name;
  return cls;
}

jobject JniTest::New(const char *class_name) { return NewWith(class_name, "()V"); }

// The varargs are forwarded as a va_list to NewObjectV. A missing class or constructor returns
// null after recording a failure.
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

// Any exception the method throws is left pending for the caller to take.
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

// The class reference is dropped at once, since the field ID stays usable while the class is
// loaded.
jfieldID JniTest::Field(jobject obj, const char *name, const char *sig) {
  jclass cls = env_->GetObjectClass(obj);
  jfieldID id = env_->GetFieldID(cls, name, sig);
  env_->DeleteLocalRef(cls);
  EXPECT_NE(id, nullptr) << name;
  return id;
}

// ---- JniTable ----

namespace {

// Half-open: begin is inside, end is just past the segment.
struct CodeRange {
  std::uintptr_t begin;
  std::uintptr_t end;
};

// The executable segments of the loaded module that holds `target`.
std::vector<CodeRange> CodeOfModuleHolding(const void *target) {
  struct Search {
    std::uintptr_t target;
    std::vector<CodeRange> code;
  } search{reinterpret_cast<std::uintptr_t>(target), {}};
  dl_iterate_phdr(
      [](dl_phdr_info *info, std::size_t, void *data) {
        auto *s = static_cast<Search *>(data);
        std::vector<CodeRange> code;
        bool holds = false;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr) &segment = info->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD) continue;
          // dlpi_addr is the module's load offset, so adding the segment's virtual address gives
          // where it actually sits in memory.
          const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
          const std::uintptr_t end = begin + segment.p_memsz;
          // Any load segment counts for the match, not only executable ones. Only executable ones
          // are collected.
          if (s->target >= begin && s->target < end) holds = true;
          if ((segment.p_flags & PF_X) != 0) code.push_back({begin, end});
        }
        if (!holds) return 0;
        s->code = std::move(code);
        return 1;
      },
      &search);
  return search.code;
}

// The code whose JNI calls a table counts: the library's and the test program's (harness included).
const std::vector<CodeRange> &CountedCode() {
  // Computed once per process, on the first table's construction, and shared by every later table.
  static const std::vector<CodeRange> ranges = [] {
    // The address of an exported library function finds the library, and the address of Env finds
    // the test program.
    std::vector<CodeRange> library = CodeOfModuleHolding(reinterpret_cast<const void *>(&QEVDJgetHandle));
    std::vector<CodeRange> program = CodeOfModuleHolding(reinterpret_cast<const void *>(&Env));
    // EXPECT, since ASSERT cannot return from a lambda that yields a value. An empty result simply
    // counts nothing.
    EXPECT_FALSE(library.empty()) << "the library's code was not found";
    EXPECT_FALSE(program.empty()) << "the test program's code was not found";
    library.insert(library.end(), program.begin(), program.end());
    return library;
  }();
  return ranges;
}

constexpr int Index(JniFunction f) { return static_cast<int>(f); }

// What the virtual machine raises when f fails.
const char *ErrorOf(JniFunction f) {
  switch (f) {
    case JniFunction::kFindClass:
      return "java/lang/NoClassDefFoundError";
    case JniFunction::kGetFieldID:
      return "java/lang/NoSuchFieldError";
    case JniFunction::kGetMethodID:
      return "java/lang/NoSuchMethodError";
    case JniFunction::kIsSameObject:
      return nullptr;
    default:
      return "java/lang/OutOfMemoryError";
  }
}

}  // namespace

// "?" for any value outside the listed enumerators.
const char *JniFunctionName(JniFunction f) {
  switch (f) {
    case JniFunction::kNewGlobalRef:
      return "NewGlobalRef";
    case JniFunction::kNewObject:
      return "NewObject";
    case JniFunction::kGetStringUTFChars:
      return "GetStringUTFChars";
    case JniFunction::kGetByteArrayElements:
      return "GetByteArrayElements";
    case JniFunction::kNewByteArray:
      return "NewByteArray";
    case JniFunction::kNewStringUTF:
      return "NewStringUTF";
    case JniFunction::kNewString:
      return "NewString";
    case JniFunction::kFindClass:
      return "FindClass";
    case JniFunction::kGetFieldID:
      return "GetFieldID";
    case JniFunction::kGetMethodID:
      return "GetMethodID";
    case JniFunction::kPushLocalFrame:
      return "PushLocalFrame";
    case JniFunction::kIsSameObject:
      return "IsSameObject";
  }
  return "?";
}

struct JniTable::State {
  struct Plan {
    int fail_in = -1;  // counted calls to let through before the failing one; -1: none planned
    Failure how = Failure::kRaise;
    // Counted calls to let through before the hook runs; -1 means no hook is planned.
    int hook_in = -1;
    std::function<void()> hook;
    // How many injected failures have been delivered.
    int fired = 0;
    // Every counted call, whether or not it failed.
    int calls = 0;
  };

  JNINativeInterface_ real;   // the table that was installed
  JNINativeInterface_ shims;  // what is installed meanwhile
  JniCounts counts;
  // One plan per JniFunction, indexed through Index.
  std::array<Plan, kJniFunctionCount> plans;
  const std::vector<CodeRange> *counted = nullptr;

  // The shims are plain static functions with no context argument, so they find their table
  // through this per-thread pointer.
  static thread_local State *current;

  // A linear scan over a handful of segments. A caller outside every range, such as the JVM
  // itself, is passed straight through.
  bool Counted(const void *caller) const {
    const auto address = reinterpret_cast<std::uintptr_t>(caller);
    for (const CodeRange &r : *counted) {
      if (address >= r.begin && address < r.end) return true;
    }
    return false;
  }

  // Counts a call of f and runs what is planned for it. True when the call is to fail: the error is
  // then pending (unless the failure is silent) and the shim returns the failure value.
  bool Intercept(JNIEnv *env, JniFunction f, const char *what) {
    Plan &plan = plans[Index(f)];
    ++plan.calls;
    if (plan.hook_in == 0) {
      plan.hook_in = -1;
      std::function<void()> hook = std::move(plan.hook);
      hook();
    } else if (plan.hook_in > 0) {
      --plan.hook_in;
    }
    if (plan.fail_in < 0) return false;
    if (plan.fail_in > 0) {
      --plan.fail_in;
      return false;
    }
    plan.fail_in = -1;
    ++plan.fired;
    if (plan.how == Failure::kRaise) Raise(env, ErrorOf(f), what);
    return true;
  }

  // Uses the real table, so raising is neither counted nor failed itself. An exception already
  // pending is never replaced.
  void Raise(JNIEnv *env, const char *error_class, const char *message) {
    if (real.ExceptionCheck(env)) return;
    jclass cls = real.FindClass(env, error_class);
    if (real.ExceptionCheck(env) || cls == nullptr) return;
    real.ThrowNew(env, cls, message != nullptr ? message : "injected failure");
    real.DeleteLocalRef(env, cls);
  }

  template <typename T>
  T MadeLocal(const void *caller, T ref) {
    if (ref != nullptr && Counted(caller)) {
      ++counts.local_refs_made;
      const long live = counts.local_refs_made - counts.local_refs_deleted;
      if (live > counts.local_refs_peak) counts.local_refs_peak = live;
    }
    return ref;
  }
};

thread_local JniTable::State *JniTable::State::current = nullptr;

namespace {

using State = JniTable::State;

// Valid only while a JniTable is installed on this thread, since the pointer is not checked.
State &Current() { return *State::current; }

// The shims. Each is called through the table, so the return address it reads is its caller's.
struct Shims {
  // -- acquire/release pairs, failable acquires --
  [[gnu::noinline]] static jobject JNICALL NewGlobalRef(JNIEnv *e, jobject obj) {
    State &s = Current();
    // Uncounted callers are neither counted nor failed.
    if (!s.Counted(__builtin_return_address(0))) return s.real.NewGlobalRef(e, obj);
    if (s.Intercept(e, JniFunction::kNewGlobalRef, "cannot make a global reference")) return nullptr;
    jobject r = s.real.NewGlobalRef(e, obj);
    // Only a reference actually made is counted, so failures never skew the balance.
    if (r != nullptr) ++s.counts.global_refs_made;
    return r;
  }
  [[gnu::noinline]] static void JNICALL DeleteGlobalRef(JNIEnv *e, jobject ref) {
    State &s = Current();
    // Deleting null is not counted, matching how NewGlobalRef counts only non-null references.
    if (ref != nullptr && s.Counted(__builtin_return_address(0))) ++s.counts.global_refs_deleted;
    s.real.DeleteGlobalRef(e, ref);
  }
  [[gnu::noinline]] static const char *JNICALL GetStringUTFChars(JNIEnv *e, jstring str, jboolean *copy) {
    State &s = Current();
    if (!s.Counted(__builtin_return_address(0))) return s.real.GetStringUTFChars(e, str, copy);
    if (s.Intercept(e, JniFunction::kGetStringUTFChars, "cannot get the characters of a string")) return nullptr;
    const char *r = s.real.GetStringUTFChars(e, str, copy);
    if (r != nullptr) ++s.counts.utf_chars_acquired;
    return r;
  }
  [[gnu::noinline]] static void JNICALL ReleaseStringUTFChars(JNIEnv *e, jstring str, const char *chars) {
    State &s = Current();
    if (s.Counted(__builtin_return_address(0))) ++s.counts.utf_chars_released;
    s.real.ReleaseStringUTFChars(e, str, chars);
  }
  [[gnu::noinline]] static jbyte *JNICALL GetByteArrayElements(JNIEnv *e, jbyteArray a, jboolean *copy) {
    State &s = Current();
    if (!s.Counted(__builtin_return_address(0))) return s.real.GetByteArrayElements(e, a, copy);
    if (s.Intercept(e, JniFunction::kGetByteArrayElements, "cannot get the elements of an array")) return nullptr;
    jbyte *r = s.real.GetByteArrayElements(e, a, copy);
    if (r != nullptr) ++s.counts.byte_elements_acquired;
    return r;
  }
  [[gnu::noinline]] static void JNICALL ReleaseByteArrayElements(JNIEnv *e, jbyteArray a, jbyte *elements, jint mode) {
    State &s = Current();
    // JNI_COMMIT copies back but keeps the buffer, so it is not a release. Modes 0 and JNI_ABORT
    // free the buffer and are counted.
    if (mode != JNI_COMMIT && s.Counted(__builtin_return_address(0))) ++s.counts.byte_elements_released;
    s.real.ReleaseByteArrayElements(e, a, elements, mode);
  }
  [[gnu::noinline]] static jint JNICALL PushLocalFrame(JNIEnv *e, jint capacity) {
    State &s = Current();
    if (!s.Counted(__builtin_return_address(0))) return s.real.PushLocalFrame(e, capacity);
    // Reports failure the way the JVM does, with JNI_ENOMEM and no frame pushed.
    if (s.Intercept(e, JniFunction::kPushLocalFrame, "cannot push a local frame")) return JNI_ENOMEM;
    const jint r = s.real.PushLocalFrame(e, capacity);
    if (r == JNI_OK) ++s.counts.frames_pushed;
    return r;
  }
  [[gnu::noinline]] static jobject JNICALL PopLocalFrame(JNIEnv *e, jobject result) {
    State &s = Current();
    const void *caller = __builtin_return_address(0);
    if (s.Counted(caller)) ++s.counts.frames_popped;
    // The pop hands back a new local for result in the outer frame, so that reference counts as
    // made.
    return s.MadeLocal(caller, s.real.PopLocalFrame(e, result));
  }
  [[gnu::noinline]] static void JNICALL DeleteLocalRef(JNIEnv *e, jobject ref) {
    State &s = Current();
    if (ref != nullptr && s.Counted(__builtin_return_address(0))) ++s.counts.local_refs_deleted;
    s.real.DeleteLocalRef(e, ref);
  }

  // -- failable functions that make local references --
  [[gnu::noinline]] static jclass JNICALL FindClass(JNIEnv *e, const char *name) {
    State &s = Current();
    const void *caller = __builtin_return_address(0);
    // The class name doubles as the message of the injected error.
    if (s.Counted(caller) && s.Intercept(e, JniFunction::kFindClass, name)) return nullptr;
    return s.MadeLocal(caller, s.real.FindClass(e, name));
  }
  [[gnu::noinline]] static jbyteArray JNICALL NewByteArray(JNIEnv *e, jsize length) {
    State &s = Current();
    const void *caller = __builtin_return_address(0);
    if (s.Counted(caller) && s.Intercept(e, JniFunction::kNewByteArray, "cannot allocate a byte array")) return nullptr;
    return s.MadeLocal(caller, s.real.NewByteArray(e, length));
  }
  [[gnu::noinline]] static jstring JNICALL NewStringUTF(JNIEnv *e, const char *utf) {
    State &s = Current();
    const void *caller = __builtin_return_address(0);
    if (s.Counted(caller) && s.Intercept(e, JniFunction::kNewStringUTF, "cannot allocate a string")) return nullptr;
    return s.MadeLocal(caller, s.real.NewStringUTF(e, utf));
  }
  [[gnu::noinline]] static jstring JNICALL NewString(JNIEnv *e, const jchar *units, jsize length) {
    State &s = Current();
    const void *caller = __builtin_return_address(0);
    if (s.Counted(caller) && s.Intercept(e, JniFunction::kNewString, "cannot allocate a string")) return nullptr;
    return s.MadeLocal(caller, s.real.NewString(e, units, length));
  }
  // Takes the caller explicitly because both NewObject and NewObjectV call it, so it cannot read
  // the return address itself.
  static jobject NewObjectFrom(const void *caller, JNIEnv *e, jclass cls, jmethodID ctor, va_list args) {
    State &s = Current();
    if (s.Counted(caller) && s.Intercept(e, JniFunction::kNewObject, "cannot allocate an object")) return nullptr;
    return s.MadeLocal(caller, s.real.NewObjectV(e, cls, ctor, args));
  }
  [[gnu::noinline]] static jobject JNICALL NewObject(JNIEnv *e, jclass cls, jmethodID ctor, ...) {
    va_list args;
    va_start(args, ctor);
    // The variadic arguments travel on as a va_list, since they cannot be passed on unchanged.
    jobject r = NewObjectFrom(__builtin_return_address(0), e, cls, ctor, args);
    va_end(args);
    return r;
  }
  [[gnu::noinline]] static jobject JNICALL NewObjectV(JNIEnv *e, jclass cls, jmethodID ctor, va_list args) {
    return NewObjectFrom(__builtin_return_address(0), e, cls, ctor, args);
  }
  [[gnu::noinline]] static jobject JNICALL NewObjectA(JNIEnv *e, jclass cls, jmethodID ctor, const jvalue *args) {
    State &s = Current();
    const void *caller = __builtin_return_address(0);
    if (s.Counted(caller) && s.Intercept(e, JniFunction::kNewObject, "cannot allocate an object")) return nullptr;
    return s.MadeLocal(caller, s.real.NewObjectA(e, cls, ctor, args));
  }

  // -- failable look-ups --
  [[gnu::noinline]] static jfieldID JNICALL GetFieldID(JNIEnv *e, jclass cls, const char *name, const char *sig) {
    State &s = Current();
    if (s.Counted(__builtin_return_address(0)) && s.Intercept(e, JniFunction::kGetFieldID, name)) return nullptr;
    return s.real.GetFieldID(e, cls, name, sig);
  }
  [[gnu::noinline]] static jmethodID JNICALL GetMethodID(JNIEnv *e, jclass cls, const char *name, const char *sig) {
    State &s = Current();
    if (s.Counted(__builtin_return_address(0)) && s.Intercept(e, JniFunction::kGetMethodID, name)) return nullptr;
    return s.real.GetMethodID(e, cls, name, sig);
  }
  [[gnu::noinline]] static jboolean JNICALL IsSameObject(JNIEnv *e, jobject a, jobject b) {
    State &s = Current();
    // Intercept's answer is ignored, so the call always goes through. This shim only counts calls
    // and runs hooks.
    if (s.Counted(__builtin_return_address(0))) s.Intercept(e, JniFunction::kIsSameObject, nullptr);
    return s.real.IsSameObject(e, a, b);
  }

  // -- other functions that make local references --
  [[gnu::noinline]] static jobject JNICALL NewLocalRef(JNIEnv *e, jobject ref) {
    // These cannot be failed. They only add counted locals.
    return Current().MadeLocal(__builtin_return_address(0), Current().real.NewLocalRef(e, ref));
  }
  [[gnu::noinline]] static jobject JNICALL AllocObject(JNIEnv *e, jclass cls) {
    return Current().MadeLocal(__builtin_return_address(0), Current().real.AllocObject(e, cls));
  }
  [[gnu::noinline]] static jclass JNICALL GetObjectClass(JNIEnv *e, jobject obj) {
    return Current().MadeLocal(__builtin_return_address(0), Current().real.GetObjectClass(e, obj));
  }
  [[gnu::noinline]] static jclass JNICALL GetSuperclass(JNIEnv *e, jclass cls) {
    return Current().MadeLocal(__builtin_return_address(0), Current().real.GetSuperclass(e, cls));
  }
  [[gnu::noinline]] static jthrowable JNICALL ExceptionOccurred(JNIEnv *e) {
    return Current().MadeLocal(__builtin_return_address(0), Current().real.ExceptionOccurred(e));
  }
  [[gnu::noinline]] static jobject JNICALL GetObjectArrayElement(JNIEnv *e, jobjectArray a, jsize i) {
    return Current().MadeLocal(__builtin_return_address(0), Current().real.GetObjectArrayElement(e, a, i));
  }
  [[gnu::noinline]] static jobjectArray JNICALL NewObjectArray(JNIEnv *e, jsize n, jclass cls, jobject init) {
    return Current().MadeLocal(__builtin_return_address(0), Current().real.NewObjectArray(e, n, cls, init));
  }
  [[gnu::noinline]] static jobject JNICALL GetObjectField(JNIEnv *e, jobject obj, jfieldID id) {
    return Current().MadeLocal(__builtin_return_address(0), Current().real.GetObjectField(e, obj, id));
  }
  [[gnu::noinline]] static jobject JNICALL GetStaticObjectField(JNIEnv *e, jclass cls, jfieldID id) {
    return Current().MadeLocal(__builtin_return_address(0), Current().real.GetStaticObjectField(e, cls, id));
  }
  [[gnu::noinline]] static jobject JNICALL CallObjectMethod(JNIEnv *e, jobject obj, jmethodID m, ...) {
    va_list args;
    va_start(args, m);
    // The varargs go on as a va_list to the real V variant, because a variadic call cannot be
    // forwarded as it is.
    jobject r = Current().real.CallObjectMethodV(e, obj, m, args);
    va_end(args);
    return Current().MadeLocal(__builtin_return_address(0), r);
  }
  [[gnu::noinline]] static jobject JNICALL CallObjectMethodV(JNIEnv *e, jobject obj, jmethodID m, va_list args) {
    return Current().MadeLocal(__builtin_return_address(0), Current().real.CallObjectMethodV(e, obj, m, args));
  }
  [[gnu::noinline]] static jobject JNICALL CallObjectMethodA(JNIEnv *e, jobject obj, jmethodID m, const jvalue *args) {
    return Current().MadeLocal(__builtin_return_address(0), Current().real.CallObjectMethodA(e, obj, m, args));
  }
  [[gnu::noinline]] static jobject JNICALL CallStaticObjectMethod(JNIEnv *e, jclass cls, jmethodID m, ...) {
    va_list args;
    va_start(args, m);
    jobject r = Current().real.CallStaticObjectMethodV(e, cls, m, args);
    va_end(args);
    return Current().MadeLocal(__builtin_return_address(0), r);
  }
  [[gnu::noinline]] static jobject JNICALL CallStaticObjectMethodV(JNIEnv *e, jclass cls, jmethodID m, va_list args) {
    return Current().MadeLocal(__builtin_return_address(0), Current().real.CallStaticObjectMethodV(e, cls, m, args));
  }
  [[gnu::noinline]] static jobject JNICALL CallStaticObjectMethodA(JNIEnv *e, jclass cls, jmethodID m,
                                                                   const jvalue *args) {
    return Current().MadeLocal(__builtin_return_address(0), Current().real.CallStaticObjectMethodA(e, cls, m, args));
  }
};

}  // namespace

// Copies the env's real table, overrides the listed entries with shims and leaves the rest
// untouched.
JniTable::JniTable(JNIEnv *env) : env_(env), saved_(env->functions), state_(new State) {
  // One table per thread, because current is a single pointer per thread.
  EXPECT_EQ(State::current, nullptr) << "one JniTable per thread at a time";
  state_->counted = &CountedCode();
  state_->real = *env->functions;
  JNINativeInterface_ &t = state_->shims;
  t = state_->real;
  t.NewGlobalRef = &Shims::NewGlobalRef;
  t.DeleteGlobalRef = &Shims::DeleteGlobalRef;
  t.GetStringUTFChars = &Shims::GetStringUTFChars;
  t.ReleaseStringUTFChars = &Shims::ReleaseStringUTFChars;
  t.GetByteArrayElements = &Shims::GetByteArrayElements;
  t.ReleaseByteArrayElements = &Shims::ReleaseByteArrayElements;
  t.PushLocalFrame = &Shims::PushLocalFrame;
  t.PopLocalFrame = &Shims::PopLocalFrame;
  t.DeleteLocalRef = &Shims::DeleteLocalRef;
  t.FindClass = &Shims::FindClass;
  t.NewByteArray = &Shims::NewByteArray;
  t.NewStringUTF = &Shims::NewStringUTF;
  t.NewString = &Shims::NewString;
  t.NewObject = &Shims::NewObject;
  t.NewObjectV = &Shims::NewObjectV;
  t.NewObjectA = &Shims::NewObjectA;
  t.GetFieldID = &Shims::GetFieldID;
  t.GetMethodID = &Shims::GetMethodID;
  t.IsSameObject = &Shims::IsSameObject;
  t.NewLocalRef = &Shims::NewLocalRef;
  t.AllocObject = &Shims::AllocObject;
  t.GetObjectClass = &Shims::GetObjectClass;
  t.GetSuperclass = &Shims::GetSuperclass;
  t.ExceptionOccurred = &Shims::ExceptionOccurred;
  t.GetObjectArrayElement = &Shims::GetObjectArrayElement;
  t.NewObjectArray = &Shims::NewObjectArray;
  t.GetObjectField = &Shims::GetObjectField;
  t.GetStaticObjectField = &Shims::GetStaticObjectField;
  t.CallObjectMethod = &Shims::CallObjectMethod;
  t.CallObjectMethodV = &Shims::CallObjectMethodV;
  t.CallObjectMethodA = &Shims::CallObjectMethodA;
  t.CallStaticObjectMethod = &Shims::CallStaticObjectMethod;
  t.CallStaticObjectMethodV = &Shims::CallStaticObjectMethodV;
  t.CallStaticObjectMethodA = &Shims::CallStaticObjectMethodA;
  // Set before the table is installed, so no shim can run while current is null.
  State::current = state_;
  env_->functions = &state_->shims;
  // The fast build would answer repeated lookups from its caches: the table counts and fails the
  // lookups themselves.
  QEVDJTestBypassIdCaches(1);
}

// Undoes the constructor in reverse. The real table is back before current is cleared, so no shim
// sees null.
JniTable::~JniTable() {
  QEVDJTestBypassIdCaches(0);
  env_->functions = saved_;
  State::current = nullptr;
  delete state_;
}

// skip is the number of counted calls let through, e.g. 0 fails the very next one.
void JniTable::FailNext(JniFunction f, int skip, Failure how) {
  EXPECT_NE(f, JniFunction::kIsSameObject) << "IsSameObject cannot fail";
  State::Plan &plan = state_->plans[Index(f)];
  plan.fail_in = skip;
  plan.how = how;
}

// The action runs at the (skip+1)th counted call, before that call's failure check.
void JniTable::BeforeNext(JniFunction f, std::function<void()> action, int skip) {
  State::Plan &plan = state_->plans[Index(f)];
  plan.hook_in = skip;
  plan.hook = std::move(action);
}

// Clears plans only. Counts, calls and fired tallies stay as they are.
void JniTable::Disarm() {
  for (State::Plan &plan : state_->plans) {
    plan.fail_in = -1;
    plan.hook_in = -1;
    plan.hook = nullptr;
  }
}

int JniTable::fired(JniFunction f) const { return state_->plans[Index(f)].fired; }
int JniTable::calls(JniFunction f) const { return state_->plans[Index(f)].calls; }
const JniCounts &JniTable::counts() const { return state_->counts; }

// Returns and zeroes the counts, leaving plans and tallies as they are.
JniCounts JniTable::Take() {
  JniCounts taken = state_->counts;
  state_->counts = JniCounts{};
  return taken;
}

// Gives the constructing thread an env of its own. A JniTable there has its own current pointer.
AttachedThread::AttachedThread() {
  void *env = nullptr;
  g_vm->AttachCurrentThread(&env, nullptr);
  env_ = static_cast<JNIEnv *>(env);
}

AttachedThread::~AttachedThread() { g_vm->DetachCurrentThread(); }

}  // namespace qev_test

// InitGoogleTest removes gtest's flags before the tests run. The JVM is created by the environment
// registered during static initialization.
int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
