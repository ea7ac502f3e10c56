// The array accessors for generated code: copies between C buffers and Java arrays of value objects,
// plain (one template stamped from the row list) or through the character conversion rules.
//
// A null array or a null C buffer copies nothing (and makes no converter), like n <= 0; so does a
// call made while an exception is pending.
//
// Every accessor walks indices 0 to n-1 with the same two element steps. Each element's local
// references are deleted when the element is done, so any n fits in the caller's local frame. The
// walk stops at the first element whose JNI or converter call leaves an exception pending and returns
// with it pending; no further JNI call is made.
#include "access/accessor_rows.h"
#include "access/char_rules.h"
#include "frame/convert.h"
#include "frame/field_lookup.h"
#include "frame/jni_guards.h"
#include "frame/names.h"

namespace qev::access {
namespace {

using frame::ToC;
using frame::ToJava;

inline jvalue AsJValue(jchar v) noexcept {
  jvalue j;
  j.c = v;
  return j;
}
inline jvalue AsJValue(jbyte v) noexcept {
  jvalue j;
  j.b = v;
  return j;
}
inline jvalue AsJValue(jint v) noexcept {
  jvalue j;
  j.i = v;
  return j;
}
inline jvalue AsJValue(jlong v) noexcept {
  jvalue j;
  j.j = v;
  return j;
}

// A value class and its one-argument constructor, looked up once per call. !ok() with
// NoClassDefFoundError or NoSuchMethodError pending.
class ValueClass {
 public:
  ValueClass(JNIEnv *env, const char *name, const frame::MethodSite &ctor) noexcept
      : class_(env, env->FindClass(name)) {
    if (class_.ok()) ctor_ = frame::MethodIn(env, class_.get(), ctor);
  }
  bool ok() const noexcept { return ctor_ != nullptr; }
  jclass get() const noexcept { return class_.get(); }
  jmethodID ctor() const noexcept { return ctor_; }

 private:
  frame::LocalRef<jclass> class_;
  jmethodID ctor_ = nullptr;
};

// Reads the field value_field (a `value` of some signature) of element i. Each element's own class is
// asked, so elements may be of different subclasses. A null element reads as 0. False with the exception
// pending when the index is beyond the array or the element has no such field.
template <typename J>
bool ReadElement(JNIEnv *env, jobjectArray array, jint i, const frame::FieldSite &value_field, J *value) noexcept {
  frame::LocalRef<jobject> element(env, env->GetObjectArrayElement(array, i));
  if (!element.ok()) {
    // Null is a null element, or an index beyond the array with the exception pending. A non-null
    // element never comes with an exception, so only this case needs the check.
    if (env->ExceptionCheck()) return false;
    *value = J{};
    return true;
  }
  // Nothing is pending here (the accessor checked on entry and stops at the first failure), so the
  // element's class is asked directly; its reference is deleted, as one per element would pile up.
  frame::LocalRef<jclass> cls(env, env->GetObjectClass(element.get()));
  if (!cls.ok()) return false;
  jfieldID field = frame::FieldIn(env, cls.get(), value_field);
  if (field == nullptr) return false;
  *value = frame::FieldCalls<J>::Read(env, element.get(), field);
  return true;
}

// Stores a new value object made from `value` at index i, replacing the element. False with the
// exception pending when the object cannot be made, the index is beyond the array or the array does
// not accept the value class.
template <typename J>
bool StoreElement(JNIEnv *env, jobjectArray array, jint i, const ValueClass &value_class, J value) noexcept {
  const jvalue args[1] = {AsJValue(value)};
  frame::LocalRef<jobject> object(env, env->NewObjectA(value_class.get(), value_class.ctor(), args));
  if (!object.ok()) return false;  // NewObjectA gives null exactly when it throws
  env->SetObjectArrayElement(array, i, object.get());
  return !env->ExceptionCheck();
}

// The twelve plain accessors: C element type C, Java type J of the field `value`.
template <typename C, typename J>
struct PlainArray {
  static void Get(JNIEnv *env, jobjectArray array, jint n, C *buffer, const frame::FieldSite &value_field) noexcept {
    if (array == nullptr || buffer == nullptr || frame::Pending(env)) return;
    for (jint i = 0; i < n; ++i) {
      J value{};
      if (!ReadElement<J>(env, array, i, value_field, &value)) return;
      buffer[i] = ToC<C>(value);
    }
  }

  static void Set(JNIEnv *env, jobjectArray array, jint n, const C *buffer, const char *class_name,
                  const frame::MethodSite &ctor) noexcept {
    if (array == nullptr || buffer == nullptr || frame::Pending(env)) return;
    const ValueClass value_class(env, class_name, ctor);
    if (!value_class.ok()) return;
    for (jint i = 0; i < n; ++i) {
      if (!StoreElement<J>(env, array, i, value_class, ToJava<J>(buffer[i]))) return;
    }
  }
};

// The converting getters: the character `value` of each element through an encoding rule (the rule
// converts jchar to Out), stored as C. One converter serves the whole call; it is made even for n <= 0.
template <typename Rule, typename Out, typename C>
void EncodeValuesToBuffer(JNIEnv *env, jobjectArray array, jint n, C *buffer) noexcept {
  if (array == nullptr || buffer == nullptr || frame::Pending(env)) return;
  const Rule rule(env);
  if (!rule.ok()) return;
  static frame::FieldSite value_field{frame::kValueField, frame::kCharSig};
  for (jint i = 0; i < n; ++i) {
    jchar character = 0;
    if (!ReadElement<jchar>(env, array, i, value_field, &character)) return;
    Out converted{};
    if (!rule.Apply(character, &converted)) return;
    buffer[i] = ToC<C>(converted);
  }
}

// The converting setters: each C element (as In) through a decoding rule into a Java character, stored
// as a new object of the value class.
template <typename Rule, typename In, typename C>
void DecodeBufferToValues(JNIEnv *env, jobjectArray array, jint n, const C *buffer, const char *class_name) noexcept {
  if (array == nullptr || buffer == nullptr || frame::Pending(env)) return;
  static frame::MethodSite ctor{frame::kCtorName, frame::kCharCtorSig};
  const ValueClass value_class(env, class_name, ctor);
  if (!value_class.ok()) return;
  const Rule rule(env);
  if (!rule.ok()) return;
  for (jint i = 0; i < n; ++i) {
    jchar character = 0;
    if (!rule.Apply(static_cast<In>(buffer[i]), &character)) return;
    if (!StoreElement<jchar>(env, array, i, value_class, character)) return;
  }
}

}  // namespace
}  // namespace qev::access

#define QEV_STAMP_PLAIN_ARRAY(Name, C, class_name, J, signature, ctor_signature)                                     \
  QEV_EXPORT void JNICALL QEVDJget##Name##Array(JNIEnv *env, jobjectArray array, jint n, C *buffer) noexcept {       \
    static qev::frame::FieldSite value_field{qev::frame::kValueField, qev::frame::signature};                        \
    qev::access::PlainArray<C, J>::Get(env, array, n, buffer, value_field);                                          \
  }                                                                                                                  \
  QEV_EXPORT void JNICALL QEVDJset##Name##Array(JNIEnv *env, jobjectArray array, jint n, const C *buffer) noexcept { \
    static qev::frame::MethodSite ctor{qev::frame::kCtorName, qev::frame::ctor_signature};                           \
    qev::access::PlainArray<C, J>::Set(env, array, n, buffer, qev::frame::class_name, ctor);                         \
  }

QEV_PLAIN_ARRAY_ROWS(QEV_STAMP_PLAIN_ARRAY)

#undef QEV_STAMP_PLAIN_ARRAY

QEV_EXPORT void JNICALL QEVDJgetUCharArray1_1(JNIEnv *env, jobjectArray array, jint n, unsigned char *buffer) noexcept {
  qev::access::EncodeValuesToBuffer<qev::access::NarrowEncoding, jbyte>(env, array, n, buffer);
}

QEV_EXPORT void JNICALL QEVDJsetUCharArray1_1(JNIEnv *env, jobjectArray array, jint n,
                                              const unsigned char *buffer) noexcept {
  qev::access::DecodeBufferToValues<qev::access::NarrowDecoding, jbyte>(env, array, n, buffer, qev::frame::kUcharClass);
}

QEV_EXPORT void JNICALL QEVDJgetWCharArray1_1(JNIEnv *env, jobjectArray array, jint n, jchar *buffer) noexcept {
  qev::access::EncodeValuesToBuffer<qev::access::WideEncoding, jchar>(env, array, n, buffer);
}

QEV_EXPORT void JNICALL QEVDJsetWCharArray1_1(JNIEnv *env, jobjectArray array, jint n, const jchar *buffer) noexcept {
  qev::access::DecodeBufferToValues<qev::access::WideDecoding, jchar>(env, array, n, buffer, qev::frame::kWcharClass);
}
