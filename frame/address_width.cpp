// The error for a Java side whose address fields have the other width than this library's.
#include "frame/address_width.h"

#include <cstdio>
#include <cstring>

#include "frame/jni_guards.h"
#include "frame/names.h"
#include "frame/throw.h"

namespace qev::frame {
namespace {

constexpr bool kWide = sizeof(QEVDJAddress) == 8;
// The Java type of an address in this target's jar and in the jar of the other width.
constexpr const char *kAddressType = kWide ? "long" : "int";
constexpr const char *kOtherAddressType = kWide ? "int" : "long";
constexpr const char *kOtherAddressSig = kWide ? kIntSig : kLongSig;

// The jar that a Java virtual machine of this library's width needs, and where the packages put it:
// the 64-bit jar is shared by every 64-bit architecture, a 32-bit architecture's jar comes with its
// library.
#if defined(__i386__)
#define QEV_JAR_OF_32_BIT_ARCHITECTURE "/usr/lib/i386-linux-gnu/qevtjs20/qevtjs20.jar (package libqevtjs20-jni:i386)"
#else
#define QEV_JAR_OF_32_BIT_ARCHITECTURE \
  "/usr/lib/<multiarch triplet>/qevtjs20/qevtjs20.jar (package libqevtjs20-jni of that architecture)"
#endif
constexpr const char *kJarNeeded =
    kWide ? "a 64-bit Java virtual machine needs the 64-bit jar, /usr/share/java/qevtjs20.jar (package "
            "libqevtjs20-java)"
          : "a 32-bit Java virtual machine needs the jar of its architecture, " QEV_JAR_OF_32_BIT_ARCHITECTURE;
#undef QEV_JAR_OF_32_BIT_ARCHITECTURE

// Writes the binary name of cls (Class.getName) into out; "a class" when it cannot be had or does not
// fit (a name is never cut, so the message stays modified UTF-8). Clears whatever its own steps raise.
// Nothing pending on entry.
void ClassNameOf(JNIEnv *env, jclass cls, char *out, std::size_t size) noexcept {
  std::snprintf(out, size, "a class");
  LocalRef<jclass> class_class(env, env->GetObjectClass(cls));
  jmethodID get_name =
      class_class.ok() ? env->GetMethodID(class_class.get(), kClassGetNameMethod, kClassGetNameSig) : nullptr;
  if (get_name == nullptr) {
    env->ExceptionClear();
    return;
  }
  LocalRef<jstring> name(env, static_cast<jstring>(env->CallObjectMethod(cls, get_name)));
  if (env->ExceptionCheck() == JNI_TRUE || !name.ok()) {
    env->ExceptionClear();
    return;
  }
  Utf8Chars chars(env, name.get());
  if (!chars.ok()) {
    env->ExceptionClear();
    return;
  }
  if (std::strlen(chars.get()) < size) std::snprintf(out, size, "%s", chars.get());
}

}  // namespace

void ExplainAddressWidth(JNIEnv *env, jclass cls, const char *name, const char *sig) noexcept {
  if (cls == nullptr || std::strcmp(sig, kAddressSig) != 0) return;
  if (std::strcmp(name, kHandleField) != 0 && std::strcmp(name, kOpaqueField) != 0) return;
  // The pending NoSuchFieldError is the failed lookup's: it is set aside while the field is looked up
  // with the other width's type, and raised again when that finds nothing either.
  LocalRef<jthrowable> failure(env, env->ExceptionOccurred());
  if (!failure.ok()) return;
  env->ExceptionClear();
  const bool other_width = env->GetFieldID(cls, name, kOtherAddressSig) != nullptr;
  if (!other_width) {
    env->ExceptionClear();
    env->Throw(failure.get());
    return;
  }
  char class_name[256];
  ClassNameOf(env, cls, class_name, sizeof class_name);
  char message[1024];
  std::snprintf(message, sizeof message,
                "qevtjs20: %s declares the address field %s as %s, as the Java side (qevtjs20.jar) of a %d-bit "
                "target does, but this native library and Java virtual machine are %d-bit, whose Java side "
                "declares it as %s: %s",
                class_name, name, kOtherAddressType, kWide ? 32 : 64, kWide ? 64 : 32, kAddressType, kJarNeeded);
  ThrowJava(env, JavaError::kUnsatisfiedLink, message);
}

}  // namespace qev::frame
