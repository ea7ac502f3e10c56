// The character bridge (QEVDJgetChar, QEVDJgetWChar, QEVDJsetChar) against the scripted converter,
// which records what reaches it and answers by fixed rules.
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

class CharBridgeTest : public JniTest {
 protected:
  jobject Wchar(jchar c) { return NewWith(Pkg("WCHAR").c_str(), "(C)V", c); }
  jchar Value(jobject obj) { return env_->GetCharField(obj, Field(obj, "value", "C")); }
};

// The double answers getCharEnc(c) with (c >>> 8) ^ c: a character cut to its low byte on the way
// would give the low byte back unchanged.
TEST_F(CharBridgeTest, GetCharHandsTheWholeCharacterToTheConverterAndReturnsItsByte) {
  ConvertDoubleScope converter(env_);
  for (jchar c : {jchar{0x41}, jchar{0x00E9}, jchar{0x4E2D}, jchar{0xFFFF}}) {
    const char narrow = QEVDJgetChar(env_, Wchar(c));
    EXPECT_EQ(static_cast<unsigned char>(narrow), static_cast<unsigned char>((c >> 8) ^ c)) << c;
    EXPECT_EQ(converter.characters().back(), static_cast<char16_t>(c));
  }
  EXPECT_EQ(converter.constructions(), 4) << "one converter per call";
}

struct WideCase {
  const char *name;
  const char *locale;
  std::vector<jbyte> form;  // what getWideCharEnc returns
  jchar expected;
};
void PrintTo(const WideCase &c, std::ostream *os) { *os << c.name; }

class GetWCharTest : public CharBridgeTest, public ::testing::WithParamInterface<WideCase> {};

// Only the first two bytes of the form are examined, only those the array has, and the array is
// left as it was; bytes that do not form one character give 0.
TEST_P(GetWCharTest, DecodesAtMostTwoBytesOfTheConvertersForm) {
  const WideCase &c = GetParam();
  ScopedLocale locale(c.locale);
  ASSERT_TRUE(locale.ok()) << c.locale;
  ConvertDoubleScope converter(env_);
  converter.PutWideForm(0x263A, c.form);
  EXPECT_EQ(QEVDJgetWChar(env_, Wchar(0x263A)), c.expected);
  EXPECT_EQ(converter.LastWideForm(), c.form) << "the converter's array is unchanged";
  EXPECT_EQ(converter.characters(), u"\u263A");
}

INSTANTIATE_TEST_SUITE_P(
    Forms, GetWCharTest,
    ::testing::Values(WideCase{"OneByte", "C.UTF-8", {0x41}, 0x41}, WideCase{"FirstByteZero", "C.UTF-8", {0, 0x41}, 0},
                      WideCase{"TwoByteUtf8", "C.UTF-8", {jbyte(0xC3), jbyte(0xA9)}, 0xE9},
                      WideCase{"ThirdByteIgnored", "C.UTF-8", {jbyte(0xC3), jbyte(0xA9), jbyte(0xFF)}, 0xE9},
                      WideCase{"ThreeByteFormNeverCompletes", "C.UTF-8", {jbyte(0xE4), jbyte(0xB8), jbyte(0xAD)}, 0},
                      WideCase{"LoneLeadByte", "C.UTF-8", {jbyte(0xC3)}, 0},
                      WideCase{"LeadByteThenZero", "C.UTF-8", {jbyte(0xC3), 0}, 0},
                      WideCase{"InvalidByte", "C.UTF-8", {jbyte(0xFF)}, 0}, WideCase{"Empty", "C.UTF-8", {}, 0},
                      WideCase{"Latin1", "en_US.ISO-8859-1", {jbyte(0xE9), jbyte(0xC3)}, 0xE9},
                      WideCase{"GbkTwoByteForm", "zh_CN.GBK", {jbyte(0xD6), jbyte(0xD0)}, 0x4E2D},
                      WideCase{"GbkLoneLeadByte", "zh_CN.GBK", {jbyte(0xD6)}, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CharBridgeTest, SetCharStoresAll16BitsAndMakesNoConverter) {
  ConvertDoubleScope converter(env_);
  jobject obj = Wchar(0);
  for (jchar c : {jchar{0xFFFF}, jchar{0x4E2D}, jchar{0}}) {
    QEVDJsetChar(env_, obj, c);
    EXPECT_EQ(Value(obj), c);
  }
  EXPECT_EQ(converter.constructions(), 0);
  EXPECT_EQ(converter.calls(), 0);
  // Reading back goes through the converter: what it gives need not be what was written.
  QEVDJsetChar(env_, obj, 0x4E2D);
  EXPECT_EQ(static_cast<unsigned char>(QEVDJgetChar(env_, obj)), 0x4E ^ 0x2D);
}

TEST_F(CharBridgeTest, ConverterExceptionYieldsZeroAndStaysPending) {
  ConvertDoubleScope converter(env_);
  converter.ThrowAtCall(1);
  EXPECT_EQ(QEVDJgetChar(env_, Wchar(0x41)), 0);
  EXPECT_EQ(TakeException(), "java.lang.IllegalStateException");
  converter.ThrowAtCall(2);
  EXPECT_EQ(QEVDJgetWChar(env_, Wchar(0x41)), 0);
  EXPECT_EQ(TakeException(), "java.lang.IllegalStateException");
}

// A converter that answers null for the form: 0, nothing pending.
TEST_F(CharBridgeTest, NullFormFromTheConverterYieldsZero) {
  ConvertDoubleScope converter(env_);
  converter.NullWideForms(true);
  EXPECT_EQ(QEVDJgetWChar(env_, Wchar(0x41)), 0);
  EXPECT_EQ(TakeException(), "");
  EXPECT_EQ(converter.characters(), u"A");
}

TEST_F(CharBridgeTest, NullObjectOrMissingFieldYieldsZeroWithoutAConverter) {
  ConvertDoubleScope converter(env_);
  EXPECT_EQ(QEVDJgetChar(env_, nullptr), 0);
  EXPECT_EQ(QEVDJgetWChar(env_, nullptr), 0);
  QEVDJsetChar(env_, nullptr, 0x41);
  EXPECT_EQ(TakeException(), "");

  jobject no_char = New(Pkg("ValueSubclasses$NoCharValue").c_str());
  EXPECT_EQ(QEVDJgetChar(env_, no_char), 0);
  EXPECT_EQ(TakeException(), "java.lang.NoSuchFieldError");
  EXPECT_EQ(QEVDJgetWChar(env_, no_char), 0);
  EXPECT_EQ(TakeException(), "java.lang.NoSuchFieldError");
  QEVDJsetChar(env_, no_char, 0x41);
  EXPECT_EQ(TakeException(), "java.lang.NoSuchFieldError");
  EXPECT_EQ(converter.constructions(), 0);
}

// The bridge works on any class with a char `value`, inherited ones included.
TEST_F(CharBridgeTest, WorksOnSubclassesAndOtherClassesWithACharValue) {
  ConvertDoubleScope converter(env_);
  jobject sub = NewWith(Pkg("ValueSubclasses$PlainWchar").c_str(), "(C)V", jchar{0x1234});
  EXPECT_EQ(static_cast<unsigned char>(QEVDJgetChar(env_, sub)), 0x12 ^ 0x34);
  jobject uchar = NewWith(Pkg("UCHAR").c_str(), "(C)V", jchar{0x41});
  EXPECT_EQ(QEVDJgetWChar(env_, uchar), 0x41);
  QEVDJsetChar(env_, uchar, 0x00FF);
  EXPECT_EQ(Value(uchar), 0x00FF);
}

// The real converter, without the seam, in the locale the JVM took from the environment: an ASCII
// character comes through unchanged in every encoding the library is used with.
TEST_F(CharBridgeTest, DefaultConverterPassesAscii) {
  EXPECT_EQ(QEVDJgetChar(env_, Wchar(0x41)), 'A');
  EXPECT_EQ(QEVDJgetWChar(env_, Wchar(0x7A)), 0x7A);
}

}  // namespace
