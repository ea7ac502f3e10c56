// The fixFloat natives of __J2CPP_, __Finalizer_ and __OpFix_: they mask the x87 underflow exception
// of the calling thread and return the control word that was in effect before.
#include <cstdint>

#include "names.h"
#include "natives.h"

namespace j2ca::frame {
namespace {
constexpr std::uint16_t kUnderflowMask = 0x10;

jint FixFloat() noexcept {
  std::uint16_t old_word = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(old_word));
  // Only the underflow mask changes; precision, rounding and the other masks stay. The word is
  // reloaded even when the bit was already set.
  std::uint16_t new_word = static_cast<std::uint16_t>(old_word | kUnderflowMask);
  __asm__ __volatile__("fldcw %0" : : "m"(new_word));
  return static_cast<jint>(old_word);  // zero-extended from 16 bits
}
}  // namespace
}  // namespace j2ca::frame

// Static natives: each receives its class, which is not touched.
J2CA_EXPORT jint JNICALL J2CA_NATIVE(_1_1J2CPP_1, fixFloat)(JNIEnv *, jclass) noexcept {
  return j2ca::frame::FixFloat();
}
J2CA_EXPORT jint JNICALL J2CA_NATIVE(_1_1Finalizer_1, fixFloat)(JNIEnv *, jclass) noexcept {
  return j2ca::frame::FixFloat();
}
J2CA_EXPORT jint JNICALL J2CA_NATIVE(_1_1OpFix_1, fixFloat)(JNIEnv *, jclass) noexcept {
  return j2ca::frame::FixFloat();
}
