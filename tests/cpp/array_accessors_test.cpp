// The array accessors against real Java arrays of value objects: the twelve plain copies as typed tests
// over the row list, the four converting copies with the scripted converter, and the failure cases.
#include <climits>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "access/accessor_rows.h"
#include "convert_double.h"
#include "frame/field_lookup.h"
#include "frame/names.h"
#include "jvm_harness.h"

namespace {

using qev_test::ConvertDoubleScope;
using qev_test::JniTest;
using qev_test::Pkg;
using qev_test::ScopedLocale;

// Reads the field `name` of obj, as the accessors write it, by its own lookup: nothing cached.
template <typename J>
J ReadFieldNamed(JNIEnv *env, jobject obj, const char *name, const char *sig) {
  jclass cls = env->GetObjectClass(obj);
  jfieldID id = env->GetFieldID(cls, name, sig);
  env->DeleteLocalRef(cls);
  return id != nullptr ? qev::frame::FieldCalls<J>::Read(env, obj, id) : J{};
}

// One traits type per row of the accessors' own row list.
#define QEV_ROW_TRAITS(Name, CType, class_name, JType, signature, ctor_signature) \
  struct Name##Row {                                                              \
    using C = CType;                                                              \
    using J = JType;                                                              \
    static constexpr const char *kName = #Name;                                   \
    static constexpr const char *kClass = qev::frame::class_name;                 \
    static constexpr const char *kSig = qev::frame::signature;                    \
    static constexpr const char *kCtorSig = qev::frame::ctor_signature;           \
    static void Get(JNIEnv *env, jobjectArray array, jint n, C *buffer) {         \
      QEVDJget##Name##Array(env, array, n, buffer);                               \
    }                                                                             \
    static void Set(JNIEnv *env, jobjectArray array, jint n, const C *buffer) {   \
      QEVDJset##Name##Array(env, array, n, buffer);                               \
    }                                                                             \
  };
QEV_PLAIN_ARRAY_ROWS(QEV_ROW_TRAITS)
#undef QEV_ROW_TRAITS

// Value tables per row. to_java: C values and the Java value each must become (and read back as).
// from_java: Java values out of the C type's range and the C value each must become.
template <typename Row>
struct Cases;

template <>
struct Cases<UCharRow> {
  static std::vector<std::pair<unsigned char, jchar>> ToJava() {
    return {{0, 0}, {0x41, 0x41}, {0x80, 0x80}, {0xFF, 0x00FF}};
  }
  static std::vector<std::pair<jchar, unsigned char>> FromJava() {
    return {{0x0141, 0x41}, {0xFFFF, 0xFF}, {0x4E2D, 0x2D}};
  }
};
template <>
struct Cases<WCharRow> {
  static std::vector<std::pair<jchar, jchar>> ToJava() {
    return {{0, 0}, {0x00E9, 0x00E9}, {0xD800, 0xD800}, {0xFFFF, 0xFFFF}};
  }
  static std::vector<std::pair<jchar, jchar>> FromJava() { return {{0x4E2D, 0x4E2D}, {0xFFFF, 0xFFFF}}; }
};
template <>
struct Cases<SCharRow> {
  static std::vector<std::pair<signed char, jbyte>> ToJava() { return {{0, 0}, {-1, -1}, {-128, -128}, {127, 127}}; }
  static std::vector<std::pair<jbyte, signed char>> FromJava() { return {{-1, -1}, {-128, -128}}; }
};
template <>
struct Cases<UShortRow> {
  static std::vector<std::pair<unsigned short, jint>> ToJava() { return {{0, 0}, {0x8000, 0x8000}, {65535, 65535}}; }
  static std::vector<std::pair<jint, unsigned short>> FromJava() {
    return {{-1, 65535}, {0x12345, 0x2345}, {-65536, 0}};
  }
};
template <>
struct Cases<UIntRow> {
  static std::vector<std::pair<unsigned int, jlong>> ToJava() {
    return {{0u, 0}, {0x80000000u, jlong{0x80000000}}, {4294967295u, jlong{4294967295}}};
  }
  static std::vector<std::pair<jlong, unsigned int>> FromJava() {
    return {{-1, 4294967295u}, {jlong{4294967296}, 0u}, {jlong{0x123456789}, 0x23456789u}};
  }
};
// unsigned long is the platform's: 4 bytes on i386 (as UINT), 8 on x86_64 (the Java long's bits).
template <>
struct Cases<ULongRow> {
  static constexpr bool kWide = sizeof(unsigned long) == 8;
  static std::vector<std::pair<unsigned long, jlong>> ToJava() {
    return {{0ul, 0},
            {static_cast<unsigned long>(4294967295u), jlong{4294967295}},
            {std::numeric_limits<unsigned long>::max(), kWide ? jlong{-1} : jlong{4294967295}}};
  }
  static std::vector<std::pair<jlong, unsigned long>> FromJava() {
    return {{-1, std::numeric_limits<unsigned long>::max()},
            {jlong{4294967296}, kWide ? static_cast<unsigned long>(jlong{4294967296}) : 0ul},
            {std::numeric_limits<jlong>::min(),
             kWide ? static_cast<unsigned long>(std::numeric_limits<jlong>::min()) : 0ul}};
  }
};

template <typename Row>
class PlainArrayTest : public JniTest {
 protected:
  using C = typename Row::C;
  using J = typename Row::J;

  jobjectArray NewArray(jsize length) { return env_->NewObjectArray(length, FindClass(Row::kClass), nullptr); }
  jobject NewValue(J v) { return NewWith(Row::kClass, Row::kCtorSig, v); }
  J ValueAt(jobjectArray array, jsize i) {
    jobject element = env_->GetObjectArrayElement(array, i);
    EXPECT_NE(element, nullptr) << i;
    J v = ReadFieldNamed<J>(env_, element, qev::frame::kValueField, Row::kSig);
    env_->DeleteLocalRef(element);
    return v;
  }
  // An array of n value objects holding the given Java values.
  jobjectArray ArrayOf(const std::vector<J> &values) {
    jobjectArray array = NewArray(static_cast<jsize>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
      jobject v = NewValue(values[i]);
      env_->SetObjectArrayElement(array, static_cast<jsize>(i), v);
      env_->DeleteLocalRef(v);
    }
    return array;
  }
};

using PlainRows = ::testing::Types<UCharRow, WCharRow, SCharRow, UShortRow, UIntRow, ULongRow>;
struct RowNames {
  template <typename Row>
  static std::string GetName(int) {
    return Row::kName;
  }
};
TYPED_TEST_SUITE(PlainArrayTest, PlainRows, RowNames);

// C -> Java widens without sign (the signed char keeps its sign); Java -> C gives the same C values.
TYPED_TEST(PlainArrayTest, SetterWidensAndGetterReadsBack) {
  using C = typename TypeParam::C;
  const auto cases = Cases<TypeParam>::ToJava();
  std::vector<C> source;
  for (const auto &c : cases) source.push_back(c.first);
  jobjectArray array = this->NewArray(static_cast<jsize>(cases.size()));
  TypeParam::Set(this->env_, array, static_cast<jint>(source.size()), source.data());
  ASSERT_EQ(this->TakeException(), "");
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(this->ValueAt(array, static_cast<jsize>(i)), cases[i].second) << i;
  std::vector<C> back(cases.size(), C{});
  TypeParam::Get(this->env_, array, static_cast<jint>(back.size()), back.data());
  EXPECT_EQ(back, source);
}

// Java values out of the C type's range keep their low bits.
TYPED_TEST(PlainArrayTest, GetterKeepsTheLowBits) {
  using C = typename TypeParam::C;
  using J = typename TypeParam::J;
  const auto cases = Cases<TypeParam>::FromJava();
  std::vector<J> values;
  for (const auto &c : cases) values.push_back(c.first);
  jobjectArray array = this->ArrayOf(values);
  std::vector<C> buffer(cases.size(), C{});
  TypeParam::Get(this->env_, array, static_cast<jint>(buffer.size()), buffer.data());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(buffer[i], cases[i].second) << i;
}

// n counts elements on both sides: nothing beyond it is read or written, and n <= 0 copies nothing.
TYPED_TEST(PlainArrayTest, OnlyTheFirstNElementsAreTouched) {
  using C = typename TypeParam::C;
  using J = typename TypeParam::J;
  const std::vector<J> original = {J(1), J(2), J(3), J(4)};
  const std::vector<C> source = {C(11), C(12), C(13), C(14)};
  for (jint n : {2, 0, -1, std::numeric_limits<jint>::min()}) {
    SCOPED_TRACE(n);
    jobjectArray array = this->ArrayOf(original);
    std::vector<jobject> before;
    for (jsize i = 0; i < 4; ++i) before.push_back(this->env_->GetObjectArrayElement(array, i));
    TypeParam::Set(this->env_, array, n, source.data());
    for (jsize i = 0; i < 4; ++i) {
      jobject now = this->env_->GetObjectArrayElement(array, i);
      EXPECT_EQ(this->env_->IsSameObject(now, before[i]) == JNI_TRUE, i >= n) << i;
      this->env_->DeleteLocalRef(now);
      this->env_->DeleteLocalRef(before[i]);
    }
    std::vector<C> buffer(4, C(99));
    TypeParam::Get(this->env_, array, n, buffer.data());
    for (jint i = 0; i < 4; ++i) EXPECT_EQ(buffer[i], i < n ? C(11 + i) : C(99)) << i;
    EXPECT_EQ(this->TakeException(), "");
  }
}

// A null array copies nothing; an n beyond the array copies what is there and leaves the index error
// pending, with no JNI call after it.
TYPED_TEST(PlainArrayTest, NullArrayAndTooLargeN) {
  using C = typename TypeParam::C;
  using J = typename TypeParam::J;
  std::vector<C> buffer(3, C(7));
  TypeParam::Get(this->env_, nullptr, 3, buffer.data());
  TypeParam::Set(this->env_, nullptr, 3, buffer.data());
  EXPECT_EQ(this->TakeException(), "");
  EXPECT_EQ(buffer, std::vector<C>(3, C(7)));

  jobjectArray array = this->ArrayOf({J(1), J(2)});
  TypeParam::Get(this->env_, array, 3, buffer.data());
  EXPECT_EQ(this->TakeException(), "java.lang.ArrayIndexOutOfBoundsException");
  EXPECT_EQ(buffer, (std::vector<C>{C(1), C(2), C(7)}));
  const std::vector<C> source = {C(5), C(6), C(8)};
  TypeParam::Set(this->env_, array, 3, source.data());
  EXPECT_EQ(this->TakeException(), "java.lang.ArrayIndexOutOfBoundsException");
  EXPECT_EQ(this->ValueAt(array, 1), J(6));
}

class ArrayAccessorsTest : public JniTest {
 protected:
  jobjectArray ArrayOfClass(const char *element_class, jsize length) {
    return env_->NewObjectArray(length, FindClass(element_class), nullptr);
  }
  void Put(jobjectArray array, jsize i, jobject element) {
    env_->SetObjectArrayElement(array, i, element);
    ASSERT_FALSE(env_->ExceptionCheck());
    env_->DeleteLocalRef(element);
  }
  jobject Wchar(jchar c) { return NewWith(Pkg("WCHAR").c_str(), "(C)V", c); }
  jobjectArray WcharArray(const std::u16string &chars) {
    jobjectArray array = ArrayOfClass(Pkg("WCHAR").c_str(), static_cast<jsize>(chars.size()));
    for (std::size_t i = 0; i < chars.size(); ++i) Put(array, static_cast<jsize>(i), Wchar(chars[i]));
    return array;
  }
  jchar CharAt(jobjectArray array, jsize i) {
    jobject element = env_->GetObjectArrayElement(array, i);
    jchar v = ReadFieldNamed<jchar>(env_, element, "value", "C");
    env_->DeleteLocalRef(element);
    return v;
  }
};

// Each element's own class is asked for `value`: a subclass that hides the field is read through its
// own field.
TEST_F(ArrayAccessorsTest, GetterReadsEachElementsOwnField) {
  jobjectArray array = ArrayOfClass(Pkg("USHORT").c_str(), 3);
  Put(array, 0, NewWith(Pkg("USHORT").c_str(), "(I)V", 1));
  Put(array, 1, NewWith(Pkg("ValueSubclasses$PlainUshort").c_str(), "(I)V", 2));
  Put(array, 2, NewWith(Pkg("ValueSubclasses$ShadowingUshort").c_str(), "(I)V", 3));
  unsigned short buffer[3] = {};
  QEVDJgetUShortArray(env_, array, 3, buffer);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[1], 2);
  EXPECT_EQ(buffer[2], 3) << "the hiding field, not USHORT's -1";
}

TEST_F(ArrayAccessorsTest, NullElementReadsAsZero) {
  jobjectArray array = ArrayOfClass(Pkg("UINT").c_str(), 2);
  Put(array, 1, NewWith(Pkg("UINT").c_str(), "(J)V", jlong{5}));
  unsigned int buffer[2] = {9, 9};
  QEVDJgetUIntArray(env_, array, 2, buffer);
  EXPECT_EQ(buffer[0], 0u);
  EXPECT_EQ(buffer[1], 5u);
  EXPECT_EQ(TakeException(), "");
}

// An element without the field stops the copy with NoSuchFieldError pending; no Get call is made with
// the missing field.
TEST_F(ArrayAccessorsTest, MissingFieldStopsTheCopy) {
  jobjectArray array = ArrayOfClass("java/lang/Object", 3);
  Put(array, 0, Wchar(0x41));
  Put(array, 1, New(Pkg("ValueSubclasses$NoCharValue").c_str()));
  Put(array, 2, Wchar(0x42));
  jchar buffer[3] = {7, 7, 7};
  QEVDJgetWCharArray(env_, array, 3, buffer);
  EXPECT_EQ(TakeException(), "java.lang.NoSuchFieldError");
  EXPECT_EQ(buffer[0], 0x41);
  EXPECT_EQ(buffer[1], 7);
  EXPECT_EQ(buffer[2], 7);
}

// A setter into an array that cannot hold the value class stops at the first element.
TEST_F(ArrayAccessorsTest, SetterIntoAnIncompatibleArrayStops) {
  jobjectArray array = ArrayOfClass("java/lang/String", 2);
  const signed char source[2] = {1, 2};
  QEVDJsetSCharArray(env_, array, 2, source);
  EXPECT_EQ(TakeException(), "java.lang.ArrayStoreException");
  EXPECT_EQ(env_->GetObjectArrayElement(array, 0), nullptr);
}

// Each element's local references are deleted as soon as it is done: however large n is, a call
// holds a handful at once and leaves none behind, so it fits the caller's frame.
TEST_F(ArrayAccessorsTest, LargeArraysRoundTripInOneFrame) {
  constexpr jint kCount = 100000;
  std::vector<unsigned short> source(kCount);
  for (jint i = 0; i < kCount; ++i) source[i] = static_cast<unsigned short>(i * 7);
  jobjectArray array = ArrayOfClass(Pkg("USHORT").c_str(), kCount);
  std::vector<unsigned short> back(kCount);
  {
    qev_test::JniTable refs(env_);
    QEVDJsetUShortArray(env_, array, kCount, source.data());
    QEVDJgetUShortArray(env_, array, kCount, back.data());
    EXPECT_EQ(refs.counts().local_refs(), 0);
    EXPECT_GT(refs.counts().local_refs_peak, 0) << "the table sees the library's calls";
    EXPECT_LE(refs.counts().local_refs_peak, 4);
  }
  EXPECT_EQ(back, source);

  ScopedLocale locale("C.UTF-8");
  ASSERT_TRUE(locale.ok());
  ConvertDoubleScope converter(env_, "UTF-8");
  std::vector<jchar> wide(kCount);
  for (jint i = 0; i < kCount; ++i) wide[i] = static_cast<jchar>(0x20 + i % 0x700);  // forms of 1 or 2 bytes
  jobjectArray wchars = ArrayOfClass(Pkg("WCHAR").c_str(), kCount);
  std::vector<jchar> wide_back(kCount);
  // A first short call loads the converter's classes, so that the counted calls are the copies'.
  QEVDJsetWCharArray1_1(env_, wchars, 16, wide.data());
  QEVDJgetWCharArray1_1(env_, wchars, 16, wide_back.data());
  {
    qev_test::JniTable refs(env_);
    QEVDJsetWCharArray1_1(env_, wchars, kCount, wide.data());
    QEVDJgetWCharArray1_1(env_, wchars, kCount, wide_back.data());
    EXPECT_EQ(refs.counts().local_refs(), 0);
    EXPECT_GT(refs.counts().local_refs_peak, 0);
    EXPECT_LE(refs.counts().local_refs_peak, 6);
  }
  EXPECT_EQ(wide_back, wide);
  EXPECT_EQ(converter.constructions(), 4);
}

// ---- Converting copies with the scripted converter. ----

TEST_F(ArrayAccessorsTest, NarrowEncodingHandsWholeCharactersToTheConverter) {
  ConvertDoubleScope converter(env_);
  jobjectArray array = WcharArray(u"A\u00E9\u4E2D");
  unsigned char buffer[3] = {};
  QEVDJgetUCharArray1_1(env_, array, 3, buffer);
  EXPECT_EQ(converter.characters(), u"A\u00E9\u4E2D");
  EXPECT_EQ(buffer[0], 0x41);
  EXPECT_EQ(buffer[1], 0xE9);
  EXPECT_EQ(buffer[2], 0x4E ^ 0x2D);
  EXPECT_EQ(converter.constructions(), 1) << "one converter for the whole call";
}

TEST_F(ArrayAccessorsTest, NarrowDecodingSendsEachByteAlone) {
  ConvertDoubleScope converter(env_);
  jobjectArray array = ArrayOfClass(Pkg("UCHAR").c_str(), 3);
  const unsigned char source[3] = {0x41, 0x80, 0xFF};
  QEVDJsetUCharArray1_1(env_, array, 3, source);
  const auto received = converter.received();
  ASSERT_EQ(received.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(received[i], std::vector<jbyte>{static_cast<jbyte>(source[i])}) << i;
    EXPECT_EQ(CharAt(array, i), 0x100 | source[i]) << i;
  }
}

// Each element's decoding starts from 0: a form that does not decode gives 0, never the previous
// element's character (and never an unset value for the first element).
TEST_F(ArrayAccessorsTest, FailedWideDecodingStoresZero) {
  ScopedLocale locale("C.UTF-8");
  ASSERT_TRUE(locale.ok());
  ConvertDoubleScope converter(env_);
  converter.PutWideForm(u'x', {jbyte(0xC3)});               // lone lead byte
  converter.PutWideForm(u'y', {jbyte(0xC3), jbyte(0xA9)});  // U+00E9
  converter.PutWideForm(u'z', {});
  jobjectArray array = WcharArray(u"xyxAzy");
  std::vector<jchar> buffer(6, 0x5555);
  QEVDJgetWCharArray1_1(env_, array, 6, buffer.data());
  EXPECT_EQ(buffer, (std::vector<jchar>{0, 0xE9, 0, 0x41, 0, 0xE9}));
}

TEST_F(ArrayAccessorsTest, WideDecodingSendsAPairForEveryCharacter) {
  ScopedLocale locale("C.UTF-8");
  ASSERT_TRUE(locale.ok());
  ConvertDoubleScope converter(env_);
  const jchar source[4] = {0x41, 0xE9, 0xD800, 0};
  jobjectArray array = ArrayOfClass(Pkg("WCHAR").c_str(), 4);
  QEVDJsetWCharArray1_1(env_, array, 4, source);
  const std::vector<std::vector<jbyte>> expected = {{0x41, 0}, {jbyte(0xC3), jbyte(0xA9)}, {0, 0}, {0, 0}};
  EXPECT_EQ(converter.received(), expected);
  EXPECT_EQ(CharAt(array, 0), 0x4100);
  EXPECT_EQ(CharAt(array, 1), 0xC3A9);
  EXPECT_EQ(CharAt(array, 2), 0);
}

// The four converting copies as one table: what each does to a 5-element call.
struct ConvertingCase {
  const char *name;
  const char *element_class;
  // Runs the copy over `array`; true when it is a getter (it writes the buffer).
  std::function<bool(JNIEnv *, jobjectArray, jint, std::vector<int> &)> run;
};
void PrintTo(const ConvertingCase &c, std::ostream *os) { *os << c.name; }

const ConvertingCase kConverting[] = {
    {"GetUChar", "WCHAR",
     [](JNIEnv *env, jobjectArray a, jint n, std::vector<int> &out) {
       std::vector<unsigned char> b(out.begin(), out.end());
       QEVDJgetUCharArray1_1(env, a, n, b.data());
       out.assign(b.begin(), b.end());
       return true;
     }},
    {"SetUChar", "UCHAR",
     [](JNIEnv *env, jobjectArray a, jint n, std::vector<int> &) {
       const unsigned char b[5] = {1, 2, 3, 4, 5};
       QEVDJsetUCharArray1_1(env, a, n, b);
       return false;
     }},
    {"GetWChar", "WCHAR",
     [](JNIEnv *env, jobjectArray a, jint n, std::vector<int> &out) {
       std::vector<jchar> b(out.begin(), out.end());
       QEVDJgetWCharArray1_1(env, a, n, b.data());
       out.assign(b.begin(), b.end());
       return true;
     }},
    {"SetWChar", "WCHAR",
     [](JNIEnv *env, jobjectArray a, jint n, std::vector<int> &) {
       const jchar b[5] = {0x31, 0x32, 0x33, 0x34, 0x35};
       QEVDJsetWCharArray1_1(env, a, n, b);
       return false;
     }},
};

class ConvertingArrayTest : public ArrayAccessorsTest, public ::testing::WithParamInterface<ConvertingCase> {
 protected:
  jobjectArray FiveElements() {
    jobjectArray array = ArrayOfClass(Pkg(GetParam().element_class).c_str(), 5);
    for (jsize i = 0; i < 5; ++i) {
      Put(array, i, NewWith(Pkg(GetParam().element_class).c_str(), "(C)V", jchar(0x61 + i)));
    }
    return array;
  }
};

// A converter exception stops the loop at its element and stays pending: earlier elements are
// copied, later ones are left as they were, and no JNI call follows.
TEST_P(ConvertingArrayTest, ConverterExceptionStopsTheCopy) {
  ConvertDoubleScope converter(env_);
  converter.ThrowAtCall(3);
  jobjectArray array = FiveElements();
  std::vector<jobject> before;
  for (jsize i = 0; i < 5; ++i) before.push_back(env_->GetObjectArrayElement(array, i));
  std::vector<int> buffer(5, 0x77);
  const bool getter = GetParam().run(env_, array, 5, buffer);
  EXPECT_EQ(TakeException(), "java.lang.IllegalStateException");
  EXPECT_EQ(converter.calls(), 3);
  for (jsize i = 0; i < 5; ++i) {
    if (getter) {
      EXPECT_EQ(buffer[i] != 0x77, i < 2) << i;
    } else {
      jobject now = env_->GetObjectArrayElement(array, i);
      EXPECT_EQ(env_->IsSameObject(now, before[i]) == JNI_TRUE, i >= 2) << i;
    }
  }
}

// The converter is made once per call, before the loop, even when there is nothing to copy.
TEST_P(ConvertingArrayTest, OneConverterPerCallEvenForNoElements) {
  ConvertDoubleScope converter(env_);
  jobjectArray array = FiveElements();
  std::vector<int> buffer(5, 0x77);
  GetParam().run(env_, array, 0, buffer);
  GetParam().run(env_, array, -5, buffer);
  EXPECT_EQ(converter.constructions(), 2);
  EXPECT_EQ(converter.calls(), 0);
  EXPECT_EQ(buffer, std::vector<int>(5, 0x77));
  GetParam().run(env_, nullptr, 5, buffer);
  EXPECT_EQ(TakeException(), "");
  EXPECT_EQ(converter.calls(), 0);
}

INSTANTIATE_TEST_SUITE_P(Variants, ConvertingArrayTest, ::testing::ValuesIn(kConverting),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
