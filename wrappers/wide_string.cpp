// Natives of the wide-string wrapper PWCHAR: a zero-terminated string of 16-bit units (the width of
// a Java char) that C++ code reads as char16_t or jchar. Bytes enter and leave through the current C
// locale's multibyte encoding; a Java string enters as its modified UTF-8 bytes decoded by the locale
// and leaves as the raw units. A text that the locale cannot convert whole is refused with an
// exception that names where it stops, never stored or returned in part. The units of a Java string
// or char array may also go in as they are, with no locale.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

#include "frame/multibyte.h"
#include "wrappers/string_cell.h"

namespace qev::wrappers {
namespace {

static_assert(std::is_same_v<jchar, std::uint16_t>, "a Java char is the 16-bit unit of the conversions");

// One character of a Java string or a wide buffer, for messages: its index in units, and its units
// (a surrogate pair, or one unit).
struct CharacterAt {
  std::size_t index;
  jchar units[2];
  std::size_t count;
};

// The length of the modified UTF-8 sequence that starts with `lead`: 1, 2 or 3 bytes.
std::size_t SequenceLength(unsigned char lead) noexcept {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  return 1;
}

// The unit of the modified UTF-8 sequence of `length` bytes at `bytes`.
jchar SequenceUnit(const unsigned char *bytes, std::size_t length) noexcept {
  switch (length) {
    case 2:
      return static_cast<jchar>(((bytes[0] & 0x1F) << 6) | (bytes[1] & 0x3F));
    case 3:
      return static_cast<jchar>(((bytes[0] & 0x0F) << 12) | ((bytes[1] & 0x3F) << 6) | (bytes[2] & 0x3F));
    default:
      return bytes[0];
  }
}

// The character of the string whose modified UTF-8 form (as GetStringUTFChars gives it, `length`
// bytes) covers the byte at `offset` (< length). A locale whose characters span several bytes may stop
// inside a character of the string: that character is the one named.
CharacterAt CharacterAtByte(const char *utf, std::size_t length, std::size_t offset) noexcept {
  const auto *bytes = reinterpret_cast<const unsigned char *>(utf);
  std::size_t start = 0;
  std::size_t index = 0;
  for (;;) {
    const std::size_t next = start + SequenceLength(bytes[start]);
    if (offset < next || next >= length) break;
    start = next;
    ++index;
  }
  std::size_t first_length = SequenceLength(bytes[start]);
  if (start + first_length > length) first_length = length - start;
  CharacterAt at{index, {SequenceUnit(bytes + start, first_length), 0}, 1};
  const std::size_t second = start + first_length;
  if (frame::IsHighSurrogate(at.units[0]) && second < length) {
    std::size_t second_length = SequenceLength(bytes[second]);
    if (second + second_length <= length) {
      const jchar low = SequenceUnit(bytes + second, second_length);
      if (frame::IsLowSurrogate(low)) {
        at.units[1] = low;
        at.count = 2;
      }
    }
  }
  return at;
}

// The character that starts at unit `index` (< length) of a wide string of `length` units.
CharacterAt CharacterAtUnit(const jchar *units, std::size_t length, std::size_t index) noexcept {
  CharacterAt at{index, {units[index], 0}, 1};
  if (frame::IsHighSurrogate(units[index]) && index + 1 < length && frame::IsLowSurrogate(units[index + 1])) {
    at.units[1] = units[index + 1];
    at.count = 2;
  }
  return at;
}

// Appends the modified UTF-8 form of one unit (at most 3 bytes) to `out`; returns its length.
std::size_t PutModifiedUtf8(jchar unit, char *out) noexcept {
  if (unit != 0 && unit < 0x80) {
    out[0] = static_cast<char>(unit);
    return 1;
  }
  if (unit < 0x800) {
    out[0] = static_cast<char>(0xC0 | (unit >> 6));
    out[1] = static_cast<char>(0x80 | (unit & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (unit >> 12));
  out[1] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (unit & 0x3F));
  return 3;
}

// The name of a character in a message: the character itself between quotes, in modified UTF-8 (the
// form of a Java exception's message), then its code ("'a' (U+0061)", "'\xC3\xBC' (U+00FC)"), or the
// code alone ("U+0000") for a control character and a lone surrogate, which would show as nothing or
// as a replacement. `out` holds at least 32 bytes.
void NameCharacter(const CharacterAt &at, char *out, std::size_t size) noexcept {
  const jchar unit = at.units[0];
  std::uint32_t code_point = unit;
  if (at.count == 2) code_point = 0x10000 + ((unit - 0xD800u) << 10) + (at.units[1] - 0xDC00u);
  const bool control = unit < 0x20 || (unit >= 0x7F && unit < 0xA0);
  if (control || (at.count == 1 && frame::IsSurrogate(unit))) {
    std::snprintf(out, size, "U+%04X", static_cast<unsigned>(code_point));
    return;
  }
  char form[6];
  std::size_t form_length = PutModifiedUtf8(unit, form);
  if (at.count == 2) form_length += PutModifiedUtf8(at.units[1], form + form_length);
  std::snprintf(out, size, "'%.*s' (U+%04X)", static_cast<int>(form_length), form, static_cast<unsigned>(code_point));
}

// Raises `error` for a character that the locale cannot convert, at its index in `what`.
void ThrowUnconvertible(JNIEnv *env, frame::JavaError error, const CharacterAt &at, const char *what) noexcept {
  char name[32];
  NameCharacter(at, name, sizeof name);
  frame::ThrowJavaF(env, error, "cannot convert %s at index %zu of %s in the locale's codeset %s", name, at.index, what,
                    frame::LocaleCodeset());
}

struct WideText {
  using Unit = jchar;
  static constexpr char kUnitName[] = "16-bit units";
  // The buffer holds 16-bit units converted from the modified UTF-8 form, not the form itself.
  static constexpr bool kHoldsModifiedUtf8 = false;
  // The locale may be unable to convert a text.
  static constexpr bool kMayRefuse = true;

  // Modified UTF-8 is decoded as if it were text in the locale's encoding: it agrees with the locale
  // for ASCII, and with a UTF-8 locale for every character of the basic plane except U+0000. A string
  // whose form the locale cannot decode to its end raises IllegalArgumentException naming the
  // character where decoding stopped (the locale cannot represent it, or, in UTF-8, its form is one
  // that only modified UTF-8 has: U+0000 and the characters beyond U+FFFF).
  static bool FromUtf8(JNIEnv *env, jchar *buffer, std::size_t limit, const char *utf, std::size_t length) noexcept {
    std::size_t decoded = 0;
    (void)frame::MultibyteToUnits(buffer, limit, utf, length, &decoded);
    if (decoded == length) return true;
    ThrowUnconvertible(env, frame::JavaError::kIllegalArgument, CharacterAtByte(utf, length, decoded), "the string");
    return false;
  }

  // The array's bytes up to its first zero byte, decoded by the locale. Bytes that the locale cannot
  // decode to that point raise IllegalArgumentException naming where decoding stopped.
  static bool FromBytes(JNIEnv *env, jchar *buffer, std::size_t limit, const jbyte *bytes, std::size_t count) noexcept {
    const char *text = reinterpret_cast<const char *>(bytes);
    std::size_t decoded = 0;
    (void)frame::MultibyteToUnits(buffer, limit, text, count, &decoded);
    const std::size_t end = frame::TextEnd(text, count);
    if (decoded == end) return true;
    constexpr std::size_t kShown = 4;
    char shown[kShown * 3 + 4] = "";
    std::size_t used = 0;
    for (std::size_t i = decoded; i < end && i < decoded + kShown; ++i) {
      // Three bytes per byte shown at most, and the buffer holds them all: every call writes in full.
      std::snprintf(shown + used, sizeof shown - used, i == decoded ? "%02X" : " %02X",
                    static_cast<unsigned>(static_cast<unsigned char>(text[i])));
      used += i == decoded ? 2 : 3;
    }
    if (end - decoded > kShown) std::snprintf(shown + used, sizeof shown - used, " ...");
    frame::ThrowJavaF(env, frame::JavaError::kIllegalArgument,
                      "cannot convert the bytes from index %zu of the array (%s) in the locale's codeset %s", decoded,
                      shown, frame::LocaleCodeset());
    return false;
  }

  // The units become the Java characters unchanged.
  static jstring ToJavaString(JNIEnv *env, const jchar *buffer) noexcept {
    const std::size_t length = frame::UnitLength(buffer);
    if (length > static_cast<std::size_t>(std::numeric_limits<jsize>::max())) {
      frame::ThrowJava(env, frame::JavaError::kOutOfMemory, "the C wide string does not fit a Java string");
      return nullptr;
    }
    return env->NewString(buffer, static_cast<jsize>(length));
  }

  // The units encoded by the locale. The temporary holds the longest form the locale allows for
  // every unit (MB_CUR_MAX bytes each), so no character is cut off. A unit the locale cannot encode
  // (a lone surrogate included) raises IllegalStateException naming it: the buffer holds text that
  // this locale has no bytes for.
  static jbyteArray ToJavaBytes(JNIEnv *env, const jchar *buffer) noexcept {
    const std::size_t length = frame::UnitLength(buffer);
    const std::size_t longest_form = MB_CUR_MAX;
    if (length > (std::numeric_limits<std::size_t>::max() - 1) / longest_form) {
      frame::ThrowJava(env, frame::JavaError::kOutOfMemory,
                       "the multibyte form of the C wide string exceeds the address space");
      return nullptr;
    }
    const std::size_t limit = length * longest_form;
    std::unique_ptr<char[]> temporary(new (std::nothrow) char[limit + 1]);
    if (!temporary) {
      frame::ThrowJavaF(env, frame::JavaError::kOutOfMemory, "cannot allocate %zu bytes for a multibyte string",
                        limit + 1);
      return nullptr;
    }
    std::size_t encoded = 0;
    const std::size_t written = frame::UnitsToMultibyte(temporary.get(), limit, buffer, length, &encoded);
    if (encoded < length) {
      ThrowUnconvertible(env, frame::JavaError::kIllegalState, CharacterAtUnit(buffer, length, encoded),
                         "the C wide string");
      return nullptr;
    }
    return NewJavaBytes(env, reinterpret_cast<const jbyte *>(temporary.get()), written);
  }
};

}  // namespace
}  // namespace qev::wrappers

// The natives of the wide-string class, as its Java class declares them (written by the build).
#include "wrappers/wide_string_natives.inc"
