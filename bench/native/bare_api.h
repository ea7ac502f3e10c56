// Entry points of the bench-only library libqevbench_bare: bare reimplementations of the JNI call
// sequences that the library's exports must make, and a bare registry (one tree under one recursive
// lock). The benchmark programs call these beside the library's own exports, so the difference
// between the two is what the library's code adds.
#ifndef QEVBENCH_BARE_API_H_
#define QEVBENCH_BARE_API_H_

#include <jni.h>

#include "qevtjs20.h"

#define QEVBENCH_API extern "C" __attribute__((visibility("default")))

// ---- Bare registry: std::map from address to reference under a std::recursive_mutex. ----
QEVBENCH_API void BareRegistryEnter(jobject java_object, const void *c_address) noexcept;
QEVBENCH_API jobject BareRegistryFind(const void *c_address) noexcept;
QEVBENCH_API void BareRegistryRemove(const void *c_address) noexcept;

// ---- Bare sequences of the QEVDJ exports for generated code. ----
QEVBENCH_API jint BareGetInt(JNIEnv *env, jobject obj) noexcept;
QEVBENCH_API void BareSetInt(JNIEnv *env, jobject obj, jint value) noexcept;
QEVBENCH_API QEVDJAddress BareGetHandle(JNIEnv *env, jobject obj) noexcept;
QEVBENCH_API jobject BareGetOrCreate(JNIEnv *env, const char *class_name, const void *c_address) noexcept;
QEVBENCH_API char BareGetChar(JNIEnv *env, jobject obj) noexcept;
QEVBENCH_API jchar BareGetWChar(JNIEnv *env, jobject obj) noexcept;
QEVBENCH_API void BareSetChar(JNIEnv *env, jobject obj, jchar value) noexcept;
QEVBENCH_API void BareGetUIntArray(JNIEnv *env, jobjectArray array, jint n, unsigned int *buffer) noexcept;
QEVBENCH_API void BareSetUIntArray(JNIEnv *env, jobjectArray array, jint n, const unsigned int *buffer) noexcept;
QEVBENCH_API void BareGetUCharArrayConverting(JNIEnv *env, jobjectArray array, jint n, unsigned char *buffer) noexcept;

#endif  // QEVBENCH_BARE_API_H_
