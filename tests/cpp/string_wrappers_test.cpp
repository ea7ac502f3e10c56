// The string wrappers PCHAR, PUCHAR, PSCHAR and PWCHAR seen from C++: buffers read and written
// through the address as generated code does, proxies over C++ strings, and every native's JNI
// acquisitions balanced on every path.
#include <climits>
#include <clocale>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "convert_double.h"
#include "frame/handle.h"
#include "frame/names.h"
#include "java_natives.h"
#include "jvm_harness.h"
#include "wrappers/family_rows.h"

namespace {

using qev_test::JniTest;
using qev_test::Pkg;

// The exports of one string class, so that one test body serves every class.
struct Natives {
  void (*init_size)(JNIEnv *, jobject, jint);
  void (*init_string)(JNIEnv *, jobject, jstring);
  void (*init_bytes)(JNIEnv *, jobject, jbyteArray);
  jstring (*to_string)(JNIEnv *, jobject);
  jbyteArray (*to_bytes)(JNIEnv *, jobject);
  void (*set_string)(JNIEnv *, jobject, jstring);
  void (*set_bytes)(JNIEnv *, jobject, jbyteArray);
  void (*finalizer)(JNIEnv *, jobject);
};

#define STRING_NATIVES(Class)                                                                                    \
  Natives {                                                                                                      \
    &QEV_NATIVE(Class, Init##Class##_1pI), &QEV_NATIVE(Class, Init##Class##_1pLjava_1lang_1String),              \
        &QEV_NATIVE(Class, Init##Class##_1pBa), &QEV_NATIVE(Class, toString_1p), &QEV_NATIVE(Class, toBytes_1p), \
        &QEV_NATIVE(Class, setString_1pS), &QEV_NATIVE(Class, setByte_1pBa), &QEV_NATIVE(Class, finalizer)       \
  }

// One type per byte-string row: the class, the element type C++ code reads, and its natives.
#define BYTE_ROW_TYPE(Class, C)                                \
  struct Class##Row {                                          \
    using Cell = C;                                            \
    static constexpr const char *kClass = #Class;              \
    static Natives natives() { return STRING_NATIVES(Class); } \
  };
QEV_BYTE_STRING_ROWS(BYTE_ROW_TYPE)
#undef BYTE_ROW_TYPE

template <typename Ignored, typename... Rows>
using RowTypes = ::testing::Types<Rows...>;
#define BYTE_ROW_NAME(Class, C) , Class##Row
using ByteRows = RowTypes<void QEV_BYTE_STRING_ROWS(BYTE_ROW_NAME)>;
#undef BYTE_ROW_NAME

// Fixture helpers shared by the byte and the wide tests.
class StringWrapperTest : public JniTest {
 public:
  // An owning wrapper of the class, made without its Java constructor so that the test runs the
  // creation native itself.
  jobject NewWrapper(const char *cls) {
    jobject w = env_->AllocObject(FindClass(Pkg(cls).c_str()));
    env_->SetBooleanField(w, Field(w, "delete_c_object", "Z"), JNI_TRUE);
    return w;
  }
  jstring Str(const char *modified_utf8) { return env_->NewStringUTF(modified_utf8); }
  jstring Str16(const std::u16string &units) {
    return env_->NewString(reinterpret_cast<const jchar *>(units.data()), static_cast<jsize>(units.size()));
  }
  jbyteArray Bytes(const std::string &bytes) {
    jbyteArray a = env_->NewByteArray(static_cast<jsize>(bytes.size()));
    env_->SetByteArrayRegion(a, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<const jbyte *>(bytes.data()));
    return a;
  }
  std::u16string Units(jstring s) {
    EXPECT_NE(s, nullptr);
    if (s == nullptr) return u"<null>";
    std::u16string out(static_cast<std::size_t>(env_->GetStringLength(s)), u'\0');
    env_->GetStringRegion(s, 0, static_cast<jsize>(out.size()), reinterpret_cast<jchar *>(out.data()));
    return out;
  }
  std::string Contents(jbyteArray a) {
    EXPECT_NE(a, nullptr);
    if (a == nullptr) return "<null>";
    std::string out(static_cast<std::size_t>(env_->GetArrayLength(a)), '\0');
    env_->GetByteArrayRegion(a, 0, static_cast<jsize>(out.size()), reinterpret_cast<jbyte *>(out.data()));
    return out;
  }
  template <typename T>
  T *Buffer(jobject w) {
    return qev::frame::HandleToPtr<T>(QEVDJgetHandle(env_, w));
  }
  jint StringSize(jobject obj) { return env_->GetIntField(obj, Field(obj, "stringSize", "I")); }

  // capacity(), as generated code reaches a buffer's size through the Java side (the header says so):
  // the size of each buffer the library allocated, in the class's units with the terminator, whatever
  // is written into it and whether or not C++ code removed its entry; 0 for a proxy over C++ storage.
  void CheckCapacity(const char *cls, const void *cxx_storage) {
    const std::string name = Pkg(cls);
    auto capacity = [this](jobject w) {
      const jlong value = env_->CallLongMethod(w, env_->GetMethodID(env_->GetObjectClass(w), "capacity", "()J"));
      EXPECT_EQ(TakeException(), "");
      return value;
    };
    jobject sized = NewWith(name.c_str(), "(I)V", static_cast<jint>(5));
    EXPECT_EQ(capacity(sized), 6);
    std::memcpy(Buffer<char>(sized), "abcd", 4);  // what C++ code writes leaves the size as it was
    EXPECT_EQ(capacity(sized), 6);
    jobject from_string = NewWith(name.c_str(), "(Ljava/lang/String;)V", Str("abc"));
    EXPECT_EQ(capacity(from_string), 4);
    jobject from_bytes = NewWith(name.c_str(), "([B)V", Bytes(std::string("a\0b\0", 4)));
    EXPECT_EQ(capacity(from_bytes), 5);

    jobject proxy = QEVDJGetorCreateJavaObject(env_, name.c_str(), cxx_storage);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(capacity(proxy), 0);

    // C++ code takes the entry out (and deletes its reference, as whoever removes an entry does): the
    // wrapper keeps its buffer, and its size.
    const void *address = Buffer<const void>(from_string);
    jobject entered = QEVDJGetJavaObject(address);
    ASSERT_NE(entered, nullptr);
    QEVDJRemoveEntry(address);
    env_->DeleteGlobalRef(entered);
    EXPECT_EQ(capacity(from_string), 4);
    Release(sized);
    Release(from_string);
    Release(from_bytes);
  }

  // close(), as Java code releases a wrapper.
  void Release(jobject w) {
    env_->CallVoidMethod(w, env_->GetMethodID(env_->GetObjectClass(w), "close", "()V"));
    EXPECT_EQ(TakeException(), "");
  }
};

template <typename Row>
class ByteStringTest : public StringWrapperTest {
 protected:
  using Cell = typename Row::Cell;
  const Natives n_ = Row::natives();
  static Cell C(unsigned value) { return static_cast<Cell>(value); }
};
TYPED_TEST_SUITE(ByteStringTest, ByteRows);

TYPED_TEST(ByteStringTest, CapacityIsKnownForTheLibrarysBuffersOnly) {
  char cxx[16] = "a C++ string";
  this->CheckCapacity(TypeParam::kClass, cxx);
}

// The buffer, as generated code sees it through the address, holds what each creation native and
// each writer promise, and what C++ code writes is what Java reads.
TYPED_TEST(ByteStringTest, BufferThroughTheAddress) {
  using Cell = typename TestFixture::Cell;
  const Natives &n = this->n_;
  JNIEnv *env = this->env_;

  jobject from_string = this->NewWrapper(TypeParam::kClass);
  n.init_string(env, from_string, this->Str("\xC3\xA9"));  // U+00E9
  const Cell *s = this->template Buffer<const Cell>(from_string);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::vector<Cell>(s, s + 3), (std::vector<Cell>{this->C(0xC3), this->C(0xA9), 0}));

  jobject from_bytes = this->NewWrapper(TypeParam::kClass);
  n.init_bytes(env, from_bytes, this->Bytes(std::string("A\0B", 3)));
  Cell *b = this->template Buffer<Cell>(from_bytes);
  EXPECT_EQ(std::vector<Cell>(b, b + 4), (std::vector<Cell>{this->C('A'), 0, 0, 0}));

  // C++ code fills the buffer; Java sees its bytes.
  std::memcpy(b, "xyz", 4);
  EXPECT_EQ(this->Units(n.to_string(env, from_bytes)), u"xyz");
  EXPECT_EQ(this->Contents(n.to_bytes(env, from_bytes)), "xyz");

  jobject sized = this->NewWrapper(TypeParam::kClass);
  n.init_size(env, sized, 6);
  n.set_string(env, sized, this->Str("abcdef"));
  n.set_bytes(env, sized, this->Bytes("xy"));
  const Cell *z = this->template Buffer<const Cell>(sized);
  EXPECT_EQ(std::vector<Cell>(z, z + 7),
            (std::vector<Cell>{this->C('x'), this->C('y'), 0, this->C('d'), this->C('e'), this->C('f'), 0}));
  EXPECT_EQ(this->TakeException(), "");

  for (jobject w : {from_string, from_bytes, sized}) this->Release(w);
}

// A proxy over a C++ string gets its length, reads it, and writes into it without a capacity check:
// the library did not allocate it and knows nothing of its size.
TYPED_TEST(ByteStringTest, ProxyOverACxxString) {
  using Cell = typename TestFixture::Cell;
  const Natives &n = this->n_;
  Cell text[16] = {this->C('a'), this->C('b'), this->C('c'), 0};
  jobject proxy = QEVDJGetorCreateJavaObject(this->env_, Pkg(TypeParam::kClass).c_str(), text);
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(this->StringSize(proxy), 3);
  EXPECT_EQ(this->Units(n.to_string(this->env_, proxy)), u"abc");
  n.set_string(this->env_, proxy, this->Str("hello world"));
  EXPECT_EQ(this->TakeException(), "");
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(text)), "hello world");
  n.finalizer(this->env_, proxy);  // not owned: nothing is freed
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(text)), "hello world");
}

// An object without a handle field: every native stops at the NoSuchFieldError, makes no further
// JNI call (-Xcheck:jni would report one) and yields null.
TYPED_TEST(ByteStringTest, MissingHandleFieldStopsEveryNative) {
  QEV_SKIP_WHERE_NATIVES_RELY_ON_THEIR_OBJECT();
  const Natives &n = this->n_;
  JNIEnv *env = this->env_;
  jobject empty = this->New(Pkg("FieldBoxes$Empty").c_str());
  EXPECT_EQ(n.to_string(env, empty), nullptr);
  EXPECT_EQ(this->TakeException(), "java.lang.NoSuchFieldError");
  EXPECT_EQ(n.to_bytes(env, empty), nullptr);
  EXPECT_EQ(this->TakeException(), "java.lang.NoSuchFieldError");
  n.set_string(env, empty, this->Str("x"));
  EXPECT_EQ(this->TakeException(), "java.lang.NoSuchFieldError");
  const long long allocations = qev_test::QEVDJTestAllocationCount();
  n.init_size(env, empty, 4);
  EXPECT_EQ(this->TakeException(), "java.lang.NoSuchFieldError");
  EXPECT_EQ(qev_test::QEVDJTestAllocationCount(), allocations);
}

// PWCHAR in a UTF-8 locale, set for the test and restored afterwards.
class WideStringTest : public StringWrapperTest {
 protected:
  void SetUp() override {
    StringWrapperTest::SetUp();
    saved_locale_ = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  }
  void TearDown() override {
    std::setlocale(LC_ALL, saved_locale_.c_str());
    StringWrapperTest::TearDown();
  }
  const Natives n_ = STRING_NATIVES(PWCHAR);
  std::string saved_locale_;
};

TEST_F(WideStringTest, UnitsThroughTheAddress) {
  // A supplementary character arrives as four bytes and sits in the buffer as a surrogate pair.
  jobject emoji = NewWrapper("PWCHAR");
  n_.init_bytes(env_, emoji, Bytes("\xF0\x9F\x98\x80"));
  const char16_t *units = Buffer<const char16_t>(emoji);
  EXPECT_EQ(std::u16string(units, 5), std::u16string(u"\xD83D\xDE00\0\0\0", 5));
  EXPECT_EQ(Units(n_.to_string(env_, emoji)), u"\U0001F600");
  EXPECT_EQ(Contents(n_.to_bytes(env_, emoji)), "\xF0\x9F\x98\x80");

  // A string of L modified UTF-8 bytes gets L + 1 units, whatever it decodes to.
  jobject cjk = NewWrapper("PWCHAR");
  n_.init_string(env_, cjk, Str16(u"\u4E2D"));
  const jchar *j = Buffer<const jchar>(cjk);
  EXPECT_EQ(std::vector<jchar>(j, j + 4), (std::vector<jchar>{0x4E2D, 0, 0, 0}));
  // Three bytes for one unit: the temporary is sized by the locale's longest form.
  EXPECT_EQ(Contents(n_.to_bytes(env_, cjk)), "\xE4\xB8\xAD");

  // C++ code writes units the locale cannot encode: toString passes them on unchanged, toBytes
  // refuses the lone surrogate rather than give the bytes before it.
  char16_t *w = Buffer<char16_t>(cjk);
  w[0] = u'a';
  w[1] = 0xD800;
  w[2] = u'b';
  EXPECT_EQ(Units(n_.to_string(env_, cjk)), std::u16string(u"a\xD800"
                                                           u"b"));
  EXPECT_EQ(n_.to_bytes(env_, cjk), nullptr);
  EXPECT_EQ(TakeExceptionText(),
            "java.lang.IllegalStateException: cannot convert U+D800 at index 1 of the C wide string in the locale's "
            "codeset UTF-8");
  Release(emoji);
  Release(cjk);
}

TEST_F(WideStringTest, CapacityIsKnownForTheLibrarysBuffersOnly) {
  char16_t cxx[16] = u"a C++ string";
  CheckCapacity("PWCHAR", cxx);
}

// A text that the locale cannot convert whole is refused with the exception that names where it
// stops: a creation makes no global reference and keeps no cell, a write leaves the buffer as it was
// (through the scratch storage on the stack, and on the heap for a long text), and every string and
// array taken is given back.
TEST_F(WideStringTest, RefusedTextLeavesNothingBehind) {
  const std::u16string long_initial(300, u'z');
  jobject live = NewWrapper("PWCHAR");
  n_.init_string(env_, live, Str16(long_initial));
  const jchar *buffer = Buffer<const jchar>(live);
  const std::u16string before(reinterpret_cast<const char16_t *>(buffer), 301);

  qev_test::ScopedLocale locale("C");
  ASSERT_TRUE(locale.ok());
  const std::string refused_string =
      "java.lang.IllegalArgumentException: cannot convert '\xC3\xBC' (U+00FC) at index 2 of the string in the "
      "locale's codeset ANSI_X3.4-1968";
  const std::string refused_bytes =
      "java.lang.IllegalArgumentException: cannot convert the bytes from index 1 of the array (E9 42) in the "
      "locale's codeset ANSI_X3.4-1968";
  struct Case {
    const char *name;
    std::function<void()> call;
    std::string exception;
  };
  jobject fresh = NewWrapper("PWCHAR");
  const std::vector<Case> cases = {
      {"create from a string", [&] { n_.init_string(env_, fresh, Str16(u"Gr\u00FC\u00DFe")); }, refused_string},
      {"create from bytes",
       [&] {
         n_.init_bytes(env_, fresh,
                       Bytes("A\xE9"
                             "B"));
       },
       refused_bytes},
      {"set a string", [&] { n_.set_string(env_, live, Str16(u"Gr\u00FC\u00DFe")); }, refused_string},
      {"set bytes",
       [&] {
         n_.set_bytes(env_, live,
                      Bytes("A\xE9"
                            "B"));
       },
       refused_bytes},
      {"set a long string", [&] { n_.set_string(env_, live, Str16(std::u16string(280, u'a') + u"\u00E9")); },
       "java.lang.IllegalArgumentException: cannot convert '\xC3\xA9' (U+00E9) at index 280 of the string in the "
       "locale's codeset ANSI_X3.4-1968"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const long long kept = QEVDJTestAllocationCount() - QEVDJTestFreeCount();
    qev_test::JniCounts counts;
    {
      qev_test::JniTable counting(env_);
      c.call();
      counts = counting.counts();
    }
    EXPECT_EQ(TakeExceptionText(), c.exception);
    EXPECT_EQ(QEVDJTestAllocationCount() - QEVDJTestFreeCount(), kept) << "no cell kept";
    EXPECT_EQ(counts.global_refs_made, 0);
    EXPECT_EQ(counts.utf_chars(), 0);
    EXPECT_EQ(counts.byte_elements(), 0);
    EXPECT_EQ(QEVDJgetHandle(env_, fresh), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(buffer), 301), before) << "buffer unchanged";
  }

  // The same long write that the locale converts goes through the same scratch storage.
  n_.set_string(env_, live, Str16(std::u16string(280, u'a') + u"b"));
  EXPECT_EQ(TakeException(), "");
  EXPECT_EQ(Units(n_.to_string(env_, live)), std::u16string(280, u'a') + u"b");
  EXPECT_EQ(buffer[282], u'z');
  Release(live);
}

TEST_F(WideStringTest, ProxyOverACxxWideString) {
  char16_t text[8] = u"xy";
  jobject proxy = QEVDJGetorCreateJavaObject(env_, Pkg("PWCHAR").c_str(), text);
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(StringSize(proxy), 2);
  EXPECT_EQ(Units(n_.to_string(env_, proxy)), u"xy");
  n_.set_bytes(env_, proxy, Bytes("hello"));  // six units in a C++ array of eight: not checked
  EXPECT_EQ(TakeException(), "");
  EXPECT_EQ(std::u16string(text), u"hello");
}

// A size whose byte count does not fit the address space is refused before anything is allocated;
// only a 32-bit size_t can be overflowed by a Java int here.
TEST_F(WideStringTest, SizeBeyondTheAddressSpaceIsOutOfMemory) {
  if (sizeof(std::size_t) > 4) GTEST_SKIP() << "2 * (INT_MAX + 1) bytes is a valid request for a 64-bit size_t";
  const long long allocations = qev_test::QEVDJTestAllocationCount();
  jobject w = NewWrapper("PWCHAR");
  n_.init_size(env_, w, INT_MAX);
  EXPECT_EQ(TakeException(), "java.lang.OutOfMemoryError");
  EXPECT_EQ(QEVDJgetHandle(env_, w), 0);
  EXPECT_EQ(qev_test::QEVDJTestAllocationCount(), allocations);
}

// ---- Every acquisition released, on every path ----

struct BalanceCase {
  const char *name;
  const char *cls;
  int size;  // of the wrapper's buffer; -1 for a proxy without one
  std::function<void(JNIEnv *, jobject, StringWrapperTest &)> call;
  const char *exception;  // expected, "" for none
  int acquisitions;       // strings and arrays whose contents the call takes
};

class BalancedTest : public StringWrapperTest, public ::testing::WithParamInterface<BalanceCase> {};

TEST_P(BalancedTest, ReleasesWhatItAcquires) {
  const BalanceCase &c = GetParam();
  jobject w = nullptr;
  if (c.size < 0) {
    w = QEVDJGetorCreateJavaObject(env_, Pkg(c.cls).c_str(), nullptr);
  } else {
    w = NewWith(Pkg(c.cls).c_str(), "(I)V", static_cast<jint>(c.size));
  }
  ASSERT_EQ(TakeException(), "");
  {
    // UTF chars and byte array elements, taken and given back.
    qev_test::JniTable counting(env_);
    c.call(env_, w, *this);
    const qev_test::JniCounts &n = counting.counts();
    EXPECT_EQ(n.utf_chars_acquired + n.byte_elements_acquired, c.acquisitions);
    EXPECT_EQ(n.utf_chars_released + n.byte_elements_released, c.acquisitions);
  }
  EXPECT_EQ(TakeException(), c.exception);
  if (c.size >= 0) Release(w);
}

// The natives of one class under a table of paths; PCHAR stands for the three byte classes, which
// share their code.
#define BALANCE_CASES(Class)                                                                                         \
  BalanceCase{#Class "_init_string",                                                                                 \
              #Class,                                                                                                \
              4,                                                                                                     \
              [](JNIEnv *e, jobject, StringWrapperTest &t) {                                                         \
                jobject fresh = t.NewWrapper(#Class);                                                                \
                QEV_NATIVE(Class, Init##Class##_1pLjava_1lang_1String)(e, fresh, t.Str("abc"));                      \
                QEV_NATIVE(Class, finalizer)(e, fresh);                                                              \
              },                                                                                                     \
              "",                                                                                                    \
              1},                                                                                                    \
      BalanceCase{#Class "_init_bytes",                                                                              \
                  #Class,                                                                                            \
                  4,                                                                                                 \
                  [](JNIEnv *e, jobject, StringWrapperTest &t) {                                                     \
                    jobject fresh = t.NewWrapper(#Class);                                                            \
                    QEV_NATIVE(Class, Init##Class##_1pBa)(e, fresh, t.Bytes(""));                                    \
                    QEV_NATIVE(Class, finalizer)(e, fresh);                                                          \
                  },                                                                                                 \
                  "",                                                                                                \
                  1},                                                                                                \
      BalanceCase{#Class "_set_string",                                                                              \
                  #Class,                                                                                            \
                  4,                                                                                                 \
                  [](JNIEnv *e, jobject w, StringWrapperTest &t) {                                                   \
                    QEV_NATIVE(Class, setString_1pS)(e, w, t.Str("abc"));                                            \
                  },                                                                                                 \
                  "",                                                                                                \
                  1},                                                                                                \
      BalanceCase{#Class "_set_string_too_long",                                                                     \
                  #Class,                                                                                            \
                  2,                                                                                                 \
                  [](JNIEnv *e, jobject w, StringWrapperTest &t) {                                                   \
                    QEV_NATIVE(Class, setString_1pS)(e, w, t.Str("abcdef"));                                         \
                  },                                                                                                 \
                  "java.lang.IndexOutOfBoundsException",                                                             \
                  1},                                                                                                \
      BalanceCase{#Class "_set_bytes",                                                                               \
                  #Class,                                                                                            \
                  4,                                                                                                 \
                  [](JNIEnv *e, jobject w, StringWrapperTest &t) {                                                   \
                    QEV_NATIVE(Class, setByte_1pBa)(e, w, t.Bytes("ab"));                                            \
                  },                                                                                                 \
                  "",                                                                                                \
                  1},                                                                                                \
      BalanceCase{#Class "_set_bytes_too_long",                                                                      \
                  #Class,                                                                                            \
                  1,                                                                                                 \
                  [](JNIEnv *e, jobject w, StringWrapperTest &t) {                                                   \
                    QEV_NATIVE(Class, setByte_1pBa)(e, w, t.Bytes("abcdef"));                                        \
                  },                                                                                                 \
                  "java.lang.IndexOutOfBoundsException",                                                             \
                  1},                                                                                                \
      BalanceCase{#Class "_set_on_zero_handle",                                                                      \
                  #Class,                                                                                            \
                  -1,                                                                                                \
                  [](JNIEnv *e, jobject w, StringWrapperTest &t) {                                                   \
                    QEV_NATIVE(Class, setString_1pS)(e, w, t.Str("abc"));                                            \
                    QEV_NATIVE(Class, setByte_1pBa)(e, w, t.Bytes("ab"));                                            \
                  },                                                                                                 \
                  "",                                                                                                \
                  0},                                                                                                \
      BalanceCase {                                                                                                  \
#Class "_null_arguments", #Class, 4,                                                                               \
        [](JNIEnv * e, jobject w,                                                                                      \
           StringWrapperTest &) { QEV_NATIVE(Class, setString_1pS)                                                     \
                                  (e, w, nullptr); },                                  \
                                                                                   "java.lang.NullPointerException", 0 \
  }

// PWCHAR's conversions that the locale refuses give back what they took too.
const BalanceCase kRefusedConversions[] = {
    {"PWCHAR_init_string_refused", "PWCHAR", 4,
     [](JNIEnv *e, jobject, StringWrapperTest &t) {
       qev_test::ScopedLocale locale("C");
       jobject fresh = t.NewWrapper("PWCHAR");
       QEV_NATIVE(PWCHAR, InitPWCHAR_1pLjava_1lang_1String)(e, fresh, t.Str("\xC3\xA9"));
     },
     "java.lang.IllegalArgumentException", 1},
    {"PWCHAR_init_bytes_refused", "PWCHAR", 4,
     [](JNIEnv *e, jobject, StringWrapperTest &t) {
       qev_test::ScopedLocale locale("C");
       jobject fresh = t.NewWrapper("PWCHAR");
       QEV_NATIVE(PWCHAR, InitPWCHAR_1pBa)(e, fresh, t.Bytes("\xE9"));
     },
     "java.lang.IllegalArgumentException", 1},
    {"PWCHAR_set_string_refused", "PWCHAR", 4,
     [](JNIEnv *e, jobject w, StringWrapperTest &t) {
       qev_test::ScopedLocale locale("C");
       QEV_NATIVE(PWCHAR, setString_1pS)(e, w, t.Str("\xC3\xA9"));
     },
     "java.lang.IllegalArgumentException", 1},
    {"PWCHAR_set_bytes_refused", "PWCHAR", 4,
     [](JNIEnv *e, jobject w, StringWrapperTest &t) {
       qev_test::ScopedLocale locale("C");
       QEV_NATIVE(PWCHAR, setByte_1pBa)(e, w, t.Bytes("\xE9"));
     },
     "java.lang.IllegalArgumentException", 1},
};

INSTANTIATE_TEST_SUITE_P(Paths, BalancedTest,
                         ::testing::Values(BALANCE_CASES(PCHAR), BALANCE_CASES(PWCHAR), kRefusedConversions[0],
                                           kRefusedConversions[1], kRefusedConversions[2], kRefusedConversions[3]),
                         [](const ::testing::TestParamInfo<BalanceCase> &info) {
                           return std::string(info.param.name);
                         });

#undef BALANCE_CASES
#undef STRING_NATIVES

}  // namespace
