// Natives of the wide-string wrapper PWCHAR: a zero-terminated string of 16-bit units (the width of
// a Java char) that C++ code reads as char16_t or jchar. Bytes enter and leave through the current C
// locale's multibyte encoding; a Java string enters as its modified UTF-8 bytes decoded by the locale
// and leaves as the raw units.
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

#include "frame/multibyte.h"
#include "wrappers/string_cell.h"

namespace qev::wrappers {
namespace {

static_assert(std::is_same_v<jchar, std::uint16_t>, "a Java char is the 16-bit unit of the conversions");

struct WideText {
  using Unit = jchar;
  static constexpr char kUnitName[] = "16-bit units";
  // The buffer holds 16-bit units converted from the modified UTF-8 form, not the form itself.
  static constexpr bool kHoldsModifiedUtf8 = false;

  // Modified UTF-8 is decoded as if it were text in the locale's encoding: it agrees with the locale
  // for ASCII, and with a UTF-8 locale for every character of the basic plane except U+0000. Decoding
  // stops at the first sequence the locale rejects; the rest of the buffer stays zero.
  static void FromUtf8(jchar *buffer, std::size_t limit, const char *utf, std::size_t length) noexcept {
    (void)frame::MultibyteToUnits(buffer, limit, utf, length);
  }

  // The array's bytes up to its first zero byte, decoded by the locale.
  static void FromBytes(jchar *buffer, std::size_t limit, const jbyte *bytes, std::size_t count) noexcept {
    (void)frame::MultibyteToUnits(buffer, limit, reinterpret_cast<const char *>(bytes), count);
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
  // every unit (MB_CUR_MAX bytes each), so no character is cut off; a unit the locale cannot encode
  // ends the bytes.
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
    const std::size_t written = frame::UnitsToMultibyte(temporary.get(), limit, buffer, length);
    return NewJavaBytes(env, reinterpret_cast<const jbyte *>(temporary.get()), written);
  }
};

}  // namespace
}  // namespace qev::wrappers

// The natives of the wide-string class, as its Java class declares them (written by the build).
#include "wrappers/wide_string_natives.inc"
