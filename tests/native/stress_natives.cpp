// Test-only natives for the Java stress test: generated-code-style calls of the proxy and registry
// exports on addresses that Java threads are creating and releasing wrappers at.
#include <jni.h>

#include <cstdint>

#include "qevtjs20.h"

namespace {
const void *AddressOf(jlong address) { return reinterpret_cast<const void *>(static_cast<std::uintptr_t>(address)); }
}  // namespace

extern "C" {

// Asks for the Java object at the address as generated code does. A registered answer may be
// released by its Java thread at any moment (which deletes the reference), so it is only compared
// with what the registry held just before and just after, never used. Returns 1 for the registered
// reference, 0 for anything else (a new proxy), -1 when the call failed; the proxy's local reference
// goes with the local frame.
JNIEXPORT jint JNICALL Java_com_zelmo_qev_nuv_j2cppaccess_StressNatives_lookup(JNIEnv *env, jclass, jlong address,
                                                                               jstring class_name) {
  const char *name = env->GetStringUTFChars(class_name, nullptr);
  if (name == nullptr) return -1;
  if (env->PushLocalFrame(8) != JNI_OK) {
    env->ReleaseStringUTFChars(class_name, name);
    return -1;
  }
  jobject before = QEVDJGetJavaObject(AddressOf(address));
  jobject obj = QEVDJGetorCreateJavaObject(env, name, AddressOf(address));
  jobject after = QEVDJGetJavaObject(AddressOf(address));
  const bool failed = obj == nullptr || env->ExceptionCheck();
  const bool registered = !failed && (obj == before || obj == after);
  env->PopLocalFrame(nullptr);
  env->ReleaseStringUTFChars(class_name, name);
  return failed ? -1 : registered ? 1 : 0;
}

// Enters a pair of its own at the address, reads it back and removes it again, as generated code
// that registers a C++ object would. Returns 1 when the pair was entered, 0 when refused.
JNIEXPORT jint JNICALL Java_com_zelmo_qev_nuv_j2cppaccess_StressNatives_enterAndRemove(JNIEnv *env, jclass,
                                                                                       jlong address, jobject marker) {
  jobject ref = env->NewGlobalRef(marker);
  if (ref == nullptr) return -1;
  QEVDJEnterObjectPair(ref, AddressOf(address));
  const bool entered = QEVDJGetJavaObject(AddressOf(address)) == ref;
  if (entered) QEVDJRemoveEntry(AddressOf(address));
  env->DeleteGlobalRef(ref);
  return entered ? 1 : 0;
}

// Whether the registry has any entry for the address.
JNIEXPORT jboolean JNICALL Java_com_zelmo_qev_nuv_j2cppaccess_StressNatives_isEntered(JNIEnv *, jclass, jlong address) {
  return QEVDJGetJavaObject(AddressOf(address)) != nullptr ? JNI_TRUE : JNI_FALSE;
}

}  // extern "C"
