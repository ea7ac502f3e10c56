// The word that the fixFloat natives return, and how an aarch64 FPCR value maps to it.
//
// On every target the word has the layout of the x87 control word, zero-extended from 16 bits:
//   bits 0-5    exception masks, 1 = masked: invalid operation, denormal operand, divide by zero,
//               overflow, underflow (0x10), inexact
//   bit 6       reads 1
//   bits 8-9    precision control
//   bits 10-11  rounding: 0 to nearest, 1 down, 2 up, 3 toward zero
// On i386 and x86_64 it is the x87 control word itself. aarch64 has no x87 word; its floating-point
// control register (FPCR) holds trap-enable bits instead of masks, so the word is made from the
// FPCR: each mask is the inverse of the matching trap-enable bit, rounding comes from the FPCR's
// rounding mode, and bit 6 and the precision field read as in a fresh x87 word. A thread in the
// default state (no traps, rounding to nearest) so reads 0x037F on aarch64 as on x86_64. The FPCR's
// flush-to-zero and default-NaN modes have no place in the word.
#ifndef QEV_FRAME_FIX_FLOAT_H_
#define QEV_FRAME_FIX_FLOAT_H_

#include <jni.h>

#include <cstdint>

namespace qev::frame {

// The underflow mask of the word.
inline constexpr std::uint16_t kUnderflowMask = 0x10;

// FPCR trap-enable bits: invalid operation, divide by zero, overflow, underflow, inexact, denormal
// input. A set bit traps; clear means the exception only raises its flag, as a set x87 mask does.
inline constexpr std::uint64_t kFpcrInvalidTrap = 1u << 8;
inline constexpr std::uint64_t kFpcrDivideByZeroTrap = 1u << 9;
inline constexpr std::uint64_t kFpcrOverflowTrap = 1u << 10;
inline constexpr std::uint64_t kFpcrUnderflowTrap = 1u << 11;
inline constexpr std::uint64_t kFpcrInexactTrap = 1u << 12;
inline constexpr std::uint64_t kFpcrDenormalTrap = 1u << 15;
inline constexpr unsigned kFpcrRoundingShift = 22;  // two bits: to nearest, up, down, toward zero

// The x87-layout word that describes the FPCR value `fpcr`.
constexpr std::uint16_t ControlWordFromFpcr(std::uint64_t fpcr) noexcept {
  struct Mask {
    std::uint64_t trap;
    std::uint16_t mask;
  };
  constexpr Mask kMasks[] = {{kFpcrInvalidTrap, 0x01},
                             {kFpcrDenormalTrap, 0x02},
                             {kFpcrDivideByZeroTrap, 0x04},
                             {kFpcrOverflowTrap, 0x08},
                             {kFpcrUnderflowTrap, kUnderflowMask},
                             {kFpcrInexactTrap, 0x20}};
  // x87 rounding codes in the order of the FPCR's: to nearest, toward +inf, toward -inf, toward zero.
  constexpr std::uint16_t kRounding[] = {0, 2, 1, 3};
  std::uint16_t word = 0x0040 | 0x0300;  // bit 6 and the precision field of a fresh x87 word
  for (const Mask &m : kMasks) {
    if ((fpcr & m.trap) == 0) word = static_cast<std::uint16_t>(word | m.mask);
  }
  return static_cast<std::uint16_t>(word | kRounding[(fpcr >> kFpcrRoundingShift) & 3] << 10);
}

// The FPCR value with the underflow exception masked: its trap disabled, every other bit kept.
constexpr std::uint64_t FpcrWithUnderflowMasked(std::uint64_t fpcr) noexcept { return fpcr & ~kFpcrUnderflowTrap; }

// Masks the underflow exception of the calling thread's floating-point unit, changing nothing else,
// and returns the control word in effect before, in the x87 layout on every target (above).
jint FixFloat() noexcept;

}  // namespace qev::frame

#endif  // QEV_FRAME_FIX_FLOAT_H_
