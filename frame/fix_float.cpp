// Masking the floating-point underflow exception of the calling thread (frame/fix_float.h).
#include "fix_float.h"

#include <cstdint>

namespace qev::frame {

#if defined(__i386__) || defined(__x86_64__)
jint FixFloat() noexcept {
  std::uint16_t old_word = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(old_word));
  // Only the underflow mask changes; precision, rounding and the other masks stay. The word is
  // reloaded even when the bit was already set.
  std::uint16_t new_word = static_cast<std::uint16_t>(old_word | kUnderflowMask);
  __asm__ __volatile__("fldcw %0" : : "m"(new_word));
  return static_cast<jint>(old_word);  // zero-extended from 16 bits
}
#elif defined(__aarch64__)
jint FixFloat() noexcept {
  std::uint64_t old_fpcr = 0;
  __asm__ __volatile__("mrs %0, fpcr" : "=r"(old_fpcr));
  // Only the underflow trap enable (UFE) is cleared; rounding, flush-to-zero and the other traps
  // stay. The register is written even when the bit was clear already. Processors without trapped
  // floating-point exceptions keep every enable bit at 0, so underflow is masked there from the start.
  const std::uint64_t new_fpcr = FpcrWithUnderflowMasked(old_fpcr);
  __asm__ __volatile__("msr fpcr, %0" : : "r"(new_fpcr));
  return static_cast<jint>(ControlWordFromFpcr(old_fpcr));  // zero-extended from 16 bits
}
#else
#error "fixFloat knows the floating-point control of i386, x86_64 and aarch64 only"
#endif

}  // namespace qev::frame
