// Generated code's view of the numeric wrappers: the cell that Java code created is the C object at
// the wrapper's address, read and written directly as the row's C type.
#include <cstring>
#include <limits>
#include <type_traits>

#include "frame/names.h"
#include "jvm_harness.h"
#include "frame/families.h"
#include "frame/natives.h"


namespace {

using namespace qev_test;

template <typename C, typename J>
struct Row {
  using Cell = C;
  using Java = J;
  const char *name;
  J (*get)(JNIEnv *, jobject) noexcept;
  void (*set)(JNIEnv *, jobject, J) noexcept;
};

class NumericWrappersTest : public JniTest {
 protected:
  template <typename C, typename J>
  void CheckRow(const Row<C, J> &row) {
    SCOPED_TRACE(row.name);
    jobject w = New(Pkg(row.name).c_str());
    ASSERT_NE(w, nullptr);
    C *cell = reinterpret_cast<C *>(static_cast<std::uintptr_t>(QEVDJgetHandle(env_, w)));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(QEVDJGetJavaObject(cell) != nullptr, true) << "C code finds the wrapper by the address";

    // Java writes, C reads: the largest value of the C type survives unchanged.
    const C max = std::numeric_limits<C>::max();
    row.set(env_, w, static_cast<J>(max));
    EXPECT_EQ(*cell, max);
    // C writes, Java reads: the lowest value, converted as the Java getter defines.
    *cell = std::numeric_limits<C>::lowest();
    EXPECT_EQ(row.get(env_, w), static_cast<J>(std::numeric_limits<C>::lowest()));
    J2CA_NATIVE(_1_1J2CPP_1, deletep)(env_, w);
  }
};


TEST_F(NumericWrappersTest, GeneratedCodeSharesTheCell) {
#define QEV_CHECK_CLASS(Class, C, J, suffix, getter, setter) \
  CheckRow(Row<C, J>{#Class, &J2CA_NATIVE(Class, getter), &J2CA_NATIVE(Class, setter)});
#define QEV_CHECK_ROW(T, C, J, suffix, getter, setter, ...) \
  QEV_CHECK_CLASS(P##T, C, J, suffix, getter, setter)  \
  QEV_CHECK_CLASS(R##T, C, J, suffix, getter, setter)
  J2CA_NUMERIC_ROWS(QEV_CHECK_ROW)
#undef QEV_CHECK_ROW
#undef QEV_CHECK_CLASS
}

TEST_F(NumericWrappersTest, LongCellsHaveThePlatformsWidth) {
  jobject w = New(Pkg("PULONG").c_str());
  auto *cell = reinterpret_cast<unsigned long *>(static_cast<std::uintptr_t>(QEVDJgetHandle(env_, w)));
  *cell = ~0UL;
  const jlong expected = sizeof(long) == 8 ? jlong{-1} : jlong{0xFFFFFFFF};
  EXPECT_EQ(J2CA_NATIVE(PULONG, ulongValue)(env_, w), expected);
  J2CA_NATIVE(_1_1J2CPP_1, deletep)(env_, w);
}

TEST_F(NumericWrappersTest, SignalingNanIsStoredBitForBit) {
  // Returning a float through the i386 ABI goes through the x87 stack, which quiets a signaling
  // NaN; the store path must still keep every bit, as C code reading the cell sees.
  jobject w = New(Pkg("PFLOAT").c_str());
  auto *cell = reinterpret_cast<std::uint32_t *>(static_cast<std::uintptr_t>(QEVDJgetHandle(env_, w)));
  const std::uint32_t snan = 0x7f800123u;
  jfloat value;
  std::memcpy(&value, &snan, sizeof value);
  J2CA_NATIVE(PFLOAT, setFloatValue)(env_, w, value);
  EXPECT_EQ(*cell, snan);
  J2CA_NATIVE(_1_1J2CPP_1, deletep)(env_, w);
}

}  // namespace
