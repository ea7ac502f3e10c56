// The scalar field accessors against real Java objects.
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "frame/handle.h"
#include "jvm_harness.h"

namespace {

using qev_test::JniTest;
using qev_test::Pkg;

std::string Box(const char *name) { return Pkg("FieldBoxes$") + name; }

class FieldAccessTest : public JniTest {};

TEST_F(FieldAccessTest, HandleAndOpaqueRoundTripAtFullWidth) {
  jobject obj = New(Box("IntBox").c_str());
  // The highest address bit set: kept whole at the platform's width.
  const QEVDJAddress high =
      static_cast<QEVDJAddress>(static_cast<std::uintptr_t>(1) << (sizeof(void *) * 8 - 1)) | 0x1234;
  for (QEVDJAddress a : {QEVDJAddress{0}, QEVDJAddress{0x1000}, high, QEVDJAddress{-1}}) {
    QEVDJsetHandle(env_, obj, a);
    EXPECT_EQ(QEVDJgetHandle(env_, obj), a);
    QEVDJsetOpaque(env_, obj, a);
    EXPECT_EQ(QEVDJgetOpaque(env_, obj), a);
  }
}

TEST_F(FieldAccessTest, ValueFieldsKeepSignWidthAndBits) {
  jobject ib = New(Box("IntBox").c_str());
  for (jint v : {0, -1, std::numeric_limits<jint>::min(), std::numeric_limits<jint>::max()}) {
    QEVDJsetInt(env_, ib, v);
    EXPECT_EQ(QEVDJgetInt(env_, ib), v);
  }
  jobject sb = New(Box("ShortBox").c_str());
  for (jshort v : {jshort{-1}, jshort{-32768}, jshort{32767}}) {
    QEVDJsetShort(env_, sb, v);
    EXPECT_EQ(QEVDJgetShort(env_, sb), v);
  }
  jobject lb = New(Box("LongBox").c_str());
  for (jlong v : {jlong{0x123456789ABCDEF0}, jlong{-1}, std::numeric_limits<jlong>::min()}) {
    QEVDJsetLong(env_, lb, v);
    EXPECT_EQ(QEVDJgetLong(env_, lb), v);
  }
  jobject bb = New(Box("ByteBox").c_str());
  for (jbyte v : {jbyte{-128}, jbyte{127}, jbyte{-1}}) {
    QEVDJsetByte(env_, bb, v);
    EXPECT_EQ(QEVDJgetByte(env_, bb), v);
  }
  // A float that a detour through double would not change, and one it would expose: the smallest
  // subnormal, and -0.0.
  jobject fb = New(Box("FloatBox").c_str());
  for (jfloat v : {1.1f, -0.0f, std::numeric_limits<jfloat>::denorm_min(), std::numeric_limits<jfloat>::infinity()}) {
    QEVDJsetFloat(env_, fb, v);
    jfloat got = QEVDJgetFloat(env_, fb);
    EXPECT_EQ(std::memcmp(&got, &v, sizeof v), 0) << v;
  }
  jobject db = New(Box("DoubleBox").c_str());
  for (jdouble v : {0.1, -0.0, std::numeric_limits<jdouble>::denorm_min(), -std::numeric_limits<jdouble>::infinity()}) {
    QEVDJsetDouble(env_, db, v);
    jdouble got = QEVDJgetDouble(env_, db);
    EXPECT_EQ(std::memcmp(&got, &v, sizeof v), 0) << v;
  }
}

TEST_F(FieldAccessTest, InheritedFieldIsFound) {
  jobject sub = New(Box("SubIntBox").c_str());
  QEVDJsetInt(env_, sub, 77);
  EXPECT_EQ(QEVDJgetInt(env_, sub), 77);
  QEVDJsetHandle(env_, sub, 0x40);
  EXPECT_EQ(QEVDJgetHandle(env_, sub), 0x40);
}

// Every accessor on an object without the field (or with it under another type): getters give 0,
// setters store nothing, and NoSuchFieldError is left pending for the Java caller.
TEST_F(FieldAccessTest, MissingOrWrongTypedFieldYieldsZeroAndNoSuchFieldError) {
  for (const char *cls : {"Empty", "WrongTypes"}) {
    jobject obj = New(Box(cls).c_str());
    SCOPED_TRACE(cls);
    auto expect_error = [&](const char *what) { EXPECT_EQ(TakeException(), "java.lang.NoSuchFieldError") << what; };
    EXPECT_EQ(QEVDJgetHandle(env_, obj), 0);
    expect_error("getHandle");
    QEVDJsetHandle(env_, obj, 5);
    expect_error("setHandle");
    EXPECT_EQ(QEVDJgetOpaque(env_, obj), 0);
    expect_error("getOpaque");
    QEVDJsetOpaque(env_, obj, 5);
    expect_error("setOpaque");
    EXPECT_EQ(QEVDJgetInt(env_, obj), 0);
    expect_error("getInt");
    QEVDJsetInt(env_, obj, 5);
    expect_error("setInt");
    EXPECT_EQ(QEVDJgetShort(env_, obj), 0);
    expect_error("getShort");
    QEVDJsetShort(env_, obj, 5);
    expect_error("setShort");
    EXPECT_EQ(QEVDJgetLong(env_, obj), 0);
    expect_error("getLong");
    QEVDJsetLong(env_, obj, 5);
    expect_error("setLong");
    EXPECT_EQ(QEVDJgetFloat(env_, obj), 0.0f);
    expect_error("getFloat");
    QEVDJsetFloat(env_, obj, 5);
    expect_error("setFloat");
    EXPECT_EQ(QEVDJgetDouble(env_, obj), 0.0);
    expect_error("getDouble");
    QEVDJsetDouble(env_, obj, 5);
    expect_error("setDouble");
    EXPECT_EQ(QEVDJgetByte(env_, obj), 0);
    expect_error("getByte");
    QEVDJsetByte(env_, obj, 5);
    expect_error("setByte");
  }
}

// handle and opaque declared with the other address width's type, as a jar of the other width declares
// them: the accessors give 0 and store nothing, as for any missing field, and the error says so and
// names the jar that this virtual machine needs. A value field of another type than the accessor's
// stays a plain NoSuchFieldError, whatever the two types.
TEST_F(FieldAccessTest, AddressFieldsOfTheOtherWidthNameTheJarThisMachineNeeds) {
  jobject obj = New(Pkg("OtherWidth").c_str());
  const bool wide = sizeof(QEVDJAddress) == 8;
  const std::string needed = wide ? "a 64-bit Java virtual machine needs the 64-bit jar, /usr/share/java/qevtjs20.jar"
                                  : "a 32-bit Java virtual machine needs the jar of its architecture, /usr/lib/";
  auto expect_width_error = [&](const char *what, const char *field) {
    const std::string text = TakeExceptionText();
    EXPECT_EQ(text.rfind("java.lang.UnsatisfiedLinkError: qevtjs20: com.zelmo.qev.nuv.j2cppaccess.OtherWidth "
                         "declares the address field ",
                         0),
              0u)
        << what << ": " << text;
    EXPECT_NE(text.find(std::string(field) + (wide ? " as int, as the Java side (qevtjs20.jar) of a 32-bit target"
                                                   : " as long, as the Java side (qevtjs20.jar) of a 64-bit target")),
              std::string::npos)
        << what << ": " << text;
    EXPECT_NE(text.find(needed), std::string::npos) << what << ": " << text;
  };
  EXPECT_EQ(QEVDJgetHandle(env_, obj), 0);
  expect_width_error("getHandle", "handle");
  QEVDJsetHandle(env_, obj, 5);
  expect_width_error("setHandle", "handle");
  EXPECT_EQ(QEVDJgetOpaque(env_, obj), 0);
  expect_width_error("getOpaque", "opaque");
  QEVDJsetOpaque(env_, obj, 5);
  expect_width_error("setOpaque", "opaque");
  EXPECT_EQ(QEVDJgetLong(env_, obj), 0);
  EXPECT_EQ(TakeException(), "java.lang.NoSuchFieldError");
  for (const char *field : {"handle", "opaque"}) {  // nothing was stored
    jfieldID id = Field(obj, field, wide ? "I" : "J");
    EXPECT_EQ(wide ? jlong{env_->GetIntField(obj, id)} : env_->GetLongField(obj, id), 0) << field;
  }
}

TEST_F(FieldAccessTest, NullObjectYieldsZeroWithNothingPending) {
  EXPECT_EQ(QEVDJgetHandle(env_, nullptr), 0);
  QEVDJsetInt(env_, nullptr, 1);
  EXPECT_EQ(QEVDJgetDouble(env_, nullptr), 0.0);
  EXPECT_EQ(TakeException(), "");
}

// Thousands of accesses in one native frame: the accessors leave no local reference behind.
TEST_F(FieldAccessTest, ManyCallsInOneFrameLeaveNoLocalReferences) {
  jobject ib = New(Box("IntBox").c_str());
  for (int i = 0; i < 100000; ++i) QEVDJsetInt(env_, ib, QEVDJgetInt(env_, ib) + 1);
  EXPECT_EQ(QEVDJgetInt(env_, ib), 100000);
}

// The C++ helper of the public header: the cell as a typed pointer, shared with the Java wrapper.
TEST_F(FieldAccessTest, CellAsGivesTheWrappersCellAsTypedPointer) {
  static_assert(noexcept(QEVDJCellAs<int>(nullptr, nullptr)), "the helper never throws");
  static_assert(std::is_same_v<decltype(QEVDJCellAs<const jchar>(nullptr, nullptr)), const jchar *>);
  jobject pint = NewWith(Pkg("PINT").c_str(), "(I)V", jint{41});
  int *cell = QEVDJCellAs<int>(env_, pint);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell, qev::frame::HandleToPtr<int>(QEVDJgetHandle(env_, pint)));
  EXPECT_EQ(*cell, 41);
  *cell = -7;
  jclass pint_class = FindClass(Pkg("PINT").c_str());
  EXPECT_EQ(env_->CallIntMethod(pint, env_->GetMethodID(pint_class, "intValue", "()I")), -7);
  ASSERT_FALSE(env_->ExceptionCheck());

  jobject pdouble = NewWith(Pkg("PDOUBLE").c_str(), "(D)V", jdouble{0.25});
  ASSERT_NE(QEVDJCellAs<double>(env_, pdouble), nullptr);
  EXPECT_EQ(*QEVDJCellAs<double>(env_, pdouble), 0.25);

  // Released wrapper, proxy for address 0, null object: no storage.
  env_->CallVoidMethod(pint, env_->GetMethodID(pint_class, "close", "()V"));
  ASSERT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(QEVDJCellAs<int>(env_, pint), nullptr);
  jobject proxy = QEVDJGetorCreateJavaObject(env_, Pkg("PINT").c_str(), nullptr);
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(QEVDJCellAs<int>(env_, proxy), nullptr);
  EXPECT_EQ(QEVDJCellAs<int>(env_, nullptr), nullptr);
  EXPECT_EQ(TakeException(), "");

  // A class without `handle`: nullptr, NoSuchFieldError pending.
  EXPECT_EQ(QEVDJCellAs<int>(env_, New(Box("Empty").c_str())), nullptr);
  EXPECT_EQ(TakeException(), "java.lang.NoSuchFieldError");
  env_->CallVoidMethod(pdouble, env_->GetMethodID(FindClass(Pkg("PDOUBLE").c_str()), "close", "()V"));
  EXPECT_FALSE(env_->ExceptionCheck());
}

}  // namespace
