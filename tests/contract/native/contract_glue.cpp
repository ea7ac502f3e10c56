// The C++ half of generated code for the contract suite: natives of contracttest.Glue that call the
// library's exports as generated code does (get-or-create, the registry, the field, character and
// array accessors), C storage of its own for proxies to point at, and the testing build's cell counts.
// Addresses cross as unsigned Java longs on every target.
#include <jni.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <vector>

#include "frame/seam.h"
#include "qevtjs20.h"

#define CONTRACT_GLUE(method) Java_contracttest_Glue_##method

namespace {

void *PointerOf(jlong address) { return reinterpret_cast<void *>(static_cast<std::uintptr_t>(address)); }

// A handle as C++ code sees it: never negative, a 32-bit address zero-extended.
jlong AddressOf(QEVDJAddress handle) {
  using Unsigned = std::make_unsigned_t<QEVDJAddress>;
  return static_cast<jlong>(static_cast<std::uintptr_t>(static_cast<Unsigned>(handle)));
}

// A local reference to what the registry holds for the address (its own reference stays its own).
jobject LocalEntry(JNIEnv *env, jlong address) {
  jobject entry = QEVDJGetJavaObject(PointerOf(address));
  return entry != nullptr ? env->NewLocalRef(entry) : nullptr;
}

// Copies the first n value objects of `from` into a C buffer and from there into new value objects of
// `to`, through one kind's array getter and setter.
template <typename T, typename Get, typename Set>
void CopyThrough(JNIEnv *env, jobjectArray from, jobjectArray to, Get get, Set set) {
  const jint n = env->GetArrayLength(from);
  std::vector<T> buffer(static_cast<std::size_t>(n));
  get(env, from, n, buffer.data());
  if (env->ExceptionCheck()) return;
  set(env, to, n, buffer.data());
}

}  // namespace

extern "C" {

// QEVDJGetorCreateJavaObject for the class (slash form) and address: the entered object or a new proxy.
JNIEXPORT jobject JNICALL CONTRACT_GLUE(getOrCreate)(JNIEnv *env, jclass, jstring class_name, jlong address) {
  const char *name = env->GetStringUTFChars(class_name, nullptr);
  if (name == nullptr) return nullptr;
  jobject found = QEVDJGetorCreateJavaObject(env, name, PointerOf(address));
  env->ReleaseStringUTFChars(class_name, name);
  // A registered object comes back as the registry's global reference, a proxy as a local one.
  return found != nullptr && !env->ExceptionCheck() ? env->NewLocalRef(found) : nullptr;
}

// QEVDJGetJavaObject: the object entered for the address, or null.
JNIEXPORT jobject JNICALL CONTRACT_GLUE(entered)(JNIEnv *env, jclass, jlong address) {
  return LocalEntry(env, address);
}

// Enters (NewGlobalRef(object), address) as generated code does; the reference then belongs to the
// registry. False when the address had an entry already (the reference made here is deleted again).
JNIEXPORT jboolean JNICALL CONTRACT_GLUE(enter)(JNIEnv *env, jclass, jobject object, jlong address) {
  if (QEVDJGetJavaObject(PointerOf(address)) != nullptr) return JNI_FALSE;
  jobject ref = env->NewGlobalRef(object);
  if (ref == nullptr) return JNI_FALSE;
  QEVDJEnterObjectPair(ref, PointerOf(address));
  if (QEVDJGetJavaObject(PointerOf(address)) == ref) return JNI_TRUE;
  env->DeleteGlobalRef(ref);
  return JNI_FALSE;
}

// Removes the address's entry as generated code does: QEVDJRemoveEntry, then DeleteGlobalRef of the
// reference it held. False when there was none.
JNIEXPORT jboolean JNICALL CONTRACT_GLUE(removeEntry)(JNIEnv *env, jclass, jlong address) {
  jobject ref = QEVDJGetJavaObject(PointerOf(address));
  if (ref == nullptr) return JNI_FALSE;
  QEVDJRemoveEntry(PointerOf(address));
  env->DeleteGlobalRef(ref);
  return JNI_TRUE;
}

// QEVDJgetHandle, as an unsigned address.
JNIEXPORT jlong JNICALL CONTRACT_GLUE(handleOf)(JNIEnv *env, jclass, jobject object) {
  return AddressOf(QEVDJgetHandle(env, object));
}

// QEVDJgetNCObject: a new marker.
JNIEXPORT jobject JNICALL CONTRACT_GLUE(marker)(JNIEnv *env, jclass) { return QEVDJgetNCObject(env); }

// C storage of the glue's own (zero-filled), for proxies to stand for; freed with free().
JNIEXPORT jlong JNICALL CONTRACT_GLUE(allocate)(JNIEnv *, jclass, jint bytes) {
  return static_cast<jlong>(reinterpret_cast<std::uintptr_t>(std::calloc(static_cast<std::size_t>(bytes), 1)));
}

JNIEXPORT void JNICALL CONTRACT_GLUE(free)(JNIEnv *, jclass, jlong address) { std::free(PointerOf(address)); }

// Frees a cell that a wrapper made without owning it: C++ code owns it and frees it as the language
// allocated it.
JNIEXPORT void JNICALL CONTRACT_GLUE(freeCell)(JNIEnv *, jclass, jlong address) {
  ::operator delete(PointerOf(address));
}

// The bytes at an address, as C++ code reads them.
JNIEXPORT jbyteArray JNICALL CONTRACT_GLUE(peek)(JNIEnv *env, jclass, jlong address, jint count) {
  jbyteArray bytes = env->NewByteArray(count);
  if (bytes == nullptr) return nullptr;
  env->SetByteArrayRegion(bytes, 0, count, static_cast<const jbyte *>(PointerOf(address)));
  return bytes;
}

// Writes bytes at an address, as C++ code does.
JNIEXPORT void JNICALL CONTRACT_GLUE(poke)(JNIEnv *env, jclass, jlong address, jbyteArray bytes) {
  env->GetByteArrayRegion(bytes, 0, env->GetArrayLength(bytes), static_cast<jbyte *>(PointerOf(address)));
}

// Cells the library has allocated and freed so far (the testing build's counts).
JNIEXPORT jlong JNICALL CONTRACT_GLUE(allocations)(JNIEnv *, jclass) {
  return static_cast<jlong>(QEVDJTestAllocationCount());
}

JNIEXPORT jlong JNICALL CONTRACT_GLUE(frees)(JNIEnv *, jclass) { return static_cast<jlong>(QEVDJTestFreeCount()); }

// The character accessors on a value object's char field.
JNIEXPORT jbyte JNICALL CONTRACT_GLUE(narrowChar)(JNIEnv *env, jclass, jobject value) {
  return static_cast<jbyte>(QEVDJgetChar(env, value));
}

JNIEXPORT jchar JNICALL CONTRACT_GLUE(wideChar)(JNIEnv *env, jclass, jobject value) {
  return QEVDJgetWChar(env, value);
}

JNIEXPORT void JNICALL CONTRACT_GLUE(setChar)(JNIEnv *env, jclass, jobject value, jchar c) {
  QEVDJsetChar(env, value, c);
}

// Copies the value objects of `from` into `to` through a C buffer of the kind's element type: kind 0
// to 5 are unsigned char, wide char, signed char, unsigned short, unsigned int and unsigned long.
JNIEXPORT void JNICALL CONTRACT_GLUE(copyValues)(JNIEnv *env, jclass, jint kind, jobjectArray from, jobjectArray to) {
  switch (kind) {
    case 0:
      return CopyThrough<unsigned char>(env, from, to, QEVDJgetUCharArray, QEVDJsetUCharArray);
    case 1:
      return CopyThrough<jchar>(env, from, to, QEVDJgetWCharArray, QEVDJsetWCharArray);
    case 2:
      return CopyThrough<signed char>(env, from, to, QEVDJgetSCharArray, QEVDJsetSCharArray);
    case 3:
      return CopyThrough<unsigned short>(env, from, to, QEVDJgetUShortArray, QEVDJsetUShortArray);
    case 4:
      return CopyThrough<unsigned int>(env, from, to, QEVDJgetUIntArray, QEVDJsetUIntArray);
    case 5:
      return CopyThrough<unsigned long>(env, from, to, QEVDJgetULongArray, QEVDJsetULongArray);
    default:
      return;
  }
}

}  // extern "C"
