// The library frame without a JVM: the fixFloat natives and cell allocation.
#include <gtest/gtest.h>

#include <cstdint>

#include "frame/alloc.h"
#include "frame/names.h"
#include "frame/natives.h"
#include "frame/seam.h"


namespace {

std::uint16_t ReadControlWord() {
  std::uint16_t word;
  __asm__ __volatile__("fnstcw %0" : "=m"(word));
  return word;
}
void LoadControlWord(std::uint16_t word) { __asm__ __volatile__("fldcw %0" : : "m"(word)); }

using FixFloat = jint (*)(JNIEnv *, jclass) noexcept;

class FixFloatTest : public ::testing::TestWithParam<FixFloat> {
 protected:
  void SetUp() override { saved_ = ReadControlWord(); }
  void TearDown() override { LoadControlWord(saved_); }
  std::uint16_t saved_ = 0;
};

TEST_P(FixFloatTest, SetsOnlyTheUnderflowMaskWhenClear) {
  // Clear the underflow mask, and choose a non-default rounding mode to see other bits survive.
  const std::uint16_t before = static_cast<std::uint16_t>((saved_ & ~0x10u & ~0xC00u) | 0x400u);
  LoadControlWord(before);
  const jint result = GetParam()(nullptr, nullptr);
  EXPECT_EQ(result, static_cast<jint>(before)) << "returns the old word, zero-extended";
  EXPECT_EQ(ReadControlWord(), static_cast<std::uint16_t>(before | 0x10u));
}

TEST_P(FixFloatTest, LeavesWordWhenMaskAlreadySet) {
  const std::uint16_t before = static_cast<std::uint16_t>(saved_ | 0x10u);
  LoadControlWord(before);
  const jint result = GetParam()(nullptr, nullptr);
  EXPECT_EQ(result, static_cast<jint>(before));
  EXPECT_NE(result & 0x10, 0);
  EXPECT_EQ(ReadControlWord(), before);
}

INSTANTIATE_TEST_SUITE_P(AllThree, FixFloatTest,
                         ::testing::Values(&J2CA_NATIVE(_1_1J2CPP_1, fixFloat),
                                           &J2CA_NATIVE(_1_1Finalizer_1, fixFloat),
                                           &J2CA_NATIVE(_1_1OpFix_1, fixFloat)));


TEST(CellAllocation, ZeroBytesYieldUsableStorageAndNullFreesNothing) {
  void *cell = j2ca::frame::AllocCell(0);
  ASSERT_NE(cell, nullptr);
  *static_cast<unsigned char *>(cell) = 0xAB;  // at least one byte
  j2ca::frame::FreeCell(cell);
  j2ca::frame::FreeCell(nullptr);
}

TEST(CellAllocation, InjectedFailureYieldsNull) {
  QEVDJTestFailNextAllocations(1);
  EXPECT_EQ(j2ca::frame::AllocCell(8), nullptr);
  void *cell = j2ca::frame::AllocCell(8);
  EXPECT_NE(cell, nullptr);
  j2ca::frame::FreeCell(cell);
}

}  // namespace
