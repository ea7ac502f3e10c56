// Proxy creation for generated code, the marker object, and the isNULL and deletep natives.
#include <cstring>

#include "frame/field_lookup.h"
#include "frame/handle.h"
#if QEV_FAST_BUILD
#include "frame/fast/id_cache.h"
#endif
#include "frame/jni_guards.h"
#include "frame/multibyte.h"
#include "frame/names.h"
#include "frame/throw.h"
#include "registry/protocols.h"
#include "registry/registry.h"
#include "registry/twins.h"

namespace qev::registry {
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
  return static_cast<jint>(frame::UnitLength(static_cast<const jchar *>(address)));
}

// FindClass must be given modified UTF-8 (the checked JNI aborts the virtual machine for anything
// else) and a class name, not a type descriptor "L...;" (which it takes only with a warning, and
// which future releases refuse). Other malformed names it refuses by itself (NoClassDefFoundError).
bool IsModifiedUtf8(const char *text) noexcept {
  const auto *bytes = reinterpret_cast<const unsigned char *>(text);
  const std::size_t length = std::strlen(text);
  for (std::size_t i = 0; i < length;) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // Two or three bytes; U+0000 is C0 80, every other character has its shortest form.
    const std::size_t form = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
    if (form == 0 || length - i < form) return false;
    unsigned code = lead & (form == 2 ? 0x1Fu : 0x0Fu);
    for (std::size_t k = 1; k < form; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
      code = (code << 6) | (bytes[i + k] & 0x3Fu);
    }
    if (form == 2 ? code != 0 && code < 0x80 : code < 0x800) return false;
    i += form;
  }
  return true;
}

bool IsTypeDescriptor(const char *name) noexcept {
  const std::size_t length = std::strlen(name);
  return length >= 2 && name[0] == 'L' && name[length - 1] == ';';
}

// False, with NoClassDefFoundError pending, when the name must not reach FindClass.
bool CheckClassName(JNIEnv *env, const char *name) noexcept {
  if (!IsModifiedUtf8(name)) {
    frame::ThrowJava(env, frame::JavaError::kNoClassDefFound,
                     "QEVDJGetorCreateJavaObject: the class name is not modified UTF-8");
    return false;
  }
  if (IsTypeDescriptor(name)) {
    // The name is quoted whole or not at all, so the message stays modified UTF-8.
    const bool quoted = std::strlen(name) <= 160;
    frame::ThrowJavaF(env, frame::JavaError::kNoClassDefFound,
                      "QEVDJGetorCreateJavaObject: %s%s%sis a type descriptor; pass the class name without L and ;",
                      quoted ? "\"" : "", quoted ? name : "", quoted ? "\" " : "the name ");
    return false;
  }
  return true;
}

// Sets one field of the proxy through the class it was made from. False with the exception pending
// when the field is missing.
template <typename J>
bool SetProxyField(JNIEnv *env, jclass cls, jobject proxy, const frame::FieldSite &field, J value) noexcept {
  jfieldID id = frame::FieldIn(env, cls, field);
  if (id == nullptr) return false;
  frame::FieldCalls<J>::Write(env, proxy, id, value);
  return true;
}

// Builds the proxy from a class that is found and initialised: constructor with a marker, handle,
// delete_c_object = false and, for the string classes, stringSize. Returns a new local reference, or
// null with the exception pending.
jobject NewProxy(JNIEnv *env, jclass cls, jmethodID ctor, jobject marker, const char *class_name,
                 const void *address) noexcept {
  // The Java constructor runs here, under the registry lock.
  frame::LocalRef<jobject> proxy(env, env->NewObject(cls, ctor, marker));
  if (!proxy.ok() || env->ExceptionCheck()) return nullptr;

  static frame::FieldSite handle{frame::kHandleField, frame::kAddressSig};
  static frame::FieldSite owns{frame::kOwnsField, frame::kBooleanSig};
  static frame::FieldSite string_size{frame::kStringSizeField, frame::kIntSig};
  if (!SetProxyField<QEVDJAddress>(env, cls, proxy.get(), handle, frame::PtrToHandle(address)) ||
      !SetProxyField<jboolean>(env, cls, proxy.get(), owns, JNI_FALSE)) {
    return nullptr;
  }
  const StringUnit unit = StringUnitOf(class_name);
  if (unit != StringUnit::kNone &&
      !SetProxyField<jint>(env, cls, proxy.get(), string_size, StringLength(unit, address))) {
    return nullptr;
  }
  return proxy.release();
}

}  // namespace
}  // namespace qev::registry

QEV_EXPORT jobject JNICALL QEVDJGetorCreateJavaObject(JNIEnv *env, const char *className,
                                                      const void *cAddress) noexcept {
  using namespace qev;
  if (env->ExceptionCheck()) return nullptr;
  if (!frame::RequireArgument(env, className, "class name")) return nullptr;
  const std::uintptr_t key = frame::AddressKey(cAddress);
  if (cAddress != nullptr) {
    jobject entered = nullptr;
    if (!registry::TryFind(key, &entered)) {
      registry::ThrowLockFailure(env);
      return nullptr;
    }
    if (entered != nullptr) return entered;
  }
  // The class is found and initialised before the lock is taken (GetMethodID initialises it): its
  // static initialiser may create wrappers, and when another thread is running it, that thread needs
  // the registry lock to finish while this one waits for the initialisation.
  if (!registry::CheckClassName(env, className)) return nullptr;
  frame::LocalRef<jclass> cls(env, env->FindClass(className));
  if (!cls.ok()) return nullptr;
#if QEV_FAST_BUILD
  frame::ForgetUnloadedBase(env);
#endif
  static frame::MethodSite proxy_ctor{frame::kCtorName, frame::kProxyCtorSig};
  jmethodID ctor = frame::MethodIn(env, cls.get(), proxy_ctor);
  if (ctor == nullptr) return nullptr;
  // The class's twins are bound before the lock is taken, and before the proxy exists.
  registry::MeetClassNamed(env, cls.get(), className);
  frame::LocalRef<jobject> marker(env, QEVDJgetNCObject(env));
  if (!marker.ok()) return nullptr;
  // Held from the second look-up to the end, across the Java constructor: natives that the
  // constructor calls on this thread re-enter it, registry calls of other threads wait.
  registry::ScopedLock lock;
  if (!lock.ok()) {
    registry::ThrowLockFailure(env);
    return nullptr;
  }
  if (cAddress != nullptr) {
    if (jobject entered = registry::FindHeld(key)) return entered;
  }
  return registry::NewProxy(env, cls.get(), ctor, marker.get(), className, cAddress);
}

QEV_EXPORT jobject JNICALL QEVDJgetNCObject(JNIEnv *env) noexcept {
  using namespace qev;
  if (env->ExceptionCheck()) return nullptr;
  frame::LocalRef<jclass> cls(env, env->FindClass(frame::kNullConstructorClass));
  if (!cls.ok()) return nullptr;
  static frame::MethodSite no_arg_ctor{frame::kCtorName, frame::kNoArgVoidSig};
  jmethodID ctor = frame::MethodIn(env, cls.get(), no_arg_ctor);
  if (ctor == nullptr) return nullptr;
  return env->NewObject(cls.get(), ctor);
}
