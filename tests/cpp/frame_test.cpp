// The library frame without a JVM: the fixFloat natives and cell allocation.
#include <gtest/gtest.h>

#include <cstdint>

#include "frame/alloc.h"
#include "frame/fix_float.h"
#include "frame/names.h"
#include "frame/seam.h"
#include "java_natives.h"

namespace {

using FixFloat = jint (*)(JNIEnv *, jclass);

const auto kAllThree = ::testing::Values(&QEV_NATIVE(_1_1J2CPP_1, fixFloat), &QEV_NATIVE(_1_1Finalizer_1, fixFloat),
                                         &QEV_NATIVE(_1_1OpFix_1, fixFloat));

// The aarch64 word, made from an FPCR value, on every target: it is plain arithmetic.
TEST(FixFloatWord, DescribesTheFpcrInTheX87Layout) {
  using namespace qev::frame;
  const struct {
    const char *what;
    std::uint64_t fpcr;
    std::uint16_t word;
  } kCases[] = {
      {"default: no trap, to nearest", 0, 0x037F},
      {"underflow trapped", kFpcrUnderflowTrap, 0x036F},
      {"invalid trapped", kFpcrInvalidTrap, 0x037E},
      {"denormal trapped", kFpcrDenormalTrap, 0x037D},
      {"divide by zero trapped", kFpcrDivideByZeroTrap, 0x037B},
      {"overflow trapped", kFpcrOverflowTrap, 0x0377},
      {"inexact trapped", kFpcrInexactTrap, 0x035F},
      {"every trap", 0x9F00, 0x0340},
      {"toward +inf", 1u << 22, 0x0B7F},
      {"toward -inf", 2u << 22, 0x077F},
      {"toward zero", 3u << 22, 0x0F7F},
      {"flush-to-zero, default NaN, half-precision bits, reserved bits", 0xFFFFFFFF0F3F00FFull, 0x037F},
      {"all bits", ~std::uint64_t{0}, 0x0F40},
  };
  for (const auto &c : kCases) {
    EXPECT_EQ(ControlWordFromFpcr(c.fpcr), c.word) << c.what;
    // Masking underflow clears exactly the underflow trap, and the word then shows it masked.
    const std::uint64_t masked = FpcrWithUnderflowMasked(c.fpcr);
    EXPECT_EQ(masked, c.fpcr & ~std::uint64_t{0x800}) << c.what;
    EXPECT_EQ(ControlWordFromFpcr(masked), c.word | 0x10) << c.what;
  }
}

class FixFloatTest : public ::testing::TestWithParam<FixFloat> {
 protected:
  void SetUp() override { saved_ = Read(); }
  void TearDown() override { Load(saved_); }

#if defined(__i386__) || defined(__x86_64__)
  using Control = std::uint16_t;  // the x87 control word
  static Control Read() {
    Control word;
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    return word;
  }
  static void Load(Control word) { __asm__ __volatile__("fldcw %0" : : "m"(word)); }
#elif defined(__aarch64__)
  using Control = std::uint64_t;  // the FPCR
  static Control Read() {
    Control fpcr;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
    return fpcr;
  }
  static void Load(Control fpcr) { __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr)); }
#endif

  Control saved_ = 0;
};

#if defined(__i386__) || defined(__x86_64__)

TEST_P(FixFloatTest, SetsOnlyTheUnderflowMaskWhenClear) {
  // Clear the underflow mask, and choose a non-default rounding mode to see other bits survive.
  const std::uint16_t before = static_cast<std::uint16_t>((saved_ & ~0x10u & ~0xC00u) | 0x400u);
  Load(before);
  const jint result = GetParam()(nullptr, nullptr);
  EXPECT_EQ(result, static_cast<jint>(before)) << "returns the old word, zero-extended";
  EXPECT_EQ(Read(), static_cast<std::uint16_t>(before | 0x10u));
}

TEST_P(FixFloatTest, LeavesWordWhenMaskAlreadySet) {
  const std::uint16_t before = static_cast<std::uint16_t>(saved_ | 0x10u);
  Load(before);
  const jint result = GetParam()(nullptr, nullptr);
  EXPECT_EQ(result, static_cast<jint>(before));
  EXPECT_NE(result & 0x10, 0);
  EXPECT_EQ(Read(), before);
}

#elif defined(__aarch64__)

// Rounding toward zero and flush-to-zero are set to see them survive; the underflow trap is asked
// for, and a processor (or emulator) without trapped exceptions keeps it at 0. Either way the word
// describes the register as it was, and afterwards only the trap bit has changed.
TEST_P(FixFloatTest, ClearsOnlyTheUnderflowTrapAndDescribesTheOldFpcr) {
  constexpr std::uint64_t kRounding = std::uint64_t{3} << 22;
  constexpr std::uint64_t kTowardZero = std::uint64_t{3} << 22;
  constexpr std::uint64_t kFlushToZero = std::uint64_t{1} << 24;
  constexpr std::uint64_t kUfe = std::uint64_t{1} << 11;
  Load((saved_ & ~kRounding) | kTowardZero | kFlushToZero | kUfe);
  const std::uint64_t before = Read();
  ASSERT_EQ(before & kRounding, kTowardZero);
  ASSERT_NE(before & kFlushToZero, 0u);
  const bool trap_held = (before & kUfe) != 0;
  const jint result = GetParam()(nullptr, nullptr);
  EXPECT_EQ(result, trap_held ? 0x0F6F : 0x0F7F) << "toward zero, underflow " << (trap_held ? "trapped" : "masked");
  EXPECT_EQ(Read(), before & ~kUfe);
  // Called again, the word shows underflow masked and nothing else changes.
  EXPECT_EQ(GetParam()(nullptr, nullptr), 0x0F7F);
  EXPECT_EQ(Read(), before & ~kUfe);
}

TEST_P(FixFloatTest, DefaultStateReadsAsTheX86_64Word) {
  Load(0);
  EXPECT_EQ(GetParam()(nullptr, nullptr), 0x037F);
  EXPECT_EQ(Read(), 0u);
}

#endif

INSTANTIATE_TEST_SUITE_P(AllThree, FixFloatTest, kAllThree);

TEST(CellAllocation, ZeroBytesYieldUsableStorageAndNullFreesNothing) {
  void *cell = qev::frame::AllocCell(0);
  ASSERT_NE(cell, nullptr);
  *static_cast<unsigned char *>(cell) = 0xAB;  // at least one byte
  qev::frame::FreeCell(cell);
  qev::frame::FreeCell(nullptr);
}

TEST(CellAllocation, InjectedFailureYieldsNull) {
  QEVDJTestFailNextAllocations(1);
  EXPECT_EQ(qev::frame::AllocCell(8), nullptr);
  void *cell = qev::frame::AllocCell(8);
  EXPECT_NE(cell, nullptr);
  qev::frame::FreeCell(cell);
}

}  // namespace
