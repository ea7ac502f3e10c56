// Bench-only natives of the Java class qevbench.BareNatives, registered by JNI_OnLoad. Each does
// the JNI call sequence that the matching native of the library must make (creation and release
// protocols, the field-lookup idiom, the string transfers) and nothing more, so the Java harness can
// time the library's native beside its bare floor. They work on the library's own wrapper objects
// (reading their handle) or on qevbench.BenchCell objects (which carry the same fields).
#include <jni.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

#include "bare_api.h"
#include "bare_fields.h"

namespace qevbench {
namespace {

// ---- Creation and release protocols ----

// GetObjectClass, GetFieldID(handle); the caller allocates and fills the cell; then Set<Address>Field,
// NewGlobalRef and the registry insertion.
inline jfieldID HandleFieldOf(JNIEnv *env, jobject self) noexcept {
  jclass cls = env->GetObjectClass(self);
  return env->GetFieldID(cls, kHandle, QEVDJ_ADDRESS_SIG);
}

inline void Publish(JNIEnv *env, jobject self, jfieldID handle, void *cell) noexcept {
  SetAddressField(env, self, handle, AddressOf(cell));
  BareRegistryEnter(env->NewGlobalRef(self), cell);
}

// Read the address, take the entry out of the registry and delete its global reference, then free
// the cell when delete_c_object is exactly true.
void Release(JNIEnv *env, jobject self) noexcept {
  void *cell = CellAt<void>(ReadHandle(env, self));
  if (jobject entered = BareRegistryFind(cell)) {
    BareRegistryRemove(cell);
    env->DeleteGlobalRef(entered);
  }
  jclass cls = env->GetObjectClass(self);
  jfieldID owns = env->GetFieldID(cls, kOwns, "Z");
  if (env->GetBooleanField(self, owns) == JNI_TRUE) ::operator delete(cell);
}

// ---- Multibyte text into 16-bit units: mbstowcs, narrowed from the C library's wide character ----

// Decodes at most `limit` characters of the zero-terminated `bytes` into units. The C library's wide
// character is wider than a unit here, so the characters pass through a temporary; the text these
// benchmarks use is in the basic plane, where narrowing keeps every character.
void BytesToUnits(jchar *units, const char *bytes, std::size_t limit) noexcept {
  constexpr std::size_t kOnStack = 2048;
  wchar_t on_stack[kOnStack];
  wchar_t *wide = limit < kOnStack ? on_stack : new (std::nothrow) wchar_t[limit + 1];
  if (wide == nullptr) return;
  std::size_t decoded = std::mbstowcs(wide, bytes, limit);
  if (decoded == static_cast<std::size_t>(-1)) decoded = 0;
  for (std::size_t i = 0; i < decoded; ++i) units[i] = static_cast<jchar>(wide[i]);
  if (wide != on_stack) delete[] wide;
}

std::size_t UnitLength(const jchar *units) noexcept {
  std::size_t n = 0;
  while (units[n] != 0) ++n;
  return n;
}

// ---- The natives ----

void JNICALL Empty(JNIEnv *, jclass, jobject) noexcept {}

jint JNICALL IntValue(JNIEnv *env, jclass, jobject self) noexcept { return *CellAt<int>(ReadHandle(env, self)); }

void JNICALL SetIntValue(JNIEnv *env, jclass, jobject self, jint value) noexcept {
  *CellAt<int>(ReadHandle(env, self)) = value;
}

jdouble JNICALL DoubleValue(JNIEnv *env, jclass, jobject self) noexcept {
  return *CellAt<double>(ReadHandle(env, self));
}

void JNICALL SetDoubleValue(JNIEnv *env, jclass, jobject self, jdouble value) noexcept {
  *CellAt<double>(ReadHandle(env, self)) = value;
}

void JNICALL CreateInt(JNIEnv *env, jclass, jobject self, jint value) noexcept {
  jfieldID handle = HandleFieldOf(env, self);
  int *cell = static_cast<int *>(::operator new(sizeof(int), std::nothrow));
  if (cell != nullptr) *cell = value;
  Publish(env, self, handle, cell);
}

void JNICALL ReleaseCell(JNIEnv *env, jclass, jobject self) noexcept { Release(env, self); }

// The finalizer's release: by then the cell may be freed and its address reused by a newer cell, so
// the entry goes only when it names this object.
void JNICALL FinalizeCell(JNIEnv *env, jclass, jobject self) noexcept {
  void *cell = CellAt<void>(ReadHandle(env, self));
  jobject entered = BareRegistryFind(cell);
  if (entered != nullptr && env->IsSameObject(entered, self)) {
    BareRegistryRemove(cell);
    env->DeleteGlobalRef(entered);
  }
  jclass cls = env->GetObjectClass(self);
  jfieldID owns = env->GetFieldID(cls, kOwns, "Z");
  if (env->GetBooleanField(self, owns) == JNI_TRUE) ::operator delete(cell);
}

void JNICALL CreateByteString(JNIEnv *env, jclass, jobject self, jstring text) noexcept {
  jfieldID handle = HandleFieldOf(env, self);
  const char *utf = env->GetStringUTFChars(text, nullptr);
  const std::size_t length = std::strlen(utf);
  char *buffer = static_cast<char *>(::operator new(length + 1, std::nothrow));
  std::memcpy(buffer, utf, length + 1);
  env->ReleaseStringUTFChars(text, utf);
  Publish(env, self, handle, buffer);
}

jstring JNICALL ByteStringToString(JNIEnv *env, jclass, jobject self) noexcept {
  const char *buffer = CellAt<const char>(ReadHandle(env, self));
  return env->NewStringUTF(buffer != nullptr ? buffer : "");
}

void JNICALL ByteStringSet(JNIEnv *env, jclass, jobject self, jstring text) noexcept {
  char *buffer = CellAt<char>(ReadHandle(env, self));
  const char *utf = env->GetStringUTFChars(text, nullptr);
  std::strcpy(buffer, utf);
  env->ReleaseStringUTFChars(text, utf);
}

void JNICALL CreateWideString(JNIEnv *env, jclass, jobject self, jstring text) noexcept {
  jfieldID handle = HandleFieldOf(env, self);
  const char *utf = env->GetStringUTFChars(text, nullptr);
  const std::size_t length = std::strlen(utf);
  jchar *buffer = static_cast<jchar *>(::operator new((length + 1) * sizeof(jchar), std::nothrow));
  BytesToUnits(buffer, utf, length);
  buffer[length] = 0;
  env->ReleaseStringUTFChars(text, utf);
  Publish(env, self, handle, buffer);
}

jstring JNICALL WideStringToString(JNIEnv *env, jclass, jobject self) noexcept {
  const jchar *buffer = CellAt<const jchar>(ReadHandle(env, self));
  if (buffer == nullptr) return env->NewStringUTF("");
  return env->NewString(buffer, static_cast<jsize>(UnitLength(buffer)));
}

void JNICALL WideStringSet(JNIEnv *env, jclass, jobject self, jstring text) noexcept {
  jchar *buffer = CellAt<jchar>(ReadHandle(env, self));
  const char *utf = env->GetStringUTFChars(text, nullptr);
  const std::size_t length = std::strlen(utf);
  BytesToUnits(buffer, utf, length);
  buffer[length] = 0;
  env->ReleaseStringUTFChars(text, utf);
}

jchar JNICALL NarrowCharValue(JNIEnv *env, jclass, jobject self) noexcept {
  return static_cast<jchar>(*CellAt<unsigned char>(ReadHandle(env, self)));
}

void JNICALL SetNarrowCharValue(JNIEnv *env, jclass, jobject self, jchar value) noexcept {
  *CellAt<unsigned char>(ReadHandle(env, self)) = static_cast<unsigned char>(value & 0xFF);
}

jchar JNICALL WideCharValue(JNIEnv *env, jclass, jobject self) noexcept {
  return *CellAt<jchar>(ReadHandle(env, self));
}

void JNICALL SetWideCharValue(JNIEnv *env, jclass, jobject self, jchar value) noexcept {
  *CellAt<jchar>(ReadHandle(env, self)) = value;
}

#define QEVBENCH_NATIVE(name, sig, fn) \
  JNINativeMethod { const_cast<char *>(name), const_cast<char *>(sig), reinterpret_cast<void *>(fn) }

}  // namespace
}  // namespace qevbench

QEVBENCH_API jint JNICALL JNI_OnLoad(JavaVM *vm, void *) {
  using namespace qevbench;
  JNIEnv *env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
  jclass natives = env->FindClass("qevbench/BareNatives");
  if (natives == nullptr) {
    // Loaded by a program that does not use the Java harness: nothing to register.
    env->ExceptionClear();
    return JNI_VERSION_1_6;
  }
  const JNINativeMethod methods[] = {
      QEVBENCH_NATIVE("empty", "(Ljava/lang/Object;)V", Empty),
      QEVBENCH_NATIVE("intValue", "(Ljava/lang/Object;)I", IntValue),
      QEVBENCH_NATIVE("setIntValue", "(Ljava/lang/Object;I)V", SetIntValue),
      QEVBENCH_NATIVE("doubleValue", "(Ljava/lang/Object;)D", DoubleValue),
      QEVBENCH_NATIVE("setDoubleValue", "(Ljava/lang/Object;D)V", SetDoubleValue),
      QEVBENCH_NATIVE("createInt", "(Ljava/lang/Object;I)V", CreateInt),
      QEVBENCH_NATIVE("release", "(Ljava/lang/Object;)V", ReleaseCell),
      QEVBENCH_NATIVE("finalizeCell", "(Ljava/lang/Object;)V", FinalizeCell),
      QEVBENCH_NATIVE("createByteString", "(Ljava/lang/Object;Ljava/lang/String;)V", CreateByteString),
      QEVBENCH_NATIVE("byteStringToString", "(Ljava/lang/Object;)Ljava/lang/String;", ByteStringToString),
      QEVBENCH_NATIVE("byteStringSet", "(Ljava/lang/Object;Ljava/lang/String;)V", ByteStringSet),
      QEVBENCH_NATIVE("createWideString", "(Ljava/lang/Object;Ljava/lang/String;)V", CreateWideString),
      QEVBENCH_NATIVE("wideStringToString", "(Ljava/lang/Object;)Ljava/lang/String;", WideStringToString),
      QEVBENCH_NATIVE("wideStringSet", "(Ljava/lang/Object;Ljava/lang/String;)V", WideStringSet),
      QEVBENCH_NATIVE("narrowCharValue", "(Ljava/lang/Object;)C", NarrowCharValue),
      QEVBENCH_NATIVE("setNarrowCharValue", "(Ljava/lang/Object;C)V", SetNarrowCharValue),
      QEVBENCH_NATIVE("wideCharValue", "(Ljava/lang/Object;)C", WideCharValue),
      QEVBENCH_NATIVE("setWideCharValue", "(Ljava/lang/Object;C)V", SetWideCharValue),
  };
  if (env->RegisterNatives(natives, methods, sizeof methods / sizeof methods[0]) != JNI_OK) return JNI_ERR;
  env->DeleteLocalRef(natives);
  return JNI_VERSION_1_6;
}

#undef QEVBENCH_NATIVE
