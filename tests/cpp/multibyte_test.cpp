// The locale conversions between multibyte text and 16-bit units, without a JVM: per locale, with
// surrogate pairs both ways, and never writing past the given limit.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/multibyte.h"

namespace {

using Units = std::vector<std::uint16_t>;

// Every output slot past what the conversion may write starts as this value, so any slot that
// still holds it afterwards was left untouched.
constexpr std::uint16_t kUnitSentinel = 0xAAAA;
constexpr char kByteSentinel = '\x5A';
// Output buffers are the limit plus this many slots long, so a write past the limit lands on
// sentinels that the checking loop then sees.
constexpr std::size_t kSlack = 4;  // sentinel units or bytes after the limit

// Each case sets the locale it needs; the process goes back to "C" afterwards.
template <typename Case>
class LocaleTest : public ::testing::TestWithParam<Case> {
 protected:
  // Fails when setlocale returns null, that is, when the named locale is not available on the
  // machine running the tests.
  static void UseLocale(const char *name) {
    ASSERT_NE(std::setlocale(LC_ALL, name), nullptr) << "locale " << name << " is not installed";
  }
  // Putting back "C" after each case means the next case, or the next suite, never inherits the
  // locale that the previous case set.
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

struct DecodeCase {
  const char *name;
  const char *locale;
  std::string bytes;
  // The most units the conversion may write; a terminator is written only if the text stops with
  // room still left under this limit.
  std::size_t limit;
  Units expected;
  std::size_t decoded;  // bytes whose characters were written: where the text stopped, or its end
};

using Decode = LocaleTest<DecodeCase>;

TEST_P(Decode, WritesTheUnitsAndStaysWithinTheLimit) {
  const DecodeCase &c = GetParam();
  UseLocale(c.locale);
  // Only the first limit slots are handed to the conversion; the kSlack sentinel slots behind them
  // catch any write past the limit.
  Units out(c.limit + kSlack, kUnitSentinel);
  std::size_t decoded = 0;
  const std::size_t written =
      qev::frame::MultibyteToUnits(out.data(), c.limit, c.bytes.data(), c.bytes.size(), &decoded);
  // This is ASSERT rather than EXPECT because written is used below to slice out and to start the
  // sentinel loop.
  ASSERT_EQ(written, c.expected.size());
  EXPECT_EQ(decoded, c.decoded);
  EXPECT_EQ(Units(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written)), c.expected);
  // A terminator follows the units when there is room, and nothing else is written.
  for (std::size_t i = written; i < out.size(); ++i) {
    // Worked example: "abc" with limit 8 gives written 3, so out[3] must be 0 and out[4..11]
    // sentinels. "abcdef" with limit 3 gives written 3 == limit, so out[3] stays a sentinel and no
    // terminator is written.
    const std::uint16_t want = (i == written && written < c.limit) ? 0 : kUnitSentinel;
    EXPECT_EQ(out[i], want) << "unit " << i;
  }
}

// The name generator uses each case's name field, so names must be unique identifiers. Literals
// such as "a\xFF" "b" are split because a hex escape would otherwise swallow the following b as
// another hex digit. Pair cases: with limit 2, the lone pair fits whole (decoded 4), but after "a"
// only one unit is left, so the pair is dropped and decoded stays 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Decode,
    ::testing::Values(
        DecodeCase{"utf8_ascii", "C.UTF-8", "abc", 8, {0x61, 0x62, 0x63}, 3},
        DecodeCase{"utf8_two_byte", "C.UTF-8", "\xC3\xA9", 8, {0xE9}, 2},
        DecodeCase{"utf8_three_byte", "C.UTF-8", "\xE4\xB8\xAD", 8, {0x4E2D}, 3},
        DecodeCase{"utf8_supplementary_becomes_pair", "C.UTF-8", "\xF0\x9F\x98\x80", 8, {0xD83D, 0xDE00}, 4},
        DecodeCase{"utf8_stops_at_invalid_byte",
                   "C.UTF-8",
                   "a\xFF"
                   "b",
                   8,
                   {0x61},
                   1},
        DecodeCase{"utf8_stops_at_truncated_sequence", "C.UTF-8", "a\xE4\xB8", 8, {0x61}, 1},
        DecodeCase{"stops_at_zero_byte", "C.UTF-8", std::string("a\0b", 3), 8, {0x61}, 1},
        DecodeCase{"utf8_rejects_encoded_surrogates", "C.UTF-8", "a\xED\xA0\xBD\xED\xB8\x80", 8, {0x61}, 1},
        DecodeCase{"utf8_rejects_overlong_zero",
                   "C.UTF-8",
                   "a\xC0\x80"
                   "b",
                   8,
                   {0x61},
                   1},
        DecodeCase{"latin1_every_byte_is_a_character", "en_US.ISO-8859-1", "\xE9\x80\xFF", 8, {0xE9, 0x80, 0xFF}, 3},
        DecodeCase{"gbk_double_byte", "zh_CN.GBK", "a\xD6\xD0", 8, {0x61, 0x4E2D}, 3},
        DecodeCase{"gbk_single_byte_euro", "zh_CN.GBK", "\x80", 8, {0x20AC}, 1},
        DecodeCase{"gbk_stops_at_lone_lead_byte", "zh_CN.GBK", "a\xD6", 8, {0x61}, 1},
        DecodeCase{"c_locale_is_ascii_only",
                   "C",
                   "ab\xE9"
                   "c",
                   8,
                   {0x61, 0x62},
                   2},
        DecodeCase{"limit_cuts_without_terminator", "C.UTF-8", "abcdef", 3, {0x61, 0x62, 0x63}, 3},
        DecodeCase{"zero_limit_writes_nothing", "C.UTF-8", "abc", 0, {}, 0},
        DecodeCase{"pair_written_whole_at_exact_limit", "C.UTF-8", "\xF0\x9F\x98\x80", 2, {0xD83D, 0xDE00}, 4},
        DecodeCase{"pair_not_split_by_limit", "C.UTF-8", "a\xF0\x9F\x98\x80", 2, {0x61}, 1},
        DecodeCase{"pair_alone_not_split_by_limit", "C.UTF-8", "\xF0\x9F\x98\x80", 1, {}, 0}),
    [](const ::testing::TestParamInfo<DecodeCase> &info) { return std::string(info.param.name); });

// The same layout as DecodeCase, but limit counts bytes of output, and encoded counts the input
// units that were consumed, both units of a pair included.
struct EncodeCase {
  const char *name;
  const char *locale;
  Units units;
  std::size_t limit;
  std::string expected;
  std::size_t encoded;  // units whose characters were written: where the text stopped, or its end
};

using Encode = LocaleTest<EncodeCase>;

// Uses the same sentinel scheme as the Decode test, applied to bytes: a '\0' follows the output
// only when the text stopped short of the limit.
TEST_P(Encode, WritesWholeCharactersAndStaysWithinTheLimit) {
  const EncodeCase &c = GetParam();
  UseLocale(c.locale);
  std::string out(c.limit + kSlack, kByteSentinel);
  std::size_t encoded = 0;
  const std::size_t written =
      qev::frame::UnitsToMultibyte(out.data(), c.limit, c.units.data(), c.units.size(), &encoded);
  ASSERT_EQ(written, c.expected.size());
  EXPECT_EQ(encoded, c.encoded);
  EXPECT_EQ(out.substr(0, written), c.expected);
  for (std::size_t i = written; i < out.size(); ++i) {
    const char want = (i == written && written < c.limit) ? '\0' : kByteSentinel;
    EXPECT_EQ(out[i], want) << "byte " << i;
  }
}

// Worked example for character_never_written_in_part: "a" uses 1 of the 3 bytes, and U+4E2D needs
// 3 bytes while only 2 remain, so written is 1, encoded is 1, and out[1] is '\0'. In
// exact_limit_without_terminator, 1 + 3 bytes equals the limit of 4, so nothing follows the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, Encode,
    ::testing::Values(EncodeCase{"utf8_ascii", "C.UTF-8", {0x61, 0x62}, 8, "ab", 2},
                      EncodeCase{"utf8_three_byte", "C.UTF-8", {0x4E2D}, 8, "\xE4\xB8\xAD", 1},
                      EncodeCase{"utf8_pair_is_joined", "C.UTF-8", {0xD83D, 0xDE00}, 8, "\xF0\x9F\x98\x80", 2},
                      EncodeCase{"lone_high_surrogate_stops", "C.UTF-8", {0x61, 0xD83D, 0x62}, 8, "a", 1},
                      EncodeCase{"lone_low_surrogate_stops", "C.UTF-8", {0x61, 0xDE00}, 8, "a", 1},
                      EncodeCase{"high_surrogate_at_end_stops", "C.UTF-8", {0x61, 0xD83D}, 8, "a", 1},
                      EncodeCase{"stops_at_zero_unit", "C.UTF-8", {0x61, 0x62, 0, 0x63}, 8, "ab", 2},
                      EncodeCase{"character_never_written_in_part", "C.UTF-8", {0x61, 0x4E2D}, 3, "a", 1},
                      EncodeCase{"pair_form_never_written_in_part", "C.UTF-8", {0xD83D, 0xDE00}, 3, "", 0},
                      EncodeCase{"exact_limit_without_terminator", "C.UTF-8", {0x61, 0x4E2D}, 4, "a\xE4\xB8\xAD", 2},
                      EncodeCase{"latin1", "en_US.ISO-8859-1", {0xE9, 0xFF}, 8, "\xE9\xFF", 2},
                      EncodeCase{"latin1_cannot_encode_cjk", "en_US.ISO-8859-1", {0x61, 0x4E2D}, 8, "a", 1},
                      EncodeCase{"gbk_double_byte", "zh_CN.GBK", {0x4E2D, 0xE9}, 8, "\xD6\xD0\xA8\xA6", 2},
                      EncodeCase{"gbk_euro", "zh_CN.GBK", {0x20AC}, 8, "\x80", 1},
                      EncodeCase{"gbk_cannot_encode_supplementary", "zh_CN.GBK", {0x61, 0xD83D, 0xDE00}, 8, "a", 1},
                      EncodeCase{"c_locale_is_ascii_only", "C", {0x61, 0xE9}, 8, "a", 1}),
    [](const ::testing::TestParamInfo<EncodeCase> &info) { return std::string(info.param.name); });

// Every character a locale can encode comes back as the same units, supplementary planes included.
struct RoundTripCase {
  // Only characters that this locale can encode belong here; anything else would stop the encoding
  // early and the comparison would fail.
  const char *locale;
  Units units;
};

using RoundTrip = LocaleTest<RoundTripCase>;

TEST_P(RoundTrip, UnitsSurviveEncodeThenDecode) {
  const RoundTripCase &c = GetParam();
  UseLocale(c.locale);
  // The limit passed below is units.size() * MB_CUR_MAX. That is enough because each character
  // needs at most MB_CUR_MAX bytes and takes at least one unit.
  std::string bytes(c.units.size() * MB_CUR_MAX + 1, '\0');
  const std::size_t length =
      qev::frame::UnitsToMultibyte(bytes.data(), bytes.size() - 1, c.units.data(), c.units.size());
  // One unit more than the input leaves room for the terminator; resize(count) then drops it, and
  // any sentinels, before the comparison.
  Units back(c.units.size() + 1, kUnitSentinel);
  const std::size_t count = qev::frame::MultibyteToUnits(back.data(), back.size(), bytes.data(), length);
  back.resize(count);
  EXPECT_EQ(back, c.units);
}

// The C.UTF-8 list crosses the two-to-three-byte boundary at 0x7FF/0x800 and includes the lowest
// (D800 DC00) and highest (DBFF DFFF) surrogate pairs, each of which must come back as the same
// two units.
INSTANTIATE_TEST_SUITE_P(Locales, RoundTrip,
                         ::testing::Values(RoundTripCase{"C", {0x20, 0x41, 0x7E}},
                                           RoundTripCase{"C.UTF-8",
                                                         {0x41, 0xE9, 0x7FF, 0x800, 0x4E2D, 0xFFFD, 0xD800, 0xDC00,
                                                          0xDBFF, 0xDFFF, 0xD83D, 0xDE00}},
                                           RoundTripCase{"en_US.ISO-8859-1", {0x41, 0x80, 0xE9, 0xFF}},
                                           RoundTripCase{"zh_CN.GBK", {0x41, 0x4E2D, 0x6587, 0xE9, 0x20AC}}));

// Texts longer than one bulk chunk: the bulk conversion gives exactly what the character-by-character
// rules give, whether the text ends, turns undecodable, or runs out of room in the first chunk, on a
// chunk boundary or further on.
struct LongTextCase {
  const char *name;
  const char *locale;
  std::string unit;  // one character's form, repeated
  std::size_t repeats;
  std::string tail;  // bytes after the repeated characters
  std::size_t limit;
  std::size_t expected;  // units written
};

using LongText = LocaleTest<LongTextCase>;

TEST_P(LongText, BulkConversionMatchesTheStepwiseRules) {
  const LongTextCase &c = GetParam();
  UseLocale(c.locale);
  // The text is unit repeated repeats times, followed by tail; tail is where the text turns
  // undecodable, hits a zero byte, or simply goes on.
  std::string bytes;
  for (std::size_t i = 0; i < c.repeats; ++i) bytes += c.unit;
  bytes += c.tail;

  Units bulk(c.limit + kSlack, kUnitSentinel);
  std::size_t decoded = 0;
  const std::size_t written = qev::frame::MultibyteToUnits(bulk.data(), c.limit, bytes.data(), bytes.size(), &decoded);
  Units stepwise(c.limit + kSlack, kUnitSentinel);
  // A zero-initialized mbstate_t is the initial conversion state, matching a bulk conversion that
  // starts at the beginning of the text.
  std::mbstate_t state{};
  std::size_t reference_decoded = 0;
  // This runs the character-by-character path as a reference over the same bytes, with the end
  // taken from TextEnd over the whole buffer.
  const std::size_t reference =
      qev::frame::DecodeStepwise(stepwise.data(), c.limit, bytes.data(), 0,
                                 qev::frame::TextEnd(bytes.data(), bytes.size()), state, 0, &reference_decoded);
  EXPECT_EQ(written, c.expected);
  EXPECT_EQ(written, reference);
  EXPECT_EQ(bulk, stepwise);  // the same units, terminator and untouched slack
  // and the same place where the text stopped
  EXPECT_EQ(decoded, reference_decoded);
}

// Worked numbers: 300 four-byte characters give 600 units, and the "z" tail makes 601. With limit
// 301, 150 pairs fill 300 units and the next pair would need units 301 and 302, so 300 are
// written. "ab" repeated 400 times gives 800 units before the zero byte ends the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, LongText,
    ::testing::Values(
        LongTextCase{"ascii_over_several_chunks", "C.UTF-8", "a", 1000, "", 2000, 1000},
        LongTextCase{"invalid_byte_in_third_chunk", "C.UTF-8", "\xC3\xA9", 600,
                     "\xFF"
                     "b",
                     2000, 600},
        LongTextCase{"truncated_form_after_two_chunks", "C.UTF-8", "\xE4\xB8\xAD", 512, "\xE4\xB8", 2000, 512},
        LongTextCase{"pairs_across_chunk_boundaries", "C.UTF-8", "\xF0\x9F\x98\x80", 300, "z", 2000, 601},
        LongTextCase{"limit_inside_first_chunk", "C.UTF-8", "a", 1000, "", 100, 100},
        LongTextCase{"limit_on_chunk_boundary", "C.UTF-8", "a", 1000, "", 256, 256},
        LongTextCase{"limit_splits_a_pair", "C.UTF-8", "\xF0\x9F\x98\x80", 300, "", 301, 300},
        LongTextCase{"zero_byte_ends_a_long_text", "C.UTF-8", "ab", 400, std::string("\0c", 2), 2000, 800},
        LongTextCase{"latin1_high_bytes", "en_US.ISO-8859-1", "\xE9", 700, "", 2000, 700},
        LongTextCase{"gbk_double_bytes_then_lone_lead", "zh_CN.GBK", "\xD6\xD0", 400, "\xD6", 2000, 400},
        LongTextCase{"gbk_lone_lead_in_first_chunk", "zh_CN.GBK", "\xD6\xD0", 10, "\xD6", 2000, 10},
        LongTextCase{"utf8_cut_form_in_first_chunk", "C.UTF-8", "\xC3\xA9", 10, "\xE4\xB8", 2000, 10},
        LongTextCase{"c_locale_stops_at_high_byte", "C", "x", 300, "\xE9y", 2000, 300}),
    [](const ::testing::TestParamInfo<LongTextCase> &info) { return std::string(info.param.name); });

// A surrogate pair counts as two units, so the first array gives 3. Starting at the zero itself
// gives 0.
TEST(UnitLength, CountsUnitsBeforeTheFirstZero) {
  const std::uint16_t units[] = {0x61, 0xD83D, 0xDE00, 0, 0x62, 0};
  EXPECT_EQ(qev::frame::UnitLength(units), 3u);
  EXPECT_EQ(qev::frame::UnitLength(units + 3), 0u);
}

}  // namespace
