// Conversions between multibyte text in the current C locale and strings of 16-bit units (the width
// of a Java char). The C library's wide character is 32 bits here, so each character goes through it
// and a code point above U+FFFF becomes a surrogate pair, joined again on the way back.
#ifndef QEV_FRAME_MULTIBYTE_H_
#define QEV_FRAME_MULTIBYTE_H_

#include <cstddef>
#include <cstdint>
#include <cwchar>

namespace qev::frame {

// UTF-16 surrogates: a high unit (D800-DBFF) followed by a low unit (DC00-DFFF) stands for one
// character above U+FFFF.
inline constexpr std::uint16_t kHighSurrogateFirst = 0xD800;
inline constexpr std::uint16_t kHighSurrogateLast = 0xDBFF;
inline constexpr std::uint16_t kLowSurrogateFirst = 0xDC00;
inline constexpr std::uint16_t kLowSurrogateLast = 0xDFFF;
constexpr bool IsHighSurrogate(std::uint16_t unit) noexcept {
  return unit >= kHighSurrogateFirst && unit <= kHighSurrogateLast;
}
constexpr bool IsLowSurrogate(std::uint16_t unit) noexcept {
  return unit >= kLowSurrogateFirst && unit <= kLowSurrogateLast;
}
constexpr bool IsSurrogate(std::uint16_t unit) noexcept {
  return unit >= kHighSurrogateFirst && unit <= kLowSurrogateLast;
}

// Decodes the bytes [bytes, bytes + byte_count), stopping early at the first zero byte, into at most
// unit_limit units. Decoding stops at the first sequence the locale cannot decode, at a sequence cut
// off by the end of the input, and before a character whose units would not all fit (a surrogate
// pair is written whole or not at all). When fewer than unit_limit units were written, the unit after
// them is set to zero. Returns the number of units written, not counting that zero. When decoded is
// not null, *decoded is the number of bytes whose characters were written: the text was converted
// whole when it equals TextEnd(bytes, byte_count), and otherwise the conversion stopped at the
// character that starts at that index.
// Converts through the C library (mbsnrtowcs, mbrtowc) with a state of its own, so concurrent calls do
// not interfere.
std::size_t MultibyteToUnits(std::uint16_t *units, std::size_t unit_limit, const char *bytes, std::size_t byte_count,
                             std::size_t *decoded = nullptr) noexcept;

// Encodes the units [units, units + unit_count), stopping early at the first zero unit, into at most
// byte_limit bytes; a surrogate pair is joined into one character first. Encoding stops at the first
// unit the locale cannot encode (a lone surrogate included) and before a character whose form would
// not fit: no character is ever written in part. For a locale with shift states, the form of each
// character is written only when the sequence back to the initial state fits after it, and that
// sequence ends the output. When fewer than byte_limit bytes were written, the byte after them is set
// to zero. Returns the number of bytes written, not counting that zero. When encoded is not null,
// *encoded is the number of units whose characters were written: every unit before the first zero
// unit (or all unit_count) when the text was converted whole, and otherwise the index of the unit
// that the conversion stopped at. Uses wcrtomb with a state of its own.
std::size_t UnitsToMultibyte(char *bytes, std::size_t byte_limit, const std::uint16_t *units, std::size_t unit_count,
                             std::size_t *encoded = nullptr) noexcept;

// The number of bytes before the first zero byte of [bytes, bytes + byte_count).
std::size_t TextEnd(const char *bytes, std::size_t byte_count) noexcept;

// MultibyteToUnits' rules applied one character at a time with mbrtowc, from bytes[in] up to
// bytes[end] in the shift state `state`, after `out` units already written; *decoded (when not null)
// as for MultibyteToUnits, counted from the start of bytes. MultibyteToUnits falls back to it where
// its bulk conversion meets an undecodable sequence or a character that does not fit; the tests hold
// the two to the same results.
std::size_t DecodeStepwise(std::uint16_t *units, std::size_t unit_limit, const char *bytes, std::size_t in,
                           std::size_t end, std::mbstate_t &state, std::size_t out,
                           std::size_t *decoded = nullptr) noexcept;

// The number of units before the first zero unit.
std::size_t UnitLength(const std::uint16_t *units) noexcept;

// The name of the calling thread's C locale's multibyte encoding (nl_langinfo(CODESET): "UTF-8",
// "ISO-8859-1", "ANSI_X3.4-1968" for the "C" locale), for messages. Never null.
const char *LocaleCodeset() noexcept;

}  // namespace qev::frame

#endif  // QEV_FRAME_MULTIBYTE_H_
