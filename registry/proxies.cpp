// Proxy creation for generated code, the marker object, and the isNULL and deletep natives.
#include <cstring>

#include "frame/field_lookup.h"
#include "frame/handle.h"
#include "frame/jni_guards.h"
#include "frame/names.h"
#include "frame/throw.h"
#include "registry/protocols.h"
#include "registry/registry.h"

namespace j2ca::registry {
namespace {

enum class StringUnit { kNone, kByte, kWide };

// Which stringSize, if any, a proxy of this class gets. Class names are compared byte for byte.
StringUnit StringUnitOf(const char *class_name) noexcept {
  for (const char *name : {frame::kPcharClass, frame::kPscharClass, frame::kPucharClass}) {
    if (std::strcmp(class_name, name) == 0) return StringUnit::kByte;
  }
  return std::strcmp(class_name, frame::kPwcharClass) == 0 ? StringUnit::kWide : StringUnit::kNone;
}

jint StringLength(StringUnit unit, const void *address) noexcept {
  if (address == nullptr) return 0;
  if (unit == StringUnit::kByte) return static_cast<jint>(std::strlen(static_cast<const char *>(address)));
  const auto *units = static_cast<const jchar *>(address);
  jint n = 0;
  while (units[n] != 0) ++n;
  return n;
}

// Sets one field of the proxy through the class it was made from. False with the exception pending
// when the field is missing.
template <typename J>
bool SetProxyField(JNIEnv *env, jclass cls, jobject proxy, const char *name, const char *sig, J value) noexcept {
  jfieldID id = env->GetFieldID(cls, name, sig);
  if (id == nullptr) return false;
  frame::FieldCalls<J>::Write(env, proxy, id, value);
  return true;
}

// Builds the proxy: constructor with a marker, handle, delete_c_object = false and, for the string
// classes, stringSize. Returns a new local reference, or null with the exception pending.
jobject NewProxy(JNIEnv *env, const char *class_name, const void *address) noexcept {
  frame::LocalRef<jclass> cls(env, env->FindClass(class_name));
  if (!cls.ok()) return nullptr;
  jmethodID ctor = env->GetMethodID(cls.get(), frame::kProxyCtorName, frame::kProxyCtorSig);
  if (ctor == nullptr) return nullptr;
  frame::LocalRef<jobject> marker(env, QEVDJgetNCObject(env));
  if (!marker.ok()) return nullptr;
  // The Java constructor runs here, under the registry lock.
  frame::LocalRef<jobject> proxy(env, env->NewObject(cls.get(), ctor, marker.get()));
  if (!proxy.ok() || env->ExceptionCheck()) return nullptr;

  if (!SetProxyField<QEVDJAddress>(env, cls.get(), proxy.get(), frame::kHandleField, frame::kAddressSig,
                                   frame::PtrToHandle(address)) ||
      !SetProxyField<jboolean>(env, cls.get(), proxy.get(), frame::kOwnsField, frame::kBooleanSig, JNI_FALSE)) {
    return nullptr;
  }
  const StringUnit unit = StringUnitOf(class_name);
  if (unit != StringUnit::kNone &&
      !SetProxyField<jint>(env, cls.get(), proxy.get(), frame::kStringSizeField, frame::kIntSig,
                           StringLength(unit, address))) {
    return nullptr;
  }
  return proxy.release();
}

}  // namespace
}  // namespace j2ca::registry

J2CA_EXPORT jobject JNICALL QEVDJGetorCreateJavaObject(JNIEnv *env, const char *className,
                                                       const void *cAddress) noexcept {
  using namespace j2ca;
  if (className == nullptr) {
    frame::ThrowJava(env, frame::JavaError::kNullPointer, "QEVDJGetorCreateJavaObject: class name is null");
    return nullptr;
  }
  // Held to the end, across the JNI calls and the Java constructor: natives that the constructor
  // calls on this thread re-enter it, registry calls of other threads wait.
  registry::ScopedLock lock;
  if (!lock.ok()) {
    frame::ThrowJava(env, frame::JavaError::kInternal, "the object registry lock cannot be taken");
    return nullptr;
  }
  if (cAddress != nullptr) {
    if (jobject entered = registry::Find(frame::AddressKey(cAddress))) return entered;
  }
  return registry::NewProxy(env, className, cAddress);
}

J2CA_EXPORT jobject JNICALL QEVDJgetNCObject(JNIEnv *env) noexcept {
  using namespace j2ca;
  frame::LocalRef<jclass> cls(env, env->FindClass(frame::kNullConstructorClass));
  if (!cls.ok()) return nullptr;
  jmethodID ctor = env->GetMethodID(cls.get(), frame::kProxyCtorName, frame::kNoArgCtorSig);
  if (ctor == nullptr) return nullptr;
  return env->NewObject(cls.get(), ctor);
}

J2CA_EXPORT jboolean JNICALL J2CA_NATIVE(_1_1J2CPP_1, isNULL)(JNIEnv *env, jobject self) noexcept {
  return QEVDJgetHandle(env, self) == 0 ? JNI_TRUE : JNI_FALSE;
}

J2CA_EXPORT void JNICALL J2CA_NATIVE(_1_1J2CPP_1, deletep)(JNIEnv *env, jobject self) noexcept {
  j2ca::registry::ReleaseCell(env, self, j2ca::registry::ReleaseMode::kDeletep);
}
