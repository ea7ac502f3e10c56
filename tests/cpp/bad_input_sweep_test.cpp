// Every QEVDJ export with every bad input that applies to it, as one table: null objects, arrays,
// buffers and class names; objects whose fields are missing or of another type; counts of 0, below
// 0, beyond the array and of 100000; array elements of the wrong class or null; converters that
// throw or cannot be made; proxy classes that cannot be built. Each row states the result, the
// exception left pending (its class) and, for the array copies, what was written: elements past n in
// the C buffer and in the Java array are guards that must stay as they were. Natives whose receiver
// lacks the wrapper fields, which Java code cannot produce, have rows too.
#include <cctype>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "convert_double.h"
#include "frame/names.h"
#include "java_natives.h"
#include "jvm_harness.h"

namespace {

using qev_test::ConvertDoubleScope;
using qev_test::JniTest;
using qev_test::Pkg;
using qev_test::ScopedLocale;

constexpr char kNoSuchField[] = "java.lang.NoSuchFieldError";
constexpr char kNoClassDef[] = "java.lang.NoClassDefFoundError";
constexpr char kNoSuchMethod[] = "java.lang.NoSuchMethodError";
constexpr char kIllegalState[] = "java.lang.IllegalStateException";
constexpr char kNullPointer[] = "java.lang.NullPointerException";
constexpr char kIndexOutOfBounds[] = "java.lang.ArrayIndexOutOfBoundsException";
constexpr char kArrayStore[] = "java.lang.ArrayStoreException";
constexpr char kInstantiation[] = "java.lang.InstantiationException";

// The count of 100000 elements that every array copy must handle in one call.
constexpr jint kMany = 100000;
// Elements past n in the C buffer that a copy must not touch.
constexpr std::size_t kGuards = 2;

int g_swept = 0;

// What one case does and sees. The call under test is followed at once by Settle(), which takes
// (and clears) the exception it left pending through the fixture's TakeException, so that what the
// case observes afterwards runs with none pending.
class Kit {
 public:
  Kit(JNIEnv *env, std::function<std::string()> take_exception) : env(env), take_(std::move(take_exception)) {}
  JNIEnv *const env;

  void Settle() {
    settled = true;
    exception = take_();
  }
  bool settled = false;
  std::string exception;

  jclass Class(const std::string &name) {
    jclass cls = env->FindClass(name.c_str());
    EXPECT_NE(cls, nullptr) << name;
    return cls;
  }
  // An instance of a class of the package (simple name) through its no-argument constructor.
  jobject New(const char *simple_name) {
    jclass cls = Class(Pkg(simple_name));
    jobject obj = env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V"));
    env->DeleteLocalRef(cls);
    return obj;
  }
  // A value object: `cls` built through its one-argument constructor of signature (sig)V.
  jobject Value(const char *cls_name, char sig, long long v) {
    jclass cls = Class(Pkg(cls_name));
    const char ctor[] = {'(', sig, ')', 'V', '\0'};
    jvalue arg;
    switch (sig) {
      case 'C':
        arg.c = static_cast<jchar>(v);
        break;
      case 'B':
        arg.b = static_cast<jbyte>(v);
        break;
      case 'I':
        arg.i = static_cast<jint>(v);
        break;
      default:
        arg.j = static_cast<jlong>(v);
        break;
    }
    jobject obj = env->NewObjectA(cls, env->GetMethodID(cls, "<init>", ctor), &arg);
    env->DeleteLocalRef(cls);
    return obj;
  }
  // The `value` field of a value object, widened as the Java type holds it.
  long long ValueOf(jobject obj, char sig) {
    jclass cls = env->GetObjectClass(obj);
    const char signature[] = {sig, '\0'};
    jfieldID id = env->GetFieldID(cls, "value", signature);
    env->DeleteLocalRef(cls);
    if (id == nullptr) {
      env->ExceptionClear();
      return LLONG_MIN;
    }
    switch (sig) {
      case 'C':
        return env->GetCharField(obj, id);
      case 'B':
        return env->GetByteField(obj, id);
      case 'I':
        return env->GetIntField(obj, id);
      default:
        return env->GetLongField(obj, id);
    }
  }
  jobjectArray ArrayOf(const std::string &element_class, jsize length) {
    jclass cls = Class(element_class);
    jobjectArray array = env->NewObjectArray(length, cls, nullptr);
    env->DeleteLocalRef(cls);
    return array;
  }
  void Put(jobjectArray array, jsize i, jobject element) {
    env->SetObjectArrayElement(array, i, element);
    if (element != nullptr) env->DeleteLocalRef(element);
  }
  jbyteArray Bytes(const std::vector<jbyte> &bytes) { return ConvertDoubleScope::NewBytes(env, bytes); }

 private:
  std::function<std::string()> take_;
};

struct SweepCase {
  std::string name;
  std::function<std::string(Kit &)> run;  // the call, Settle(), then what it observed
  std::string exception;                  // class of the exception left pending; "" for none
  std::string result;
};
void PrintTo(const SweepCase &c, std::ostream *os) { *os << c.name; }

std::string Show(long long v) { return std::to_string(v); }
std::string Show(double v) { return v == 0 && !std::signbit(v) ? "0" : std::to_string(v); }
std::string ShowRef(JNIEnv *, jobject obj) { return obj == nullptr ? "null" : "object"; }

// True when another thread can take the registry lock within a second.
bool RegistryIsFree() {
  auto probe = std::async(std::launch::async, [] { return QEVDJGetJavaObject(reinterpret_cast<const void *>(0x77)); });
  return probe.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
}

// ---- Array copies ----

// A value class and the signature of its `value`.
struct ValueKind {
  const char *cls;
  char sig;
};
constexpr ValueKind kUchar{"UCHAR", 'C'}, kWchar{"WCHAR", 'C'}, kSchar{"SCHAR", 'B'}, kUshort{"USHORT", 'I'},
    kUint{"UINT", 'J'}, kUlong{"ULONG", 'J'};

// One array export, its buffer's element type erased.
struct ArrayExport {
  const char *name;
  bool getter;
  bool converting;
  ValueKind kind;     // the class whose elements it reads or makes
  ValueKind foreign;  // a value class whose `value` has another signature
  std::size_t size;
  void (*call)(JNIEnv *, jobjectArray, jint, void *);
  long long (*load)(const void *, std::size_t);
  void (*store)(void *, std::size_t, long long);
  // What the converter double (ConvertDouble) makes of the buffer value 0x31, for setters.
  long long doubled_0x31;
};

template <typename C>
long long Load(const void *buffer, std::size_t i) {
  C v;
  std::memcpy(&v, static_cast<const unsigned char *>(buffer) + i * sizeof(C), sizeof v);
  return static_cast<long long>(v);
}
template <typename C>
void Store(void *buffer, std::size_t i, long long value) {
  const C v = static_cast<C>(value);
  std::memcpy(static_cast<unsigned char *>(buffer) + i * sizeof(C), &v, sizeof v);
}
template <typename C, void (*F)(JNIEnv *, jobjectArray, jint, C *) noexcept>
void GetThunk(JNIEnv *env, jobjectArray a, jint n, void *b) {
  F(env, a, n, static_cast<C *>(b));
}
template <typename C, void (*F)(JNIEnv *, jobjectArray, jint, const C *) noexcept>
void SetThunk(JNIEnv *env, jobjectArray a, jint n, void *b) {
  F(env, a, n, static_cast<const C *>(b));
}

#define QEV_GETTER(Fn, C, converting, kind, foreign) \
  ArrayExport { #Fn, true, converting, kind, foreign, sizeof(C), &GetThunk < C, Fn>, &Load < C>, &Store < C>, 0 }
#define QEV_SETTER(Fn, C, converting, kind, foreign, doubled) \
  ArrayExport { #Fn, false, converting, kind, foreign, sizeof(C), &SetThunk < C, Fn>, &Load < C>, &Store < C>, doubled }

std::vector<ArrayExport> ArrayExports() {
  return {
      QEV_GETTER(QEVDJgetUCharArray, unsigned char, false, kUchar, kUshort),
      QEV_SETTER(QEVDJsetUCharArray, unsigned char, false, kUchar, kUshort, 0x31),
      QEV_GETTER(QEVDJgetWCharArray, jchar, false, kWchar, kUshort),
      QEV_SETTER(QEVDJsetWCharArray, jchar, false, kWchar, kUshort, 0x31),
      QEV_GETTER(QEVDJgetSCharArray, signed char, false, kSchar, kUchar),
      QEV_SETTER(QEVDJsetSCharArray, signed char, false, kSchar, kUchar, 0x31),
      QEV_GETTER(QEVDJgetUShortArray, unsigned short, false, kUshort, kUint),
      QEV_SETTER(QEVDJsetUShortArray, unsigned short, false, kUshort, kUint, 0x31),
      QEV_GETTER(QEVDJgetUIntArray, unsigned int, false, kUint, kUshort),
      QEV_SETTER(QEVDJsetUIntArray, unsigned int, false, kUint, kUshort, 0x31),
      QEV_GETTER(QEVDJgetULongArray, unsigned long, false, kUlong, kUshort),
      QEV_SETTER(QEVDJsetULongArray, unsigned long, false, kUlong, kUshort, 0x31),
      QEV_GETTER(QEVDJgetUCharArray1_1, unsigned char, true, kUchar, kUshort),
      // The double's returnChar answers 0x100 | byte, its returnWChar the pair read as byte0 << 8 | byte1.
      QEV_SETTER(QEVDJsetUCharArray1_1, unsigned char, true, kUchar, kUshort, 0x131),
      QEV_GETTER(QEVDJgetWCharArray1_1, jchar, true, kWchar, kUshort),
      QEV_SETTER(QEVDJsetWCharArray1_1, jchar, true, kWchar, kUshort, 0x3100),
  };
}
#undef QEV_GETTER
#undef QEV_SETTER

// A C buffer of `count` elements of the export's type, every byte 0xA5 (the guard pattern) unless
// filled. Null when `null_buffer` is set.
class Buffer {
 public:
  Buffer(const ArrayExport &e, std::size_t count, bool null_buffer = false)
      : e_(e), count_(count), bytes_(count * e.size + 1, 0xA5), null_(null_buffer) {}
  void *data() { return null_ ? nullptr : bytes_.data(); }
  void Fill(std::size_t count, long long (*value)(std::size_t)) {
    for (std::size_t i = 0; i < count; ++i) e_.store(bytes_.data(), i, value(i));
  }
  bool IsGuard(std::size_t i) const {
    long long guard = 0;
    std::vector<unsigned char> pattern(e_.size, 0xA5);
    guard = e_.load(pattern.data(), 0);
    return e_.load(bytes_.data(), i) == guard;
  }
  long long At(std::size_t i) const { return e_.load(bytes_.data(), i); }
  // Every element: its value, or "-" where the guard pattern is untouched.
  std::string Show() const {
    std::string out;
    for (std::size_t i = 0; i < count_; ++i) {
      if (i > 0) out += ",";
      out += IsGuard(i) ? "-" : std::to_string(At(i));
    }
    return out;
  }

 private:
  const ArrayExport &e_;
  std::size_t count_;
  std::vector<unsigned char> bytes_;
  bool null_;
};

long long Letter(std::size_t i) { return 0x61 + static_cast<long long>(i % 26); }  // a, b, c, ...
long long Digit(std::size_t i) { return 0x31 + static_cast<long long>(i % 9); }    // 1, 2, 3, ...

// A Java array whose elements are watched: Show() gives, per element, "-" when it is still the
// element it held before the call, else the new element's value.
class WatchedArray {
 public:
  WatchedArray(Kit &k, jobjectArray array, char sig) : k_(k), array_(array), sig_(sig) {
    if (array_ == nullptr) return;
    for (jsize i = 0; i < k.env->GetArrayLength(array_); ++i)
      before_.push_back(k.env->GetObjectArrayElement(array_, i));
  }
  jobjectArray get() const { return array_; }
  std::string Show() {
    if (array_ == nullptr) return "no array";
    std::string out;
    for (std::size_t i = 0; i < before_.size(); ++i) {
      if (i > 0) out += ",";
      jobject now = k_.env->GetObjectArrayElement(array_, static_cast<jsize>(i));
      if (k_.env->IsSameObject(now, before_[i])) {
        out += "-";
      } else {
        out += now == nullptr ? "null" : std::to_string(k_.ValueOf(now, sig_));
      }
      if (now != nullptr) k_.env->DeleteLocalRef(now);
    }
    return out;
  }

 private:
  Kit &k_;
  jobjectArray array_;
  char sig_;
  std::vector<jobject> before_;
};

// How the converter of a converting copy behaves in a case.
enum class Converter { kDefault, kThrowsAtSecondCall, kCannotBeMade, kNullWideForms, kBrokenWideForms };

// Installs the converter behaviour for the life of the object; Finish() must run before the
// scope ends so that no JNI call is made with the case's exception pending.
class ConverterScope {
 public:
  ConverterScope(Kit &k, Converter c) : k_(k), c_(c) {
    switch (c) {
      case Converter::kDefault:
        break;
      case Converter::kCannotBeMade:
        CallBroken("install");
        break;
      default:
        double_.emplace_back(new ConvertDoubleScope(k.env));
        if (c == Converter::kThrowsAtSecondCall) double_.back()->ThrowAtCall(2);
        if (c == Converter::kNullWideForms) double_.back()->NullWideForms(true);
        if (c == Converter::kBrokenWideForms) {
          // Forms that hold no whole character in UTF-8: a lone lead byte, a three-byte form cut
          // after two bytes, a stray continuation byte.
          double_.back()->PutWideForm(u'a', {jbyte(0xC3)});
          double_.back()->PutWideForm(u'b', {jbyte(0xE4), jbyte(0xB8)});
          double_.back()->PutWideForm(u'c', {jbyte(0x80)});
        }
        break;
    }
  }
  ~ConverterScope() {
    if (c_ == Converter::kCannotBeMade) CallBroken("uninstall");
    double_.clear();
  }

 private:
  void CallBroken(const char *method) {
    jclass cls = k_.Class(Pkg("BrokenConverter"));
    k_.env->CallStaticVoidMethod(cls, k_.env->GetStaticMethodID(cls, method, "()V"));
    EXPECT_FALSE(k_.env->ExceptionCheck()) << "BrokenConverter." << method;
    k_.env->DeleteLocalRef(cls);
  }
  Kit &k_;
  Converter c_;
  std::vector<std::unique_ptr<ConvertDoubleScope>> double_;
};

// The Java array a case hands to an export.
enum class Shape {
  kNone,            // null
  kValues,          // `length` value objects of the export's class: a, b, c, ...
  kNullElements,    // an array of the export's class holding only nulls
  kForeignElement,  // Object[]: a, an instance of the foreign value class, c
  kStringElement,   // Object[]: a, a java.lang.String, c
  kForeignArray,    // an array of the foreign value class, holding instances of it
};

jobjectArray MakeArray(Kit &k, const ArrayExport &e, Shape shape, jsize length) {
  switch (shape) {
    case Shape::kNone:
      return nullptr;
    case Shape::kValues:
    case Shape::kNullElements: {
      jobjectArray array = k.ArrayOf(Pkg(e.kind.cls), length);
      if (shape == Shape::kValues) {
        for (jsize i = 0; i < length; ++i) k.Put(array, i, k.Value(e.kind.cls, e.kind.sig, Letter(i)));
      }
      return array;
    }
    case Shape::kForeignElement:
    case Shape::kStringElement: {
      jobjectArray array = k.ArrayOf("java/lang/Object", length);
      for (jsize i = 0; i < length; ++i) {
        if (i == 1) {
          k.Put(array, i,
                shape == Shape::kStringElement ? k.env->NewStringUTF("b")
                                               : k.Value(e.foreign.cls, e.foreign.sig, Letter(i)));
        } else {
          k.Put(array, i, k.Value(e.kind.cls, e.kind.sig, Letter(i)));
        }
      }
      return array;
    }
    case Shape::kForeignArray: {
      jobjectArray array = k.ArrayOf(Pkg(e.foreign.cls), length);
      for (jsize i = 0; i < length; ++i) k.Put(array, i, k.Value(e.foreign.cls, e.foreign.sig, Letter(i)));
      return array;
    }
  }
  return nullptr;
}

// One call of an array export: the array of `shape` and `length`, count n, a buffer of `buffer_count`
// elements (filled with 1, 2, 3, ... for a setter), the converter behaviour. Shows the buffer
// (getter) or the Java array (setter).
std::string RunArray(Kit &k, const ArrayExport &e, Shape shape, jsize length, jint n, std::size_t buffer_count,
                     Converter converter = Converter::kDefault, bool null_buffer = false) {
  ScopedLocale locale("C.UTF-8");  // the C half of the converting copies, for the broken forms
  ConverterScope scope(k, converter);
  WatchedArray array(k, MakeArray(k, e, shape, length), e.kind.sig);
  Buffer buffer(e, buffer_count, null_buffer);
  if (!e.getter) buffer.Fill(buffer_count, &Digit);
  e.call(k.env, array.get(), n, buffer.data());
  k.Settle();
  if (null_buffer) return "";
  return e.getter ? buffer.Show() : array.Show();
}

// n = 100000 over 100000 value objects: every element is copied and the guards after it stay.
std::string RunMany(Kit &k, const ArrayExport &e) {
  const auto count = static_cast<std::size_t>(kMany);
  jobjectArray array = MakeArray(k, e, Shape::kValues, kMany);
  Buffer buffer(e, count + kGuards);
  if (!e.getter) buffer.Fill(count, &Digit);
  e.call(k.env, array, kMany, buffer.data());
  k.Settle();
  std::size_t copied = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (e.getter) {
      copied += buffer.At(i) == Letter(i) ? 1 : 0;
    } else {
      jobject element = k.env->GetObjectArrayElement(array, static_cast<jsize>(i));
      copied += k.ValueOf(element, e.kind.sig) == Digit(i) ? 1 : 0;
      k.env->DeleteLocalRef(element);
    }
  }
  const bool guards_intact = buffer.IsGuard(count) && buffer.IsGuard(count + 1);
  return std::to_string(copied) + " copied" + (guards_intact ? "" : ", guards overwritten");
}

// The expected Show() of a getter's buffer: `written` (values, or "0") then guards up to `count`.
std::string Expected(const std::vector<std::string> &written, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ",";
    out += i < written.size() ? written[i] : "-";
  }
  return out;
}

void AddArrayCases(std::vector<SweepCase> &table) {
  for (const ArrayExport &e : ArrayExports()) {
    const std::string name = e.name;
    auto add = [&](const std::string &what, std::function<std::string(Kit &)> run, const std::string &exception,
                   const std::string &result) {
      table.push_back({name + ", " + what, std::move(run), exception, result});
    };
    // The three values a getter reads from a, b, c; the three a setter stores from 1, 2, 3.
    const std::vector<std::string> abc = {"97", "98", "99"};
    const std::string d123 = "49,50,51";
    const std::size_t three = 3 + kGuards;

    add(
        "null array", [e](Kit &k) { return RunArray(k, e, Shape::kNone, 0, 3, three); }, "",
        e.getter ? Expected({}, three) : "no array");
    for (jint n : {0, -1, INT_MIN}) {
      add(
          "n = " + std::to_string(n), [e, n](Kit &k) { return RunArray(k, e, Shape::kValues, 3, n, three); }, "",
          e.getter ? Expected({}, three) : "-,-,-");
    }
    add(
        "n larger than the array", [e](Kit &k) { return RunArray(k, e, Shape::kValues, 3, 5, 5 + kGuards); },
        kIndexOutOfBounds, e.getter ? Expected(abc, 5 + kGuards) : d123);
    add(
        "null elements", [e](Kit &k) { return RunArray(k, e, Shape::kNullElements, 3, 3, three); }, "",
        e.getter ? Expected({"0", "0", "0"}, three) : d123);
    add(
        "null buffer, n = 0",
        [e](Kit &k) { return RunArray(k, e, Shape::kValues, 3, 0, 3, Converter::kDefault, true); }, "", "");
    add(
        "null buffer, n = 3",
        [e](Kit &k) { return RunArray(k, e, Shape::kValues, 3, 3, 3, Converter::kDefault, true); }, "", "");
    if (e.getter) {
      add(
          "an element of a foreign value class in an Object[]",
          [e](Kit &k) { return RunArray(k, e, Shape::kForeignElement, 3, 3, three); }, kNoSuchField,
          Expected({"97"}, three));
      add(
          "a java.lang.String in an Object[]",
          [e](Kit &k) { return RunArray(k, e, Shape::kStringElement, 3, 3, three); }, kNoSuchField,
          Expected({"97"}, three));
      add(
          "an array of a foreign value class",
          [e](Kit &k) { return RunArray(k, e, Shape::kForeignArray, 3, 3, three); }, kNoSuchField, Expected({}, three));
    } else {
      add(
          "an array of a foreign value class",
          [e](Kit &k) { return RunArray(k, e, Shape::kForeignArray, 3, 3, three); }, kArrayStore, "-,-,-");
      add(
          "an Object[] holding a java.lang.String",
          [e](Kit &k) { return RunArray(k, e, Shape::kStringElement, 3, 3, three); }, "", d123);
    }
    add(
        "n = 100000 over 100000 value objects", [e](Kit &k) { return RunMany(k, e); }, "", "100000 copied");
    if (e.converting) {
      add(
          "a converter that throws at its second call",
          [e](Kit &k) { return RunArray(k, e, Shape::kValues, 3, 3, three, Converter::kThrowsAtSecondCall); },
          kIllegalState, e.getter ? Expected({"97"}, three) : std::to_string(e.doubled_0x31) + ",-,-");
      add(
          "a converter that cannot be made",
          [e](Kit &k) { return RunArray(k, e, Shape::kValues, 3, 3, three, Converter::kCannotBeMade); }, kIllegalState,
          e.getter ? Expected({}, three) : "-,-,-");
    }
    if (e.getter && e.converting && std::strcmp(e.kind.cls, kWchar.cls) == 0) {
      add(
          "a converter that gives no form (null)",
          [e](Kit &k) { return RunArray(k, e, Shape::kValues, 3, 3, three, Converter::kNullWideForms); }, "",
          Expected({"0", "0", "0"}, three));
      add(
          "a converter whose forms are no whole character (lone lead, cut form, stray continuation)",
          [e](Kit &k) { return RunArray(k, e, Shape::kValues, 3, 3, three, Converter::kBrokenWideForms); }, "",
          Expected({"0", "0", "0"}, three));
    }
  }
}

// ---- Scalar field accessors ----

struct FieldExport {
  const char *name;
  bool getter;
  bool has_value_field;     // reads or writes `value` (not handle or opaque)
  const char *other_typed;  // a FieldBoxes class whose `value` has another type
  std::function<std::string(JNIEnv *, jobject)> call;
};

template <typename T>
std::function<std::string(JNIEnv *, jobject)> Getter(T (*fn)(JNIEnv *, jobject) noexcept) {
  return [fn](JNIEnv *env, jobject obj) {
    const T v = fn(env, obj);
    if constexpr (std::is_floating_point_v<T>) {
      return Show(static_cast<double>(v));
    } else {
      return Show(static_cast<long long>(v));
    }
  };
}
template <typename T>
std::function<std::string(JNIEnv *, jobject)> Setter(void (*fn)(JNIEnv *, jobject, T) noexcept, T value) {
  return [fn, value](JNIEnv *env, jobject obj) {
    fn(env, obj, value);
    return std::string();
  };
}

std::vector<FieldExport> FieldExports() {
  return {
      {"QEVDJgetHandle", true, false, nullptr, Getter(&QEVDJgetHandle)},
      {"QEVDJsetHandle", false, false, nullptr, Setter<QEVDJAddress>(&QEVDJsetHandle, 0x1234)},
      {"QEVDJgetOpaque", true, false, nullptr, Getter(&QEVDJgetOpaque)},
      {"QEVDJsetOpaque", false, false, nullptr, Setter<QEVDJAddress>(&QEVDJsetOpaque, 0x1234)},
      {"QEVDJgetInt", true, true, "FieldBoxes$LongBox", Getter(&QEVDJgetInt)},
      {"QEVDJsetInt", false, true, "FieldBoxes$LongBox", Setter<jint>(&QEVDJsetInt, 7)},
      {"QEVDJgetShort", true, true, "FieldBoxes$IntBox", Getter(&QEVDJgetShort)},
      {"QEVDJsetShort", false, true, "FieldBoxes$IntBox", Setter<jshort>(&QEVDJsetShort, 7)},
      {"QEVDJgetLong", true, true, "FieldBoxes$IntBox", Getter(&QEVDJgetLong)},
      {"QEVDJsetLong", false, true, "FieldBoxes$IntBox", Setter<jlong>(&QEVDJsetLong, 7)},
      {"QEVDJgetFloat", true, true, "FieldBoxes$IntBox", Getter(&QEVDJgetFloat)},
      {"QEVDJsetFloat", false, true, "FieldBoxes$IntBox", Setter<jfloat>(&QEVDJsetFloat, 7.0f)},
      {"QEVDJgetDouble", true, true, "FieldBoxes$IntBox", Getter(&QEVDJgetDouble)},
      {"QEVDJsetDouble", false, true, "FieldBoxes$IntBox", Setter<jdouble>(&QEVDJsetDouble, 7.0)},
      {"QEVDJgetByte", true, true, "FieldBoxes$IntBox", Getter(&QEVDJgetByte)},
      {"QEVDJsetByte", false, true, "FieldBoxes$IntBox", Setter<jbyte>(&QEVDJsetByte, 7)},
  };
}

// Runs a field export on an object of the class (null: a null reference) and shows the result: the
// value a getter returns, nothing for a setter.
std::string RunField(Kit &k, const FieldExport &f, const char *cls) {
  jobject obj = cls == nullptr ? nullptr : k.New(cls);
  std::string seen = f.call(k.env, obj);
  k.Settle();
  return seen;
}

void AddFieldCases(std::vector<SweepCase> &table) {
  for (const FieldExport &f : FieldExports()) {
    const std::string zero = f.getter ? "0" : "";
    table.push_back({std::string(f.name) + ", null object", [f](Kit &k) { return RunField(k, f, nullptr); }, "", zero});
    for (const char *cls : {"FieldBoxes$Empty", "FieldBoxes$WrongTypes"}) {
      table.push_back({std::string(f.name) + ", " + cls + " (field missing or of another type)",
                       [f, cls](Kit &k) { return RunField(k, f, cls); }, kNoSuchField, zero});
    }
    if (f.has_value_field) {
      table.push_back({std::string(f.name) + ", " + f.other_typed + " (value of another primitive type)",
                       [f](Kit &k) { return RunField(k, f, f.other_typed); }, kNoSuchField, zero});
    }
  }
}

// ---- Character bridge ----

std::string RunChar(Kit &k, const char *export_name, jobject obj) {
  std::string seen;
  if (std::strcmp(export_name, "QEVDJgetChar") == 0) {
    seen = Show(static_cast<long long>(static_cast<unsigned char>(QEVDJgetChar(k.env, obj))));
  } else if (std::strcmp(export_name, "QEVDJgetWChar") == 0) {
    seen = Show(static_cast<long long>(QEVDJgetWChar(k.env, obj)));
  } else {
    QEVDJsetChar(k.env, obj, 0x41);
  }
  k.Settle();
  return seen;
}

void AddCharCases(std::vector<SweepCase> &table) {
  for (const char *fn : {"QEVDJgetChar", "QEVDJgetWChar", "QEVDJsetChar"}) {
    const std::string zero = std::strcmp(fn, "QEVDJsetChar") == 0 ? "" : "0";
    const std::string name = fn;
    table.push_back({name + ", null object", [fn](Kit &k) { return RunChar(k, fn, nullptr); }, "", zero});
    for (const char *cls : {"FieldBoxes$Empty", "FieldBoxes$WrongTypes", "FieldBoxes$IntBox", "USHORT"}) {
      table.push_back({name + ", " + cls + " (no char value)", [fn, cls](Kit &k) { return RunChar(k, fn, k.New(cls)); },
                       kNoSuchField, zero});
    }
    if (zero.empty()) continue;  // QEVDJsetChar makes no converter
    table.push_back({name + ", a converter that throws",
                     [fn](Kit &k) {
                       ConverterScope scope(k, Converter::kThrowsAtSecondCall);
                       jobject obj = k.Value("WCHAR", 'C', 0x41);
                       RunChar(k, fn, obj);  // the first call converts
                       return RunChar(k, fn, obj);
                     },
                     kIllegalState, "0"});
    table.push_back({name + ", a converter that cannot be made",
                     [fn](Kit &k) {
                       ConverterScope scope(k, Converter::kCannotBeMade);
                       return RunChar(k, fn, k.Value("WCHAR", 'C', 0x41));
                     },
                     kIllegalState, "0"});
  }
  // Forms from the converter that hold no whole character: no wide character, nothing pending.
  const std::vector<std::pair<const char *, std::vector<jbyte>>> forms = {
      {"no form (an empty array)", {}},
      {"a lone UTF-8 lead byte", {jbyte(0xC3)}},
      {"a three-byte UTF-8 form cut after two bytes", {jbyte(0xE4), jbyte(0xB8)}},
      {"a three-byte UTF-8 form, longer than a pair", {jbyte(0xE4), jbyte(0xB8), jbyte(0xAD)}},
      {"a stray continuation byte", {jbyte(0x80), 0x41}},
  };
  for (const auto &form : forms) {
    const std::vector<jbyte> bytes = form.second;
    table.push_back({std::string("QEVDJgetWChar, a converter that gives ") + form.first,
                     [bytes](Kit &k) {
                       ScopedLocale locale("C.UTF-8");
                       ConvertDoubleScope converter(k.env);
                       converter.PutWideForm(0x4E2D, bytes);
                       std::string seen = RunChar(k, "QEVDJgetWChar", k.Value("WCHAR", 'C', 0x4E2D));
                       return seen + (converter.LastWideForm() == bytes ? "" : ", the form was changed");
                     },
                     "", "0"});
  }
  table.push_back({"QEVDJgetWChar, a converter that gives null",
                   [](Kit &k) {
                     ConverterScope scope(k, Converter::kNullWideForms);
                     return RunChar(k, "QEVDJgetWChar", k.Value("WCHAR", 'C', 0x41));
                   },
                   "", "0"});
}

// ---- Registry ----

const void *Addr(std::uintptr_t a) { return reinterpret_cast<const void *>(a); }

void AddRegistryCases(std::vector<SweepCase> &table) {
  // Addresses no cell has: the registry never dereferences them.
  table.push_back({"QEVDJGetJavaObject, an address never entered",
                   [](Kit &k) {
                     jobject found = QEVDJGetJavaObject(Addr(0x1001));
                     k.Settle();
                     return ShowRef(k.env, found);
                   },
                   "", "null"});
  table.push_back({"QEVDJRemoveEntry, an address never entered, twice",
                   [](Kit &k) {
                     QEVDJRemoveEntry(Addr(0x1003));
                     QEVDJRemoveEntry(Addr(0x1003));
                     k.Settle();
                     return ShowRef(k.env, QEVDJGetJavaObject(Addr(0x1003)));
                   },
                   "", "null"});
  table.push_back({"QEVDJEnterObjectPair, an address already entered: the first pair stays",
                   [](Kit &k) {
                     jobject first = k.New("__NullConstructor_");
                     jobject second = k.New("__NullConstructor_");
                     QEVDJEnterObjectPair(first, Addr(0x1005));
                     QEVDJEnterObjectPair(second, Addr(0x1005));
                     k.Settle();
                     const bool kept = QEVDJGetJavaObject(Addr(0x1005)) == first;
                     QEVDJRemoveEntry(Addr(0x1005));
                     return std::string(kept ? "first kept" : "replaced");
                   },
                   "", "first kept"});
  table.push_back({"QEVDJEnterObjectPair, a null reference: the entry reads as none and is removable",
                   [](Kit &k) {
                     QEVDJEnterObjectPair(nullptr, Addr(0x1007));
                     k.Settle();
                     std::string seen = ShowRef(k.env, QEVDJGetJavaObject(Addr(0x1007)));
                     QEVDJRemoveEntry(Addr(0x1007));
                     jobject marker = k.New("__NullConstructor_");
                     QEVDJEnterObjectPair(marker, Addr(0x1007));
                     seen += QEVDJGetJavaObject(Addr(0x1007)) == marker ? ", re-entered" : ", refused";
                     QEVDJRemoveEntry(Addr(0x1007));
                     return seen;
                   },
                   "", "null, re-entered"});
  for (std::uintptr_t address : {std::uintptr_t{0}, UINTPTR_MAX}) {
    table.push_back({"QEVDJEnterObjectPair, QEVDJGetJavaObject, QEVDJRemoveEntry at address " + std::to_string(address),
                     [address](Kit &k) {
                       jobject marker = k.New("__NullConstructor_");
                       QEVDJEnterObjectPair(marker, Addr(address));
                       const bool found = QEVDJGetJavaObject(Addr(address)) == marker;
                       QEVDJRemoveEntry(Addr(address));
                       k.Settle();
                       return std::string(found ? "found" : "missing") + ", then " +
                              ShowRef(k.env, QEVDJGetJavaObject(Addr(address)));
                     },
                     "", "found, then null"});
  }
}

// ---- Proxies ----

std::string RunProxy(Kit &k, const char *class_name, const void *address = Addr(0x1230)) {
  jobject proxy = QEVDJGetorCreateJavaObject(k.env, class_name, address);
  k.Settle();
  return ShowRef(k.env, proxy) + (RegistryIsFree() ? "" : ", registry lock still held");
}

void AddProxyCases(std::vector<SweepCase> &table) {
  static const std::string long_name(70000, 'a');
  static const std::string descriptor = "L" + Pkg("PCHAR") + ";";
  static const std::string dotted = "com.zelmo.qev.nuv.j2cppaccess.PCHAR";
  const struct {
    const char *what;
    const char *class_name;
    const char *exception;
  } rows[] = {
      {"a null class name", nullptr, kNullPointer},
      {"a missing class", "com/zelmo/qev/nuv/j2cppaccess/NoSuchClassAtAll", kNoClassDef},
      {"an empty class name", "", kNoClassDef},
      {"a class name with dots", dotted.c_str(), kNoClassDef},
      {"a type descriptor (L...;) instead of a class name", descriptor.c_str(), kNoClassDef},
      {"a class name that is not modified UTF-8", "com/zelmo/\xFF\xFE/PCHAR", kNoClassDef},
      {"a class name cut inside a multibyte form", "com/zelmo/\xC3", kNoClassDef},
      {"a class name of 70000 bytes", long_name.c_str(), kNoClassDef},
      {"a class without the marker constructor", "com/zelmo/qev/nuv/j2cppaccess/TestProxies$NoMarkerConstructor",
       kNoSuchMethod},
      {"a value class (no marker constructor)", "com/zelmo/qev/nuv/j2cppaccess/UINT", kNoSuchMethod},
      {"an interface", "java/lang/Runnable", kNoSuchMethod},
      {"an array class", "[I", kNoSuchMethod},
      {"an abstract class", "com/zelmo/qev/nuv/j2cppaccess/CellWrapper", kInstantiation},
      {"a class whose constructor throws", "com/zelmo/qev/nuv/j2cppaccess/TestProxies$Throwing", kIllegalState},
      {"a class without handle", "com/zelmo/qev/nuv/j2cppaccess/TestProxies$NoHandle", kNoSuchField},
  };
  for (const auto &row : rows) {
    const char *class_name = row.class_name;
    table.push_back({std::string("QEVDJGetorCreateJavaObject, ") + row.what,
                     [class_name](Kit &k) { return RunProxy(k, class_name); }, row.exception, "null"});
  }
  table.push_back({"QEVDJGetorCreateJavaObject, a proxy at address 0 of a string class",
                   [](Kit &k) { return RunProxy(k, "com/zelmo/qev/nuv/j2cppaccess/PWCHAR", nullptr); }, "", "object"});
  table.push_back({"QEVDJgetNCObject, twice: two markers",
                   [](Kit &k) {
                     jobject a = QEVDJgetNCObject(k.env);
                     jobject b = QEVDJgetNCObject(k.env);
                     k.Settle();
                     return ShowRef(k.env, a) + (k.env->IsSameObject(a, b) ? ", the same" : ", distinct");
                   },
                   "", "object, distinct"});
}

// ---- Natives on receivers that Java code cannot make: classes without the wrapper's fields ----
// Not in the fast build, whose natives rely on their object's class (see
// QEV_SKIP_WHERE_NATIVES_RELY_ON_THEIR_OBJECT).

[[maybe_unused]] void AddReceiverCases(std::vector<SweepCase> &table) {
  struct Row {
    const char *what;
    const char *receiver;
    std::function<std::string(Kit &, jobject)> call;
    const char *exception;
    const char *result;
  };
  const Row rows[] = {
      {"isNULL", "FieldBoxes$Empty",
       [](Kit &k, jobject o) { return Show(static_cast<long long>(QEV_NATIVE(_1_1J2CPP_1, isNULL)(k.env, o))); },
       kNoSuchField, "1"},
      {"isNULL", "FieldBoxes$WrongTypes",
       [](Kit &k, jobject o) { return Show(static_cast<long long>(QEV_NATIVE(_1_1J2CPP_1, isNULL)(k.env, o))); },
       kNoSuchField, "1"},
      {"deletep", "FieldBoxes$Empty",
       [](Kit &k, jobject o) {
         QEV_NATIVE(_1_1J2CPP_1, deletep)(k.env, o);
         return std::string();
       },
       kNoSuchField, ""},
      {"deletep (handle 0, so delete_c_object is not read)", "HandleOnly",
       [](Kit &k, jobject o) {
         QEV_NATIVE(_1_1J2CPP_1, deletep)(k.env, o);
         return std::string();
       },
       "", ""},
      {"PINT.finalizer (reads delete_c_object)", "HandleOnly",
       [](Kit &k, jobject o) {
         QEV_NATIVE(PINT, finalizer)(k.env, o);
         return std::string();
       },
       kNoSuchField, ""},
      {"PINT.InitPINT_p", "FieldBoxes$Empty",
       [](Kit &k, jobject o) {
         QEV_NATIVE(PINT, InitPINT_1p)(k.env, o);
         return std::string();
       },
       kNoSuchField, ""},
      {"PINT.intValue", "FieldBoxes$Empty",
       [](Kit &k, jobject o) { return Show(static_cast<long long>(QEV_NATIVE(PINT, intValue)(k.env, o))); },
       kNoSuchField, "0"},
      {"PINT.setIntValue", "FieldBoxes$WrongTypes",
       [](Kit &k, jobject o) {
         QEV_NATIVE(PINT, setIntValue)(k.env, o, 5);
         return std::string();
       },
       kNoSuchField, ""},
      {"PCHAR.InitPCHAR_pLjava_lang_String", "FieldBoxes$Empty",
       [](Kit &k, jobject o) {
         QEV_NATIVE(PCHAR, InitPCHAR_1pLjava_1lang_1String)(k.env, o, k.env->NewStringUTF("abc"));
         return std::string();
       },
       kNoSuchField, ""},
      {"PCHAR.toString_p", "FieldBoxes$Empty",
       [](Kit &k, jobject o) { return ShowRef(k.env, QEV_NATIVE(PCHAR, toString_1p)(k.env, o)); }, kNoSuchField,
       "null"},
      {"PCHAR.setString_pS", "FieldBoxes$Empty",
       [](Kit &k, jobject o) {
         QEV_NATIVE(PCHAR, setString_1pS)(k.env, o, k.env->NewStringUTF("abc"));
         return std::string();
       },
       kNoSuchField, ""},
      {"PWCHAR.toBytes_p", "FieldBoxes$WrongTypes",
       [](Kit &k, jobject o) { return ShowRef(k.env, QEV_NATIVE(PWCHAR, toBytes_1p)(k.env, o)); }, kNoSuchField,
       "null"},
      {"RWCHAR.InitRWCHAR_pBa", "FieldBoxes$Empty",
       [](Kit &k, jobject o) {
         QEV_NATIVE(RWCHAR, InitRWCHAR_1pBa)(k.env, o, k.Bytes({0x41}));
         return std::string();
       },
       kNoSuchField, ""},
      {"RWCHAR.byteValue", "FieldBoxes$Empty",
       [](Kit &k, jobject o) { return ShowRef(k.env, QEV_NATIVE(RWCHAR, byteValue)(k.env, o)); }, kNoSuchField, "null"},
      {"RWCHAR.setWcharValue_pB", "FieldBoxes$WrongTypes",
       [](Kit &k, jobject o) {
         QEV_NATIVE(RWCHAR, setWcharValue_1pB)(k.env, o, k.Bytes({0x41}));
         return std::string();
       },
       kNoSuchField, ""},
  };
  for (const Row &row : rows) {
    auto call = row.call;
    const char *receiver = row.receiver;
    table.push_back({std::string("native ") + row.what + " on " + receiver,
                     [call, receiver](Kit &k) {
                       jobject obj = k.New(receiver);
                       const long long allocations = qev_test::QEVDJTestAllocationCount();
                       const long long frees = qev_test::QEVDJTestFreeCount();
                       std::string seen = call(k, obj);
                       k.Settle();
                       if (qev_test::QEVDJTestAllocationCount() != allocations) seen += ", a cell was allocated";
                       if (qev_test::QEVDJTestFreeCount() != frees) seen += ", a cell was freed";
                       return seen;
                     },
                     row.exception, row.result});
  }
}

std::vector<SweepCase> AllCases() {
  std::vector<SweepCase> table;
  AddArrayCases(table);
  AddFieldCases(table);
  AddCharCases(table);
  AddRegistryCases(table);
  AddProxyCases(table);
#if !QEV_TEST_FAST_BUILD
  AddReceiverCases(table);
#endif
  return table;
}

// After every case the library still works: a field round trip, a proxy, a free registry lock.
bool LibraryStillWorks(Kit &k) {
  jobject box = k.New("FieldBoxes$IntBox");
  QEVDJsetInt(k.env, box, 42);
  jobject proxy = QEVDJGetorCreateJavaObject(k.env, Pkg("PINT").c_str(), nullptr);
  const bool ok = QEVDJgetInt(k.env, box) == 42 && proxy != nullptr && !k.env->ExceptionCheck() && RegistryIsFree();
  k.env->DeleteLocalRef(box);
  if (proxy != nullptr) k.env->DeleteLocalRef(proxy);
  return ok;
}

class BadInputSweep : public JniTest, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(BadInputSweep, HasItsDocumentedOutcome) {
  const SweepCase &c = GetParam();
  ++g_swept;
  Kit k(env_, [this] { return TakeException(); });
  const std::string seen = c.run(k);
  if (!k.settled) k.Settle();
  EXPECT_EQ(k.exception, c.exception) << "the exception left pending";
  EXPECT_EQ(seen, c.result);
  EXPECT_EQ(TakeException(), "") << "nothing is left pending after the case";
  EXPECT_TRUE(LibraryStillWorks(k));
}

std::string TestName(const ::testing::TestParamInfo<SweepCase> &info) {
  std::string name = std::to_string(info.index) + "_";
  for (char ch : info.param.name) {
    if (name.size() > 90) break;
    name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, BadInputSweep, ::testing::ValuesIn(AllCases()), TestName);

// Prints how many inputs the run swept.
class SweepReport : public ::testing::Environment {
 public:
  void TearDown() override { std::printf("bad_input_sweep: swept %d bad inputs over the QEVDJ exports\n", g_swept); }
};
const auto *const g_report = ::testing::AddGlobalTestEnvironment(new SweepReport);

}  // namespace
