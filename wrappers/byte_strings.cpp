// Natives of the byte-string wrappers PCHAR, PUCHAR and PSCHAR: a zero-terminated byte string in a
// buffer of bytes. Java strings cross as JNI modified UTF-8 and byte arrays byte for byte, with no
// locale conversion: C++ code sees exactly the bytes Java passed.
#include <cstring>

#include "frame/multibyte.h"
#include "wrappers/string_cell.h"

namespace qev::wrappers {
namespace {

template <typename C>
struct ByteText {
  static_assert(sizeof(C) == 1, "a byte string holds one-byte elements");
  using Unit = C;
  static constexpr char kUnitName[] = "bytes";
  // The buffer holds a Java string's modified UTF-8 form byte for byte.
  static constexpr bool kHoldsModifiedUtf8 = true;
  // Every text goes in byte for byte: nothing is refused.
  static constexpr bool kMayRefuse = false;

  // The modified UTF-8 form goes in unchanged. It has no zero byte (U+0000 is C0 80), so the
  // string reads back whole.
  static bool FromUtf8(JNIEnv *, C *buffer, std::size_t, const char *utf, std::size_t length) noexcept {
    std::memcpy(buffer, utf, length);
    return true;
  }

  // The rule of strncpy bounded by the array's length: the bytes before the first zero byte.
  static bool FromBytes(JNIEnv *, C *buffer, std::size_t, const jbyte *bytes, std::size_t count) noexcept {
    std::memcpy(buffer, bytes, frame::TextEnd(reinterpret_cast<const char *>(bytes), count));
    return true;
  }

  // The bytes are taken as modified UTF-8. Bytes that are not (placed by a byte array or by C++
  // code) become whatever the Java virtual machine makes of them.
  static jstring ToJavaString(JNIEnv *env, const C *buffer) noexcept {
    return env->NewStringUTF(reinterpret_cast<const char *>(buffer));
  }

  static jbyteArray ToJavaBytes(JNIEnv *env, const C *buffer) noexcept {
    const char *text = reinterpret_cast<const char *>(buffer);
    return NewJavaBytes(env, reinterpret_cast<const jbyte *>(text), std::strlen(text));
  }
};

}  // namespace
}  // namespace qev::wrappers

// The natives of every byte-string class, as the Java classes declare them (written by the build).
#include "wrappers/byte_string_natives.inc"
