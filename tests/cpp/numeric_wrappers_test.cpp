// Generated code's view of the numeric and narrow character wrappers: the cell that Java code created
// is the C object at the wrapper's address, read and written directly as the row's C type.
#include <cstring>
#include <limits>
#include <type_traits>

#include "frame/names.h"
#include "java_natives.h"
#include "jvm_harness.h"
#include "wrappers/family_rows.h"

namespace {

using namespace qev_test;

template <typename C, typename J>
struct Row {
  using Cell = C;
  using Java = J;
  const char *name;
  J (*get)(JNIEnv *, jobject);
  void (*set)(JNIEnv *, jobject, J);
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
    QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, w);
  }
};

TEST_F(NumericWrappersTest, GeneratedCodeSharesTheCell) {
#define QEV_CHECK_CLASS(Class, C, J, suffix, getter, setter) \
  CheckRow(Row<C, J>{#Class, &QEV_NATIVE(Class, getter), &QEV_NATIVE(Class, setter)});
#define QEV_CHECK_ROW(T, C, J, suffix, getter, setter) \
  QEV_CHECK_CLASS(P##T, C, J, suffix, getter, setter)  \
  QEV_CHECK_CLASS(R##T, C, J, suffix, getter, setter)
  QEV_NUMERIC_ROWS(QEV_CHECK_ROW)
#undef QEV_CHECK_ROW
#undef QEV_CHECK_CLASS
}

TEST_F(NumericWrappersTest, LongCellsHaveThePlatformsWidth) {
  jobject w = New(Pkg("PULONG").c_str());
  auto *cell = reinterpret_cast<unsigned long *>(static_cast<std::uintptr_t>(QEVDJgetHandle(env_, w)));
  *cell = ~0UL;
  const jlong expected = sizeof(long) == 8 ? jlong{-1} : jlong{0xFFFFFFFF};
  EXPECT_EQ(QEV_NATIVE(PULONG, ulongValue)(env_, w), expected);
  QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, w);
}

TEST_F(NumericWrappersTest, SignalingNanIsStoredBitForBit) {
  // Returning a float through the i386 ABI goes through the x87 stack, which quiets a signaling
  // NaN; the store path must still keep every bit, as C code reading the cell sees.
  jobject w = New(Pkg("PFLOAT").c_str());
  auto *cell = reinterpret_cast<std::uint32_t *>(static_cast<std::uintptr_t>(QEVDJgetHandle(env_, w)));
  const std::uint32_t snan = 0x7f800123u;
  jfloat value;
  std::memcpy(&value, &snan, sizeof value);
  QEV_NATIVE(PFLOAT, setFloatValue)(env_, w, value);
  EXPECT_EQ(*cell, snan);
  QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, w);
}

// A narrow character cell is one byte, whatever the signedness of the cell's C type (plain char is
// signed on i386 and x86_64, unsigned on aarch64): the same byte gives the same Java values, and
// the same Java value the same byte, on every target.
TEST_F(NumericWrappersTest, NarrowCharacterCellsMeanTheSameByteOnEveryTarget) {
  struct NarrowRow {
    const char *name;
    jchar (*get_char)(JNIEnv *, jobject);  // null for RSCHAR, which has no character view
    jbyte (*get_byte)(JNIEnv *, jobject);
    void (*set_byte)(JNIEnv *, jobject, jbyte);
  };
  const NarrowRow rows[] = {
#define QEV_NARROW_ROW(Class, C, getter, setter) \
  {#Class, &QEV_NATIVE(Class, getter), &QEV_NATIVE(Class, byteValue), &QEV_NATIVE(Class, setter##_1pB)},
      QEV_NARROW_CHAR_ROWS(QEV_NARROW_ROW)
#undef QEV_NARROW_ROW
          {"RSCHAR", nullptr, &QEV_NATIVE(RSCHAR, scharValue), &QEV_NATIVE(RSCHAR, setScharValue)},
  };
  const struct {
    unsigned char byte;  // the bits in the cell
    int as_signed;       // the same bits as a signed char and as a Java byte
  } bytes[] = {{0x00, 0}, {0x41, 65}, {0x7F, 127}, {0x80, -128}, {0xE9, -23}, {0xFF, -1}};
  for (const NarrowRow &row : rows) {
    SCOPED_TRACE(row.name);
    jobject w = New(Pkg(row.name).c_str());
    ASSERT_NE(w, nullptr);
    void *cell = reinterpret_cast<void *>(static_cast<std::uintptr_t>(QEVDJgetHandle(env_, w)));
    ASSERT_NE(cell, nullptr);
    for (const auto &b : bytes) {
      SCOPED_TRACE(static_cast<int>(b.byte));
      // C writes the byte, Java reads it: the byte with its sign, the character widened with zeros.
      std::memcpy(cell, &b.byte, 1);
      EXPECT_EQ(row.get_byte(env_, w), b.as_signed);
      if (row.get_char != nullptr) {
        EXPECT_EQ(row.get_char(env_, w), b.byte);
      }
      // Java writes the byte, C reads the same bits through either signed view of the cell.
      std::memset(cell, 0x5A, 1);
      row.set_byte(env_, w, static_cast<jbyte>(b.as_signed));
      EXPECT_EQ(*static_cast<unsigned char *>(cell), b.byte);
      EXPECT_EQ(*static_cast<signed char *>(cell), b.as_signed);
      EXPECT_EQ(*static_cast<char *>(cell), static_cast<char>(b.byte));
    }
    QEV_NATIVE(_1_1J2CPP_1, deletep)(env_, w);
  }
}

}  // namespace
