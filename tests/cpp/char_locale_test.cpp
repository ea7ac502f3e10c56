// The converting array copies round-tripped with the real converter in single-byte, UTF-8 and two-byte
// locales: the test sets the C locale and gives the converter the matching Java charset. The
// DefaultConverter tests use no seam; CTest runs them once per locale (LANG), from which the JVM
// takes both the process's C locale and its native encoding.
#include <langinfo.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "convert_double.h"
#include "jvm_harness.h"

namespace {

using qev_test::ConvertDoubleScope;
using qev_test::JniTest;
using qev_test::Pkg;
using qev_test::ScopedLocale;

struct LocaleCase {
  const char *name;
  const char *locale;
  const char *charset;
  std::u16string wide;                // characters with a form of one or two bytes
  std::vector<unsigned char> narrow;  // bytes that stand for a character alone
  char16_t unmappable;                // a character the encoding lacks
};
void PrintTo(const LocaleCase &c, std::ostream *os) { *os << c.name; }

std::vector<unsigned char> Range(int from, int to) {
  std::vector<unsigned char> bytes;
  for (int b = from; b <= to; ++b) bytes.push_back(static_cast<unsigned char>(b));
  return bytes;
}

class LocaleRoundTripTest : public JniTest, public ::testing::WithParamInterface<LocaleCase> {
 protected:
  jobjectArray NewArray(const char *simple, jsize n) {
    return env_->NewObjectArray(n, FindClass(Pkg(simple).c_str()), nullptr);
  }
  jchar CharAt(jobjectArray array, jsize i) {
    jobject element = env_->GetObjectArrayElement(array, i);
    jclass cls = env_->GetObjectClass(element);
    jchar v = env_->GetCharField(element, env_->GetFieldID(cls, "value", "C"));
    env_->DeleteLocalRef(cls);
    env_->DeleteLocalRef(element);
    return v;
  }
};

// C wide characters -> WCHAR (through the C library's form and returnWChar) -> C wide characters
// (through getWideCharEnc and the C library's decoding) gives back every character, and the WCHARs
// hold the same characters: glibc's wide character is the Unicode code point.
TEST_P(LocaleRoundTripTest, WideCharactersRoundTrip) {
  const LocaleCase &c = GetParam();
  ScopedLocale locale(c.locale);
  ASSERT_TRUE(locale.ok()) << c.locale;
  ConvertDoubleScope converter(env_, c.charset);
  const jsize n = static_cast<jsize>(c.wide.size());
  std::vector<jchar> source(c.wide.begin(), c.wide.end());
  jobjectArray array = NewArray("WCHAR", n);
  QEVDJsetWCharArray1_1(env_, array, n, source.data());
  for (jsize i = 0; i < n; ++i) EXPECT_EQ(CharAt(array, i), source[i]) << i;
  std::vector<jchar> back(source.size(), 0x5555);
  QEVDJgetWCharArray1_1(env_, array, n, back.data());
  EXPECT_EQ(back, source);
}

// Bytes -> UCHAR (returnChar) -> bytes (getCharEnc) gives back every byte that stands for a character.
TEST_P(LocaleRoundTripTest, NarrowCharactersRoundTrip) {
  const LocaleCase &c = GetParam();
  ConvertDoubleScope converter(env_, c.charset);
  const jsize n = static_cast<jsize>(c.narrow.size());
  jobjectArray array = NewArray("UCHAR", n);
  QEVDJsetUCharArray1_1(env_, array, n, c.narrow.data());
  std::vector<unsigned char> back(c.narrow.size(), 0x55);
  QEVDJgetUCharArray1_1(env_, array, n, back.data());
  EXPECT_EQ(back, c.narrow);
}

// A character the encoding lacks: the converter gives its replacement ('?'), never an exception; the
// C library gives it no form, which decodes as 0.
TEST_P(LocaleRoundTripTest, UnmappableCharacterGivesTheReplacement) {
  const LocaleCase &c = GetParam();
  ScopedLocale locale(c.locale);
  ASSERT_TRUE(locale.ok()) << c.locale;
  ConvertDoubleScope converter(env_, c.charset);
  jobject value = NewWith(Pkg("WCHAR").c_str(), "(C)V", static_cast<jchar>(c.unmappable));
  EXPECT_EQ(QEVDJgetChar(env_, value), '?');
  EXPECT_EQ(QEVDJgetWChar(env_, value), u'?');
  const jchar source[1] = {static_cast<jchar>(c.unmappable)};
  jobjectArray array = NewArray("WCHAR", 1);
  QEVDJsetWCharArray1_1(env_, array, 1, source);
  EXPECT_EQ(CharAt(array, 0), 0);
  EXPECT_EQ(TakeException(), "");
}

INSTANTIATE_TEST_SUITE_P(Locales, LocaleRoundTripTest,
                         ::testing::Values(LocaleCase{"Utf8", "C.UTF-8", "UTF-8", u"A\u00E9\u00FF\u0416\u07FF",
                                                      Range(0, 0x7F), char16_t{0xDC00}},
                                           LocaleCase{"Latin1", "en_US.ISO-8859-1", "ISO-8859-1",
                                                      u"A\u0080\u00E9\u00FF", Range(0, 0xFF), u'\u4E2D'},
                                           LocaleCase{"Gbk", "zh_CN.GBK", "GBK", u"A\u4E2D\u6587\u3000", Range(0, 0x7F),
                                                      u'\u0E01'}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Without the seam: the default converter's encoding is the process's C locale. ----

class DefaultConverterTest : public JniTest {};

// Characters of the process's encoding (the one the JVM took from LANG) round-trip through the default
// converter, which works in the native encoding.
TEST_F(DefaultConverterTest, RoundTripsInTheProcessEncoding) {
  const std::string codeset = nl_langinfo(CODESET);
  std::u16string chars = u"Az";
  if (codeset == "UTF-8") chars += u"\u00E9\u0416";
  if (codeset == "ISO-8859-1") chars += u"\u00E9\u00FF";
  if (codeset == "GBK") chars += u"\u4E2D\u6587";
  SCOPED_TRACE(codeset);
  // The pairing that the default rests on: the converter's charset is the C locale's codeset.
  jclass charset_class = FindClass("java/nio/charset/Charset");
  jstring codeset_name = env_->NewStringUTF(codeset.c_str());
  jobject c_charset = env_->CallStaticObjectMethod(
      charset_class,
      env_->GetStaticMethodID(charset_class, "forName", "(Ljava/lang/String;)Ljava/nio/charset/Charset;"),
      codeset_name);
  ASSERT_EQ(TakeException(), "");
  jclass convert_class = FindClass(Pkg("QEVJConvert").c_str());
  jobject java_charset = env_->CallStaticObjectMethod(
      convert_class, env_->GetStaticMethodID(convert_class, "nativeCharset", "()Ljava/nio/charset/Charset;"));
  ASSERT_EQ(TakeException(), "");
  const jboolean same = env_->CallBooleanMethod(
      c_charset, env_->GetMethodID(charset_class, "equals", "(Ljava/lang/Object;)Z"), java_charset);
  ASSERT_EQ(TakeException(), "");
  EXPECT_TRUE(same) << "native.encoding differs from the C locale's codeset";

  const jsize n = static_cast<jsize>(chars.size());
  std::vector<jchar> source(chars.begin(), chars.end());
  jobjectArray array = env_->NewObjectArray(n, FindClass(Pkg("WCHAR").c_str()), nullptr);
  QEVDJsetWCharArray1_1(env_, array, n, source.data());
  std::vector<jchar> back(source.size(), 0);
  QEVDJgetWCharArray1_1(env_, array, n, back.data());
  EXPECT_EQ(back, source);

  std::vector<unsigned char> narrow = {'A', 'z', '0'};
  if (codeset == "ISO-8859-1") narrow.push_back(0xE9);
  jobjectArray uchars =
      env_->NewObjectArray(static_cast<jsize>(narrow.size()), FindClass(Pkg("UCHAR").c_str()), nullptr);
  QEVDJsetUCharArray1_1(env_, uchars, static_cast<jint>(narrow.size()), narrow.data());
  std::vector<unsigned char> narrow_back(narrow.size(), 0);
  QEVDJgetUCharArray1_1(env_, uchars, static_cast<jint>(narrow.size()), narrow_back.data());
  EXPECT_EQ(narrow_back, narrow);
}

}  // namespace
