// Natives of the character reference wrappers RCHAR, RUCHAR, RSCHAR (one byte, moved unchanged) and
// RWCHAR (one 16-bit wide character, converted to and from a byte pair in the current locale). One C++
// type per cell holds the behaviour; the build writes each class's Java_... definitions from the natives
// its Java class declares (wrappers/*_natives.inc in the build tree, included at the end).
#include "access/char_rules.h"
#include "frame/names.h"
#include "frame/throw.h"
#include "java_natives.h"  // the declarations that the natives defined here must match
#include "registry/protocols.h"
#include "registry/twins.h"
#include "wrappers/cell_access.h"

namespace qev::wrappers {
namespace {

// A one-byte cell of C type C. A Java character goes in as its low 8 bits and comes out as the byte
// widened with zeros (0 to 255); a Java byte goes in and out unchanged. A wrapper whose handle is 0
// reads 0 and stores nothing.
template <typename C>
struct NarrowCharCell {
  static_assert(sizeof(C) == 1, "a narrow character cell holds one byte");

  static void Init(JNIEnv *env, jobject self) noexcept { InitWithByte(env, self, 0); }
  static void InitWithChar(JNIEnv *env, jobject self, jchar value) noexcept { InitWithByte(env, self, ByteOf(value)); }
  static void InitWithByte(JNIEnv *env, jobject self, jbyte value) noexcept {
    registry::CreateCell(env, self, sizeof(C), [value](void *cell) { StoreCell<C>(cell, ToC<C>(value)); });
  }
  static jchar GetChar(JNIEnv *env, jobject self) noexcept {
    return static_cast<jchar>(static_cast<unsigned char>(GetByte(env, self)));
  }
  static jbyte GetByte(JNIEnv *env, jobject self) noexcept {
    const C *cell = CellOf<C>(env, self);
    return cell != nullptr ? static_cast<jbyte>(LoadCell<C>(cell)) : jbyte{0};
  }
  static void SetChar(JNIEnv *env, jobject self, jchar value) noexcept { SetByte(env, self, ByteOf(value)); }
  static void SetByte(JNIEnv *env, jobject self, jbyte value) noexcept {
    if (C *cell = CellOf<C>(env, self)) StoreCell<C>(cell, ToC<C>(value));
  }
  static void Finalize(JNIEnv *env, jobject self) noexcept {
    registry::ReleaseCell(env, self, registry::ReleaseMode::kFinalizer);
  }

 private:
  // The low 8 bits of a Java character; the high 8 bits are dropped.
  static jbyte ByteOf(jchar value) noexcept { return static_cast<jbyte>(static_cast<unsigned char>(value & 0xFF)); }
};

// The 16-bit cell of RWCHAR. Java characters go in and out with all 16 bits; byte arrays pass through
// byte-pair decoding and encoding in the current locale.
struct WideCharCell {
  static void Init(JNIEnv *env, jobject self) noexcept { InitWithChar(env, self, 0); }
  static void InitWithChar(JNIEnv *env, jobject self, jchar value) noexcept {
    registry::CreateCell(env, self, sizeof(jchar), [value](void *cell) { StoreCell<jchar>(cell, value); });
  }
  // The new cell holds the decoded character, or 0 when the bytes do not form one. A null array
  // throws NullPointerException and makes no cell.
  static void InitWithBytes(JNIEnv *env, jobject self, jbyteArray bytes) noexcept {
    if (!frame::RequireArgument(env, bytes, "byte array")) return;
    jchar decoded = 0;
    if (!access::DecodeBytePair(env, bytes, &decoded) && env->ExceptionCheck()) return;
    InitWithChar(env, self, decoded);
  }
  static jchar Get(JNIEnv *env, jobject self) noexcept {
    const jchar *cell = CellOf<jchar>(env, self);
    return cell != nullptr ? LoadCell<jchar>(cell) : jchar{0};
  }
  static void Set(JNIEnv *env, jobject self, jchar value) noexcept {
    if (jchar *cell = CellOf<jchar>(env, self)) StoreCell<jchar>(cell, value);
  }
  // A new byte pair for the cell's character; {0, 0} for a wrapper whose handle is 0.
  static jbyteArray GetBytes(JNIEnv *env, jobject self) noexcept {
    const jchar *cell = CellOf<jchar>(env, self);
    if (env->ExceptionCheck()) return nullptr;  // no handle field
    return access::EncodeBytePair(env, cell != nullptr ? LoadCell<jchar>(cell) : jchar{0});
  }
  // The cell takes the decoded character; it keeps its value when the bytes do not form one. A null
  // array throws NullPointerException.
  static void SetFromBytes(JNIEnv *env, jobject self, jbyteArray bytes) noexcept {
    if (!frame::RequireArgument(env, bytes, "byte array")) return;
    jchar *cell = CellOf<jchar>(env, self);
    if (cell == nullptr) return;
    jchar decoded = LoadCell<jchar>(cell);
    if (access::DecodeBytePair(env, bytes, &decoded)) StoreCell<jchar>(cell, decoded);
  }
  static void Finalize(JNIEnv *env, jobject self) noexcept {
    registry::ReleaseCell(env, self, registry::ReleaseMode::kFinalizer);
  }
};

}  // namespace
}  // namespace qev::wrappers

// RCHAR and RUCHAR: the natives that their Java classes declare (written by the build).
#include "wrappers/narrow_char_natives.inc"

// RSCHAR (NarrowCharCell<signed char>: the same one-byte cell, seen only as a Java byte) and RWCHAR
// (WideCharCell), whose Java classes are written out: the natives that they declare (written by the
// build).
#include "wrappers/written_char_natives.inc"
