// The field-lookup idiom written out plainly (GetObjectClass, GetFieldID, typed Get/Set), with no
// null tests, no local-reference deletion and no exception checks: the JNI calls a field access must
// make and nothing else. Shared by the bare natives and the bare QEVDJ sequences.
#ifndef QEVBENCH_BARE_FIELDS_H_
#define QEVBENCH_BARE_FIELDS_H_

#include <jni.h>

#include <cstdint>

#include "qevtjs20.h"

namespace qevbench {

inline constexpr char kHandle[] = "handle";
inline constexpr char kOwns[] = "delete_c_object";
inline constexpr char kValue[] = "value";

inline QEVDJAddress GetAddressField(JNIEnv *env, jobject obj, jfieldID field) noexcept {
  if constexpr (sizeof(QEVDJAddress) == sizeof(jlong)) {
    return static_cast<QEVDJAddress>(env->GetLongField(obj, field));
  } else {
    return static_cast<QEVDJAddress>(env->GetIntField(obj, field));
  }
}

inline void SetAddressField(JNIEnv *env, jobject obj, jfieldID field, QEVDJAddress value) noexcept {
  if constexpr (sizeof(QEVDJAddress) == sizeof(jlong)) {
    env->SetLongField(obj, field, static_cast<jlong>(value));
  } else {
    env->SetIntField(obj, field, static_cast<jint>(value));
  }
}

// GetObjectClass, GetFieldID("handle"), Get<Address>Field. A missing field reads as 0, as
// QEVDJgetHandle must answer.
inline QEVDJAddress ReadHandle(JNIEnv *env, jobject obj) noexcept {
  jclass cls = env->GetObjectClass(obj);
  jfieldID field = env->GetFieldID(cls, kHandle, QEVDJ_ADDRESS_SIG);
  return field != nullptr ? GetAddressField(env, obj, field) : 0;
}

template <typename T>
inline T *CellAt(QEVDJAddress address) noexcept {
  return reinterpret_cast<T *>(static_cast<std::uintptr_t>(address));
}

template <typename T>
inline QEVDJAddress AddressOf(const T *cell) noexcept {
  return static_cast<QEVDJAddress>(reinterpret_cast<std::uintptr_t>(cell));
}

}  // namespace qevbench

#endif  // QEVBENCH_BARE_FIELDS_H_
