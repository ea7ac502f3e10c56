// The C-library halves of byte-pair decoding and encoding, without a JVM, in single-byte, UTF-8 and
// two-byte locales. Inputs sit in heap buffers of their exact length, so a read past the end shows
// under the address sanitizer.
#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "access/char_rules.h"

namespace {

using qev::access::BytePair;
using qev::access::DecodeMultibyte;
using qev::access::EncodeMultibyte;

// Fixture for tests that switch the C locale. The locale belongs to the whole process, so each
// test sets its own through Use, and TearDown puts back "C" so that no later test runs in the
// locale an earlier one chose.
class LocaleTest : public ::testing::Test {
 protected:
  void Use(const char *name) {
    // A locale that is not installed fails the case and names the locale, instead of running the
    // case in whatever locale was already set.
    ASSERT_NE(std::setlocale(LC_ALL, name), nullptr) << "locale " << name << " is not installed";
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

// Preloaded into the decoding target. It differs from every wide value in the decode table, so a
// decoder that writes on failure shows up.
constexpr jchar kUntouched = 0x1234;

struct DecodeCase {
  const char *name;
  const char *locale;
  std::vector<int> bytes;
  bool complete;
  jchar wide;  // when complete
};
// Lets gtest name a failing case by its name instead of dumping its fields.
void PrintTo(const DecodeCase &c, std::ostream *os) { *os << c.name; }

class DecodeTest : public LocaleTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(DecodeTest, DecodesAtMostTwoBytesOfTheGivenLength) {
  const DecodeCase &c = GetParam();
  Use(c.locale);
  // For the empty cases `new jbyte[0]` still gives a non-null pointer with no readable bytes, so
  // even one byte read is past the end.
  std::unique_ptr<jbyte[]> bytes(new jbyte[c.bytes.size()]);
  // Values above 0x7F, such as 0xC3, become negative jbytes, as Java bytes would be.
  for (std::size_t i = 0; i < c.bytes.size(); ++i) bytes[i] = static_cast<jbyte>(c.bytes[i]);
  jchar wide = kUntouched;
  // Only the first character counts. For example, Latin1FirstByteOnly gives {0xC3, 0xA9} and gets
  // 0xC3. Utf8Zero shows that a zero byte is a complete character of value 0.
  EXPECT_EQ(DecodeMultibyte(bytes.get(), c.bytes.size(), &wide), c.complete);
  EXPECT_EQ(wide, c.complete ? c.wide : kUntouched) << "a failed decoding leaves the target as it was";
}

// Each row gives the bytes, whether they make a character that ends within two bytes, and that
// character. Utf8Supplementary fails, as does Utf8ThirdByteNeverRead.
INSTANTIATE_TEST_SUITE_P(
    Forms, DecodeTest,
    ::testing::Values(DecodeCase{"Utf8Empty", "C.UTF-8", {}, false, 0},
                      DecodeCase{"Utf8Ascii", "C.UTF-8", {0x41}, true, 0x41},
                      DecodeCase{"Utf8Zero", "C.UTF-8", {0x00, 0x41}, true, 0},
                      DecodeCase{"Utf8TwoBytes", "C.UTF-8", {0xC3, 0xA9}, true, 0xE9},
                      DecodeCase{"Utf8LoneLead", "C.UTF-8", {0xC3}, false, 0},
                      DecodeCase{"Utf8LeadThenZero", "C.UTF-8", {0xC3, 0x00}, false, 0},
                      DecodeCase{"Utf8ThirdByteNeverRead", "C.UTF-8", {0xE4, 0xB8, 0xAD}, false, 0},
                      DecodeCase{"Utf8Continuation", "C.UTF-8", {0x80}, false, 0},
                      DecodeCase{"Utf8Invalid", "C.UTF-8", {0xFF, 0x41}, false, 0},
                      DecodeCase{"Utf8Supplementary", "C.UTF-8", {0xF0, 0x9F, 0x98, 0x80}, false, 0},
                      DecodeCase{"Latin1High", "en_US.ISO-8859-1", {0xE9}, true, 0xE9},
                      DecodeCase{"Latin1FirstByteOnly", "en_US.ISO-8859-1", {0xC3, 0xA9}, true, 0xC3},
                      DecodeCase{"Latin1Empty", "en_US.ISO-8859-1", {}, false, 0},
                      DecodeCase{"GbkTwoBytes", "zh_CN.GBK", {0xD6, 0xD0}, true, 0x4E2D},
                      DecodeCase{"GbkLoneLead", "zh_CN.GBK", {0xD6}, false, 0},
                      DecodeCase{"GbkAsciiFirst", "zh_CN.GBK", {0x41, 0xD6}, true, 0x41},
                      DecodeCase{"GbkInvalidTrail", "zh_CN.GBK", {0xD6, 0x20}, false, 0}),
    [](const auto &info) { return std::string(info.param.name); });

struct EncodeCase {
  const char *name;
  const char *locale;
  jchar wide;
  int first;
  int second;
};
void PrintTo(const EncodeCase &c, std::ostream *os) { *os << c.name; }

class EncodeTest : public LocaleTest, public ::testing::WithParamInterface<EncodeCase> {};

TEST_P(EncodeTest, GivesTheFirstTwoBytesOfTheForm) {
  const EncodeCase &c = GetParam();
  Use(c.locale);
  // The pair holds the first two bytes of the locale's form, with 0 where the form is shorter.
  // Utf8ThreeBytesCut keeps E4 B8 of U+4E2D. A surrogate or an unrepresentable character gives 0,
  // 0.
  const BytePair pair = EncodeMultibyte(c.wide);
  // The cast to unsigned char lets a byte such as 0xD6 compare equal to 214 and not to a negative
  // value.
  EXPECT_EQ(static_cast<unsigned char>(pair.bytes[0]), c.first);
  EXPECT_EQ(static_cast<unsigned char>(pair.bytes[1]), c.second);
}

INSTANTIATE_TEST_SUITE_P(Forms, EncodeTest,
                         ::testing::Values(EncodeCase{"Utf8Ascii", "C.UTF-8", 0x41, 0x41, 0},
                                           EncodeCase{"Utf8Zero", "C.UTF-8", 0, 0, 0},
                                           EncodeCase{"Utf8TwoBytes", "C.UTF-8", 0xE9, 0xC3, 0xA9},
                                           EncodeCase{"Utf8ThreeBytesCut", "C.UTF-8", 0x4E2D, 0xE4, 0xB8},
                                           EncodeCase{"Utf8LeadSurrogate", "C.UTF-8", 0xD800, 0, 0},
                                           EncodeCase{"Utf8TrailSurrogate", "C.UTF-8", 0xDFFF, 0, 0},
                                           EncodeCase{"Latin1High", "en_US.ISO-8859-1", 0xE9, 0xE9, 0},
                                           EncodeCase{"Latin1Unrepresentable", "en_US.ISO-8859-1", 0x4E2D, 0, 0},
                                           EncodeCase{"GbkTwoBytes", "zh_CN.GBK", 0x4E2D, 0xD6, 0xD0},
                                           EncodeCase{"GbkAscii", "zh_CN.GBK", 0x41, 0x41, 0},
                                           EncodeCase{"GbkUnrepresentable", "zh_CN.GBK", 0x0E01, 0, 0},
                                           EncodeCase{"GbkSurrogate", "zh_CN.GBK", 0xDC00, 0, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// Each conversion keeps its own state: threads decoding two-byte forms at once never see each
// other's lead bytes.
TEST_F(LocaleTest, ConcurrentConversionsDoNotInterfere) {
  // setlocale applies to the whole process, so every thread started below converts in GBK.
  Use("zh_CN.GBK");
  std::vector<std::thread> threads;
  // One counter per thread. Each thread writes only its own counter, so the counters need no lock
  // and are read only after the join.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      const jbyte zhong[2] = {jbyte(0xD6), jbyte(0xD0)};
      const jbyte lead[1] = {jbyte(0xD6)};
      for (int i = 0; i < 20000; ++i) {
        jchar wide = 0;
        if (!DecodeMultibyte(zhong, 2, &wide) || wide != 0x4E2D) ++failures[t];
        // A lone lead byte must fail every time. Conversions that shared shift state could let one
        // thread's pending lead byte change another thread's result here or in its next two-byte
        // decode.
        if (DecodeMultibyte(lead, 1, &wide)) ++failures[t];
        const BytePair pair = EncodeMultibyte(0x4E2D);
        if (pair.bytes[0] != jbyte(0xD6) || pair.bytes[1] != jbyte(0xD0)) ++failures[t];
      }
    });
  }
  // The threads must be joined before failures is read, or the check could race with their writes.
  for (auto &thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
