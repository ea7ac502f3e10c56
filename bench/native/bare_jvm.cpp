// Bare sequences of the QEVDJ exports that generated C++ code calls: the JNI calls each export must
// make, in its order, without null tests, exception checks or local-reference deletion. Where an
// export loops over array elements, the bare loop deletes each element's local references as it
// goes, since without that a loop over more than a handful of elements is not valid JNI.
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>

#include "bare_api.h"
#include "bare_fields.h"
#include "bare_registry.h"

namespace qevbench {
namespace {

#define QEVBENCH_PACKAGE "com/zelmo/qev/nuv/j2cppaccess/"
constexpr char kNullConstructor[] = QEVBENCH_PACKAGE "__NullConstructor_";
constexpr char kProxyCtorSig[] = "(L" QEVBENCH_PACKAGE "__NullConstructor_;)V";
constexpr char kConvert[] = QEVBENCH_PACKAGE "QEVJConvert";
constexpr char kUint[] = QEVBENCH_PACKAGE "UINT";
constexpr const char *kStringClasses[] = {QEVBENCH_PACKAGE "PCHAR", QEVBENCH_PACKAGE "PSCHAR",
                                          QEVBENCH_PACKAGE "PUCHAR", QEVBENCH_PACKAGE "PWCHAR"};
#undef QEVBENCH_PACKAGE

// FindClass, GetMethodID(<init>), NewObject: a new QEVJConvert, with its class.
jobject NewConverter(JNIEnv *env, jclass *cls) noexcept {
  *cls = env->FindClass(kConvert);
  jmethodID ctor = env->GetMethodID(*cls, "<init>", "()V");
  return env->NewObject(*cls, ctor);
}

jchar ReadChar(JNIEnv *env, jobject obj) noexcept {
  jclass cls = env->GetObjectClass(obj);
  jfieldID field = env->GetFieldID(cls, kValue, "C");
  return env->GetCharField(obj, field);
}

}  // namespace
}  // namespace qevbench

using namespace qevbench;

QEVBENCH_API jint BareGetInt(JNIEnv *env, jobject obj) noexcept {
  jclass cls = env->GetObjectClass(obj);
  jfieldID field = env->GetFieldID(cls, kValue, "I");
  return env->GetIntField(obj, field);
}

QEVBENCH_API void BareSetInt(JNIEnv *env, jobject obj, jint value) noexcept {
  jclass cls = env->GetObjectClass(obj);
  jfieldID field = env->GetFieldID(cls, kValue, "I");
  env->SetIntField(obj, field, value);
}

QEVBENCH_API QEVDJAddress BareGetHandle(JNIEnv *env, jobject obj) noexcept { return ReadHandle(env, obj); }

// Under the registry lock throughout: the entered reference, or a new proxy built through the marker
// constructor, with handle, delete_c_object = false and (for the four string classes) stringSize.
QEVBENCH_API jobject BareGetOrCreate(JNIEnv *env, const char *class_name, const void *c_address) noexcept {
  std::lock_guard<std::recursive_mutex> lock(BareRegistryLock());
  if (c_address != nullptr) {
    if (jobject entered = BareRegistryFindLocked(c_address)) return entered;
  }
  jclass cls = env->FindClass(class_name);
  jmethodID ctor = env->GetMethodID(cls, "<init>", kProxyCtorSig);
  jclass marker_class = env->FindClass(kNullConstructor);
  jmethodID marker_ctor = env->GetMethodID(marker_class, "<init>", "()V");
  jobject marker = env->NewObject(marker_class, marker_ctor);
  jobject proxy = env->NewObject(cls, ctor, marker);
  SetAddressField(env, proxy, env->GetFieldID(cls, kHandle, QEVDJ_ADDRESS_SIG), AddressOf(c_address));
  env->SetBooleanField(proxy, env->GetFieldID(cls, kOwns, "Z"), JNI_FALSE);
  for (const char *string_class : kStringClasses) {
    if (std::strcmp(class_name, string_class) == 0) {
      // Not reached by the benchmark, which asks for a non-string class; kept so the comparison
      // includes the class-name test every creation makes.
      env->SetIntField(proxy, env->GetFieldID(cls, "stringSize", "I"), 0);
      break;
    }
  }
  return proxy;
}

QEVBENCH_API char BareGetChar(JNIEnv *env, jobject obj) noexcept {
  const jchar character = ReadChar(env, obj);
  jclass cls = nullptr;
  jobject converter = NewConverter(env, &cls);
  jmethodID method = env->GetMethodID(cls, "getCharEnc", "(C)B");
  return static_cast<char>(env->CallByteMethod(converter, method, character));
}

QEVBENCH_API jchar BareGetWChar(JNIEnv *env, jobject obj) noexcept {
  const jchar character = ReadChar(env, obj);
  jclass cls = nullptr;
  jobject converter = NewConverter(env, &cls);
  jmethodID method = env->GetMethodID(cls, "getWideCharEnc", "(C)[B");
  auto form = static_cast<jbyteArray>(env->CallObjectMethod(converter, method, character));
  jbyte *bytes = env->GetByteArrayElements(form, nullptr);
  wchar_t wide = 0;
  std::mbtowc(&wide, reinterpret_cast<const char *>(bytes), 2);
  env->ReleaseByteArrayElements(form, bytes, JNI_ABORT);
  return static_cast<jchar>(wide);
}

QEVBENCH_API void BareSetChar(JNIEnv *env, jobject obj, jchar value) noexcept {
  jclass cls = env->GetObjectClass(obj);
  jfieldID field = env->GetFieldID(cls, kValue, "C");
  env->SetCharField(obj, field, value);
}

QEVBENCH_API void BareGetUIntArray(JNIEnv *env, jobjectArray array, jint n, unsigned int *buffer) noexcept {
  for (jint i = 0; i < n; ++i) {
    jobject element = env->GetObjectArrayElement(array, i);
    jclass cls = env->GetObjectClass(element);
    jfieldID field = env->GetFieldID(cls, kValue, "J");
    buffer[i] = static_cast<unsigned int>(env->GetLongField(element, field));
    env->DeleteLocalRef(cls);
    env->DeleteLocalRef(element);
  }
}

QEVBENCH_API void BareSetUIntArray(JNIEnv *env, jobjectArray array, jint n, const unsigned int *buffer) noexcept {
  jclass cls = env->FindClass(kUint);
  jmethodID ctor = env->GetMethodID(cls, "<init>", "(J)V");
  for (jint i = 0; i < n; ++i) {
    jobject value = env->NewObject(cls, ctor, static_cast<jlong>(buffer[i]));
    env->SetObjectArrayElement(array, i, value);
    env->DeleteLocalRef(value);
  }
}

QEVBENCH_API void BareGetUCharArrayConverting(JNIEnv *env, jobjectArray array, jint n, unsigned char *buffer) noexcept {
  jclass converter_class = nullptr;
  jobject converter = NewConverter(env, &converter_class);
  jmethodID method = env->GetMethodID(converter_class, "getCharEnc", "(C)B");
  for (jint i = 0; i < n; ++i) {
    jobject element = env->GetObjectArrayElement(array, i);
    jclass cls = env->GetObjectClass(element);
    jfieldID field = env->GetFieldID(cls, kValue, "C");
    const jchar character = env->GetCharField(element, field);
    buffer[i] = static_cast<unsigned char>(env->CallByteMethod(converter, method, character));
    env->DeleteLocalRef(cls);
    env->DeleteLocalRef(element);
  }
}
