// The QEVDJ exports for generated C++ code, timed from C++ in an embedded Java virtual machine, each
// beside the bare JNI sequence it must make (libqevbench_bare): field accessors, get-or-create for an
// entered address and for a new proxy, the character bridge, and array accessors per element at
// n = 1000 and n = 100000.
//
// The library is loaded as Java loads it (class __J2CPP_), and its exports are looked up by name, so
// an export that does not exist yet gives an "n/a" row instead of a failed link. Calls run in batches
// inside local frames, the same for the library and for the bare sequence, since this thread never
// returns to Java to free local references.
//
// Usage: qevbench_jvm <output.tsv>
#include <dlfcn.h>
#include <jni.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bare_api.h"
#include "qevtjs20.h"
#include "timing.h"

namespace qevbench {
namespace {

#define QEVBENCH_PACKAGE "com/zelmo/qev/nuv/j2cppaccess/"

JNIEnv *g_env = nullptr;
void *g_library = nullptr;
volatile long g_sink = 0;

bool StartJvm() {
  std::vector<std::string> options = {
      std::string("-Djava.class.path=") + QEVBENCH_CLASSPATH,
      std::string("-Djava.library.path=") + QEVBENCH_LIBPATH,
  };
  // The options the Java harness runs with too (bench/CMakeLists.txt), separated by spaces.
  std::istringstream common(QEVBENCH_JVM_OPTIONS);
  for (std::string option; common >> option;) options.push_back(option);
  std::vector<JavaVMOption> jvm_options;
  for (auto &o : options) jvm_options.push_back(JavaVMOption{const_cast<char *>(o.c_str()), nullptr});
  JavaVMInitArgs args{};
  args.version = JNI_VERSION_10;
  args.nOptions = static_cast<jint>(jvm_options.size());
  args.options = jvm_options.data();
  args.ignoreUnrecognized = JNI_FALSE;
  JavaVM *vm = nullptr;
  void *env = nullptr;
  if (JNI_CreateJavaVM(&vm, &env, &args) != JNI_OK) return false;
  g_env = static_cast<JNIEnv *>(env);
  return true;
}

// The pending exception as text, cleared; "" when none is pending.
std::string TakeException(JNIEnv *env) {
  jthrowable thrown = env->ExceptionOccurred();
  if (thrown == nullptr) return "";
  env->ExceptionClear();
  jclass object_class = env->FindClass("java/lang/Object");
  jmethodID to_string = env->GetMethodID(object_class, "toString", "()Ljava/lang/String;");
  auto text = static_cast<jstring>(env->CallObjectMethod(thrown, to_string));
  std::string result = "exception";
  if (!env->ExceptionCheck() && text != nullptr) {
    const char *chars = env->GetStringUTFChars(text, nullptr);
    result = chars;
    env->ReleaseStringUTFChars(text, chars);
  }
  env->ExceptionClear();
  return result;
}

// Looks an export of the library up by name; null when the library does not have it.
template <typename F>
F Export(const char *name) {
  return reinterpret_cast<F>(dlsym(g_library, name));
}

jobject Global(jobject local) {
  jobject global = g_env->NewGlobalRef(local);
  g_env->DeleteLocalRef(local);
  return global;
}

// A new object of class_name through the constructor of signature sig; null (and the reason) when
// the class or the constructor is missing.
template <typename... Args>
jobject NewGlobal(std::string *why, const char *class_name, const char *sig, Args... args) {
  jclass cls = g_env->FindClass(class_name);
  if (cls == nullptr) {
    *why = "class " + std::string(class_name) + " missing (" + TakeException(g_env) + ")";
    return nullptr;
  }
  jmethodID ctor = g_env->GetMethodID(cls, "<init>", sig);
  if (ctor == nullptr) {
    *why = "constructor " + std::string(class_name) + sig + " missing";
    TakeException(g_env);
    return nullptr;
  }
  jobject obj = g_env->NewObject(cls, ctor, args...);
  g_env->DeleteLocalRef(cls);
  if (obj == nullptr) *why = TakeException(g_env);
  return obj != nullptr ? Global(obj) : nullptr;
}

// A Java array of n new objects of class_name made by the one-argument constructor of signature sig
// from make(i).
template <typename Make>
jobjectArray NewArray(std::string *why, const char *class_name, const char *sig, jint n, Make make) {
  jclass cls = g_env->FindClass(class_name);
  if (cls == nullptr) {
    *why = "class " + std::string(class_name) + " missing (" + TakeException(g_env) + ")";
    return nullptr;
  }
  jmethodID ctor = g_env->GetMethodID(cls, "<init>", sig);
  if (ctor == nullptr) {
    *why = "constructor " + std::string(class_name) + sig + " missing";
    TakeException(g_env);
    return nullptr;
  }
  auto array = static_cast<jobjectArray>(g_env->NewObjectArray(n, cls, nullptr));
  for (jint i = 0; i < n; ++i) {
    jobject element = g_env->NewObject(cls, ctor, make(i));
    g_env->SetObjectArrayElement(array, i, element);
    g_env->DeleteLocalRef(element);
  }
  g_env->DeleteLocalRef(cls);
  return static_cast<jobjectArray>(Global(array));
}

// body(iterations) that calls op() `iterations` times in local frames of `batch` calls.
template <typename Op>
auto Framed(Op op, long batch = 128, jint refs_per_call = 8) {
  return [op, batch, refs_per_call](long iterations) {
    for (long done = 0; done < iterations;) {
      const long count = std::min(batch, iterations - done);
      g_env->PushLocalFrame(static_cast<jint>(count) * refs_per_call + 16);
      for (long i = 0; i < count; ++i) op();
      g_env->PopLocalFrame(nullptr);
      done += count;
    }
  };
}

// Calls each op once and reports the first exception either leaves pending ("" when none).
template <typename A, typename B>
std::string Probe(A library, B bare) {
  g_env->PushLocalFrame(64);
  library();
  std::string why = TakeException(g_env);
  if (why.empty()) {
    bare();
    why = TakeException(g_env);
    if (!why.empty()) why = "bare sequence: " + why;
  }
  g_env->PopLocalFrame(nullptr);
  return why;
}

class Bench {
 public:
  explicit Bench(ResultFile *out) : out_(out) {}

  // One row: the library's call beside the bare sequence, per call.
  template <typename A, typename B>
  void Row(const char *family, const char *operation, const std::string &parameter, A library, B bare) {
    Measure(family, operation, parameter, library, bare, 1, 128, settings_);
  }

  // The rows of one array accessor at every n, per element. Their figures are compared across n, so
  // all are timed together, the runs of every n and side taking turns, and alike: every run lasts
  // about as long as one call at the largest n (milliseconds), so that no size is judged by a
  // stricter rule for undisturbed runs than another. sides[i] holds the library's and the bare body
  // at n = ns[i].
  void ArrayRows(const char *operation, const std::vector<jint> &ns,
                 const std::vector<std::pair<std::function<void()>, std::function<void()>>> &sides) {
    Settings settings = settings_;
    settings.run_ns = 30e6;
    settings.max_attempts = 31;
    std::vector<std::function<void(long)>> bodies;
    std::vector<std::size_t> measured;
    for (std::size_t i = 0; i < ns.size(); ++i) {
      const std::string why = Probe(sides[i].first, sides[i].second);
      if (!why.empty()) {
        out_->Missing("jvm", "arrays", operation, ArrayParameter(ns[i]), why);
        continue;
      }
      bodies.push_back(Framed(sides[i].first, 1));
      bodies.push_back(Framed(sides[i].second, 1));
      measured.push_back(i);
    }
    if (bodies.empty()) return;
    std::vector<int> clean;
    const std::vector<double> medians = MeasureAll(bodies, settings, &clean);
    for (std::size_t m = 0; m < measured.size(); ++m) {
      const double n = ns[measured[m]];
      Pair pair{medians[2 * m] / n, medians[2 * m + 1] / n, clean[2 * m], clean[2 * m + 1]};
      out_->Add("jvm", "arrays", operation, ArrayParameter(ns[measured[m]]), pair);
    }
  }

  static std::string ArrayParameter(jint n) { return "n=" + std::to_string(n) + ", per element"; }

  void Missing(const char *family, const char *operation, const std::string &parameter, const std::string &why) {
    out_->Missing("jvm", family, operation, parameter, why);
  }

 private:
  // Probes both sides, then times them; the figures are divided by `per` (elements per call). Calls
  // run in local frames of `batch` calls.
  template <typename A, typename B>
  void Measure(const char *family, const char *operation, const std::string &parameter, A library, B bare, double per,
               long batch, const Settings &settings) {
    const std::string why = Probe(library, bare);
    if (!why.empty()) {
      out_->Missing("jvm", family, operation, parameter, why);
      return;
    }
    Pair pair = MeasurePair(Framed(library, batch), Framed(bare, batch), settings);
    pair.library_ns /= per;
    pair.bare_ns /= per;
    out_->Add("jvm", family, operation, parameter, pair);
  }

  ResultFile *out_;
  Settings settings_;
};

using GetIntFn = jint(JNICALL *)(JNIEnv *, jobject);
using SetIntFn = void(JNICALL *)(JNIEnv *, jobject, jint);
using GetHandleFn = QEVDJAddress(JNICALL *)(JNIEnv *, jobject);
using GetOrCreateFn = jobject(JNICALL *)(JNIEnv *, const char *, const void *);
using GetCharFn = char(JNICALL *)(JNIEnv *, jobject);
using GetWCharFn = jchar(JNICALL *)(JNIEnv *, jobject);
using SetCharFn = void(JNICALL *)(JNIEnv *, jobject, jchar);
using GetUIntArrayFn = void(JNICALL *)(JNIEnv *, jobjectArray, jint, unsigned int *);
using SetUIntArrayFn = void(JNICALL *)(JNIEnv *, jobjectArray, jint, const unsigned int *);
using GetUCharArrayFn = void(JNICALL *)(JNIEnv *, jobjectArray, jint, unsigned char *);

std::string NoExport(const char *name) { return std::string("export ") + name + " missing"; }

void FieldAccessors(Bench &bench) {
  const char *family = "field accessors";
  std::string why;
  jobject holder = NewGlobal(&why, "qevbench/IntHolder", "(I)V", jint{7});
  jobject pint = NewGlobal(&why, QEVBENCH_PACKAGE "PINT", "(I)V", jint{5});
  auto get_int = Export<GetIntFn>("QEVDJgetInt");
  auto set_int = Export<SetIntFn>("QEVDJsetInt");
  auto get_handle = Export<GetHandleFn>("QEVDJgetHandle");

  if (get_int == nullptr || holder == nullptr) {
    bench.Missing(family, "QEVDJgetInt", "", get_int == nullptr ? NoExport("QEVDJgetInt") : why);
  } else {
    bench.Row(
        family, "QEVDJgetInt", "", [=] { g_sink += get_int(g_env, holder); },
        [=] { g_sink += BareGetInt(g_env, holder); });
  }
  if (set_int == nullptr || holder == nullptr) {
    bench.Missing(family, "QEVDJsetInt", "", set_int == nullptr ? NoExport("QEVDJsetInt") : why);
  } else {
    bench.Row(
        family, "QEVDJsetInt", "", [=] { set_int(g_env, holder, 3); }, [=] { BareSetInt(g_env, holder, 3); });
  }
  if (get_handle == nullptr || pint == nullptr) {
    bench.Missing(family, "QEVDJgetHandle", "", get_handle == nullptr ? NoExport("QEVDJgetHandle") : why);
  } else {
    bench.Row(
        family, "QEVDJgetHandle", "", [=] { g_sink += static_cast<long>(get_handle(g_env, pint)); },
        [=] { g_sink += static_cast<long>(BareGetHandle(g_env, pint)); });
  }
}

void GetOrCreate(Bench &bench) {
  const char *family = "get-or-create";
  static constexpr char kClass[] = QEVBENCH_PACKAGE "PINT";
  auto get_or_create = Export<GetOrCreateFn>("QEVDJGetorCreateJavaObject");
  auto get_handle = Export<GetHandleFn>("QEVDJgetHandle");
  std::string why;
  // A wrapper made by its creation native is entered under its cell's address; the bare registry
  // gets the same pair.
  jobject pint = NewGlobal(&why, kClass, "(I)V", jint{9});
  if (get_or_create == nullptr || get_handle == nullptr || pint == nullptr) {
    const std::string reason = get_or_create == nullptr ? NoExport("QEVDJGetorCreateJavaObject")
                               : get_handle == nullptr  ? NoExport("QEVDJgetHandle")
                                                        : why;
    bench.Missing(family, "QEVDJGetorCreateJavaObject", "entered address", reason);
    bench.Missing(family, "QEVDJGetorCreateJavaObject", "new proxy", reason);
    return;
  }
  const void *entered = reinterpret_cast<const void *>(static_cast<std::uintptr_t>(get_handle(g_env, pint)));
  BareRegistryEnter(g_env->NewGlobalRef(pint), entered);
  bench.Row(
      family, "QEVDJGetorCreateJavaObject", "entered address",
      [=] { g_sink += get_or_create(g_env, kClass, entered) != nullptr; },
      [=] { g_sink += BareGetOrCreate(g_env, kClass, entered) != nullptr; });
  static int not_entered = 0;
  bench.Row(
      family, "QEVDJGetorCreateJavaObject", "new proxy",
      [=] { g_sink += get_or_create(g_env, kClass, &not_entered) != nullptr; },
      [=] { g_sink += BareGetOrCreate(g_env, kClass, &not_entered) != nullptr; });
}

void CharacterBridge(Bench &bench) {
  const char *family = "character bridge";
  std::string why_uchar;
  std::string why_wchar;
  jobject uchar = NewGlobal(&why_uchar, QEVBENCH_PACKAGE "UCHAR", "(C)V", jchar{'A'});
  jobject wchar = NewGlobal(&why_wchar, QEVBENCH_PACKAGE "WCHAR", "(C)V", jchar{'A'});
  auto get_char = Export<GetCharFn>("QEVDJgetChar");
  auto get_wchar = Export<GetWCharFn>("QEVDJgetWChar");
  auto set_char = Export<SetCharFn>("QEVDJsetChar");
  if (get_char == nullptr || uchar == nullptr) {
    bench.Missing(family, "QEVDJgetChar", "", get_char == nullptr ? NoExport("QEVDJgetChar") : why_uchar);
  } else {
    bench.Row(
        family, "QEVDJgetChar", "", [=] { g_sink += get_char(g_env, uchar); },
        [=] { g_sink += BareGetChar(g_env, uchar); });
  }
  if (get_wchar == nullptr || wchar == nullptr) {
    bench.Missing(family, "QEVDJgetWChar", "", get_wchar == nullptr ? NoExport("QEVDJgetWChar") : why_wchar);
  } else {
    bench.Row(
        family, "QEVDJgetWChar", "", [=] { g_sink += get_wchar(g_env, wchar); },
        [=] { g_sink += BareGetWChar(g_env, wchar); });
  }
  if (set_char == nullptr || uchar == nullptr) {
    bench.Missing(family, "QEVDJsetChar", "", set_char == nullptr ? NoExport("QEVDJsetChar") : why_uchar);
  } else {
    bench.Row(
        family, "QEVDJsetChar", "", [=] { set_char(g_env, uchar, 'B'); }, [=] { BareSetChar(g_env, uchar, 'B'); });
  }
}

void Arrays(Bench &bench) {
  const char *family = "arrays";
  const std::vector<jint> sizes = {1000, 100000};
  auto get_uint = Export<GetUIntArrayFn>("QEVDJgetUIntArray");
  auto set_uint = Export<SetUIntArrayFn>("QEVDJsetUIntArray");
  auto get_uchar_converting = Export<GetUCharArrayFn>("QEVDJgetUCharArray1_1");
  using Sides = std::vector<std::pair<std::function<void()>, std::function<void()>>>;
  Sides get_uint_sides, set_uint_sides, get_uchar_sides;
  std::vector<jobject> arrays;
  std::string why_uint;
  std::string why_uchar;
  for (jint n : sizes) {
    jobjectArray uints = NewArray(&why_uint, QEVBENCH_PACKAGE "UINT", "(J)V", n, [](jint i) { return jlong{i}; });
    jobjectArray uchars =
        NewArray(&why_uchar, QEVBENCH_PACKAGE "UCHAR", "(C)V", n, [](jint i) { return jchar('A' + i % 26); });
    arrays.push_back(uints);
    arrays.push_back(uchars);
    std::shared_ptr<std::vector<unsigned int>> buffer(new std::vector<unsigned int>(n));
    for (jint i = 0; i < n; ++i) (*buffer)[i] = static_cast<unsigned int>(i) * 2654435761u;
    std::shared_ptr<std::vector<unsigned char>> bytes(new std::vector<unsigned char>(n));
    get_uint_sides.emplace_back(
        [=] {
          get_uint(g_env, uints, n, buffer->data());
          g_sink += (*buffer)[n - 1];
        },
        [=] {
          BareGetUIntArray(g_env, uints, n, buffer->data());
          g_sink += (*buffer)[n - 1];
        });
    set_uint_sides.emplace_back([=] { set_uint(g_env, uints, n, buffer->data()); },
                                [=] { BareSetUIntArray(g_env, uints, n, buffer->data()); });
    get_uchar_sides.emplace_back(
        [=] {
          get_uchar_converting(g_env, uchars, n, bytes->data());
          g_sink += (*bytes)[n - 1];
        },
        [=] {
          BareGetUCharArrayConverting(g_env, uchars, n, bytes->data());
          g_sink += (*bytes)[n - 1];
        });
  }
  auto run = [&](const char *name, bool exported, const std::string &why_class, const Sides &sides) {
    if (!exported || !why_class.empty()) {
      for (jint n : sizes) {
        bench.Missing(family, name, Bench::ArrayParameter(n), !exported ? NoExport(name) : why_class);
      }
      return;
    }
    bench.ArrayRows(name, sizes, sides);
  };
  run("QEVDJgetUIntArray", get_uint != nullptr, why_uint, get_uint_sides);
  run("QEVDJsetUIntArray", set_uint != nullptr, why_uint, set_uint_sides);
  run("QEVDJgetUCharArray1_1", get_uchar_converting != nullptr, why_uchar, get_uchar_sides);
  for (jobject array : arrays) {
    if (array != nullptr) g_env->DeleteGlobalRef(array);
  }
}

}  // namespace
}  // namespace qevbench

int main(int argc, char **argv) {
  using namespace qevbench;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.tsv>\n", argv[0]);
    return 2;
  }
  ResultFile out(argv[1]);
  if (!out.ok()) {
    std::perror(argv[1]);
    return 1;
  }
  if (!StartJvm()) {
    std::fprintf(stderr, "JNI_CreateJavaVM failed\n");
    return 1;
  }
  // Load the library through the package, as Java code does, then find that same copy by its path.
  jclass base = g_env->FindClass(QEVBENCH_PACKAGE "__J2CPP_");
  if (base == nullptr) {
    std::fprintf(stderr, "cannot load the package: %s\n", TakeException(g_env).c_str());
    return 1;
  }
  g_env->DeleteLocalRef(base);
  g_library = dlopen(QEVBENCH_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  if (g_library == nullptr) g_library = dlopen(QEVBENCH_LIBRARY, RTLD_NOW);
  if (g_library == nullptr) {
    std::fprintf(stderr, "dlopen %s: %s\n", QEVBENCH_LIBRARY, dlerror());
    return 1;
  }

  Bench bench(&out);
  FieldAccessors(bench);
  GetOrCreate(bench);
  CharacterBridge(bench);
  Arrays(bench);
  return 0;
}
#undef QEVBENCH_PACKAGE
