// Locale multibyte text <-> 16-bit units, through the C library's restartable conversions.
#include "multibyte.h"

#include <langinfo.h>

#include <climits>
#include <cstring>
#include <cwchar>

// A wide character must be an ISO 10646 code point wide enough for every one of them, so that a
// surrogate pair can be computed from it and joined back into it.
#ifndef __STDC_ISO_10646__
#error "wide characters of the C library must be ISO 10646 code points"
#endif
static_assert(WCHAR_MAX >= 0x10FFFF, "wide characters of the C library must hold every code point");

namespace qev::frame {
namespace {

constexpr std::uint32_t kLastBmp = 0xFFFF;
constexpr std::uint32_t kLastCodePoint = 0x10FFFF;
constexpr std::uint32_t kFirstSupplementary = 0x10000;

// mbrtowc and wcrtomb report failure with these two results.
constexpr std::size_t kInvalid = static_cast<std::size_t>(-1);
constexpr std::size_t kIncomplete = static_cast<std::size_t>(-2);

// The bytes that return `state` to the initial shift state, written to `out` (at least MB_LEN_MAX
// bytes). 0 for a stateless encoding or a state that is initial already.
std::size_t ResetLength(const std::mbstate_t &state, char *out) noexcept {
  if (std::mbsinit(&state) != 0) return 0;
  std::mbstate_t probe = state;
  const std::size_t written = std::wcrtomb(out, L'\0', &probe);  // the reset sequence, then a zero byte
  return written == kInvalid || written == 0 ? 0 : written - 1;
}

}  // namespace

namespace {

// Appends one decoded character: one unit, or a surrogate pair above U+FFFF. False, writing nothing,
// when it is no code point or its units would not all fit.
bool PutCharacter(std::uint16_t *units, std::size_t unit_limit, std::size_t &out, wchar_t wide) noexcept {
  const auto code_point = static_cast<std::uint32_t>(wide);
  if (code_point > kLastBmp) {
    if (code_point > kLastCodePoint || unit_limit - out < 2) return false;
    const std::uint32_t offset = code_point - kFirstSupplementary;
    units[out++] = static_cast<std::uint16_t>(kHighSurrogateFirst + (offset >> 10));
    units[out++] = static_cast<std::uint16_t>(kLowSurrogateFirst + (offset & 0x3FF));
    return true;
  }
  if (out == unit_limit) return false;
  units[out++] = static_cast<std::uint16_t>(code_point);
  return true;
}

std::size_t Terminate(std::uint16_t *units, std::size_t unit_limit, std::size_t out) noexcept {
  if (out < unit_limit) units[out] = 0;
  return out;
}

// Wide characters converted per bulk call: enough to make the per-call cost vanish, small enough for
// the stack.
constexpr std::size_t kBulkChunk = 256;

}  // namespace

std::size_t TextEnd(const char *bytes, std::size_t byte_count) noexcept {
  const void *zero = std::memchr(bytes, 0, byte_count);
  return zero != nullptr ? static_cast<std::size_t>(static_cast<const char *>(zero) - bytes) : byte_count;
}

std::size_t DecodeStepwise(std::uint16_t *units, std::size_t unit_limit, const char *bytes, std::size_t in,
                           std::size_t end, std::mbstate_t &state, std::size_t out, std::size_t *decoded) noexcept {
  while (in < end) {
    wchar_t wide = 0;
    const std::size_t used = std::mbrtowc(&wide, bytes + in, end - in, &state);
    // An undecodable or truncated sequence ends the text; so does a decoded zero character, which
    // cannot come from the non-zero bytes before `end` in any real encoding.
    if (used == kInvalid || used == kIncomplete || used == 0) break;
    if (!PutCharacter(units, unit_limit, out, wide)) break;
    in += used;
  }
  if (decoded != nullptr) *decoded = in;
  return Terminate(units, unit_limit, out);
}

std::size_t MultibyteToUnits(std::uint16_t *units, std::size_t unit_limit, const char *bytes, std::size_t byte_count,
                             std::size_t *decoded) noexcept {
  // The C library converts runs of characters in one call far faster than one character at a time,
  // so the text goes through mbsnrtowcs in chunks. A chunk that meets an undecodable sequence, or a
  // character that does not fit, is done again character by character from its start, which stops
  // exactly where the stepwise rules stop and tells where that is.
  const std::size_t end = TextEnd(bytes, byte_count);
  std::mbstate_t state{};
  std::size_t in = 0;
  std::size_t out = 0;
  wchar_t chunk[kBulkChunk];
  while (in < end && out < unit_limit) {
    const char *source = bytes + in;
    const std::mbstate_t before = state;
    const std::size_t out_before = out;
    // Every character takes at least one unit, so converting more than the room left is wasted.
    const std::size_t wanted = unit_limit - out < kBulkChunk ? unit_limit - out : kBulkChunk;
    const std::size_t converted = mbsnrtowcs(chunk, &source, end - in, wanted, &state);
    if (converted == kInvalid) {
      state = before;
      return DecodeStepwise(units, unit_limit, bytes, in, end, state, out, decoded);
    }
    for (std::size_t i = 0; i < converted; ++i) {
      if (!PutCharacter(units, unit_limit, out, chunk[i])) {
        // The same units again, up to the character that does not fit, and where it starts.
        state = before;
        return DecodeStepwise(units, unit_limit, bytes, in, end, state, out_before, decoded);
      }
    }
    if (source == nullptr) break;  // a decoded zero character ends the text
    const auto next = static_cast<std::size_t>(source - bytes);
    if (next == in) break;  // nothing taken: a sequence cut off by the end of the input
    if (std::mbsinit(&state) == 0) {
      // The C library keeps the start of a character that the end of the input cuts off in the state,
      // as if it had been taken (or the encoding has shift states). The stepwise rules give the same
      // units and tell whether, and where, the text stopped.
      state = before;
      return DecodeStepwise(units, unit_limit, bytes, in, end, state, out_before, decoded);
    }
    in = next;
  }
  if (decoded != nullptr) *decoded = in;
  return Terminate(units, unit_limit, out);
}

std::size_t UnitsToMultibyte(char *bytes, std::size_t byte_limit, const std::uint16_t *units, std::size_t unit_count,
                             std::size_t *encoded) noexcept {
  std::mbstate_t state{};
  char form[MB_LEN_MAX];
  char reset[MB_LEN_MAX];
  std::size_t in = 0;
  std::size_t out = 0;
  while (in < unit_count && units[in] != 0) {
    std::uint32_t code_point = units[in];
    std::size_t taken = 1;
    if (IsHighSurrogate(units[in]) && in + 1 < unit_count && IsLowSurrogate(units[in + 1])) {
      code_point =
          kFirstSupplementary + ((code_point - kHighSurrogateFirst) << 10) + (units[in + 1] - kLowSurrogateFirst);
      taken = 2;
    }
    std::mbstate_t next = state;
    const std::size_t length = std::wcrtomb(form, static_cast<wchar_t>(code_point), &next);
    if (length == kInvalid) break;
    // Room for the character and for the way back to the initial shift state after it.
    if (length + ResetLength(next, reset) > byte_limit - out) break;
    std::memcpy(bytes + out, form, length);
    out += length;
    in += taken;
    state = next;
  }
  const std::size_t reset_length = ResetLength(state, reset);
  std::memcpy(bytes + out, reset, reset_length);  // fits: reserved with the last character
  out += reset_length;
  if (out < byte_limit) bytes[out] = '\0';
  if (encoded != nullptr) *encoded = in;
  return out;
}

std::size_t UnitLength(const std::uint16_t *units) noexcept {
  std::size_t length = 0;
  while (units[length] != 0) ++length;
  return length;
}

const char *LocaleCodeset() noexcept {
  const char *codeset = nl_langinfo(CODESET);
  return codeset != nullptr ? codeset : "";
}

}  // namespace qev::frame
