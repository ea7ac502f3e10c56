// RAII guards, one per JNI acquire/release pair. A guard whose acquire failed is !ok(), leaves the
// Java exception that the failure raised pending, and releases nothing.
#ifndef QEV_FRAME_JNI_GUARDS_H_
#define QEV_FRAME_JNI_GUARDS_H_

#include <jni.h>

namespace qev::frame {

// True when a Java exception is pending. Every entry that makes JNI calls asks first and, when one
// is, returns its neutral value without any other JNI call: generated code chains several entries in
// one native frame, and JNI allows nothing but a few calls while an exception is pending.
inline bool Pending(JNIEnv *env) noexcept { return env->ExceptionCheck() == JNI_TRUE; }

// Holds a local reference and deletes it on scope exit. Null (nothing to delete) is !ok().
// Usage: LocalRef<jclass> cls(env, env->GetObjectClass(obj)); if (!cls.ok()) return;
template <typename T>
class LocalRef {
 public:
  LocalRef(JNIEnv *env, T ref) noexcept : env_(env), ref_(ref) {}
  ~LocalRef() {
    if (ref_ != nullptr) env_->DeleteLocalRef(ref_);
  }
  LocalRef(const LocalRef &) = delete;
  LocalRef &operator=(const LocalRef &) = delete;

  bool ok() const noexcept { return ref_ != nullptr; }
  T get() const noexcept { return ref_; }
  // Hands the reference to the caller, who then owns it.
  [[nodiscard]] T release() noexcept {
    T ref = ref_;
    ref_ = nullptr;
    return ref;
  }

 private:
  JNIEnv *env_;
  T ref_;
};

// Modified UTF-8 bytes of a Java string: GetStringUTFChars -> ReleaseStringUTFChars.
// A null string or a failed acquire is !ok(); the failure leaves OutOfMemoryError pending.
// Usage: Utf8Chars utf(env, s); if (!utf.ok()) return; use utf.get();
class Utf8Chars {
 public:
  Utf8Chars(JNIEnv *env, jstring str) noexcept
      : env_(env), str_(str), chars_(str != nullptr ? env->GetStringUTFChars(str, nullptr) : nullptr) {}
  ~Utf8Chars() {
    if (chars_ != nullptr) env_->ReleaseStringUTFChars(str_, chars_);
  }
  Utf8Chars(const Utf8Chars &) = delete;
  Utf8Chars &operator=(const Utf8Chars &) = delete;

  bool ok() const noexcept { return chars_ != nullptr; }
  const char *get() const noexcept { return chars_; }

 private:
  JNIEnv *env_;
  jstring str_;
  const char *chars_;
};

// Elements of a Java byte array: GetByteArrayElements -> ReleaseByteArrayElements with the mode
// fixed at construction (kReadOnly: JNI_ABORT, nothing written back; kCommit: 0).
// A null array or a failed acquire is !ok().
// Usage: ByteElements bytes(env, a, ByteElements::kReadOnly); if (!bytes.ok()) return;
class ByteElements {
 public:
  enum Mode { kReadOnly, kCommit };

  ByteElements(JNIEnv *env, jbyteArray array, Mode mode) noexcept
      : env_(env),
        array_(array),
        mode_(mode),
        length_(array != nullptr ? env->GetArrayLength(array) : 0),
        elements_(array != nullptr ? env->GetByteArrayElements(array, nullptr) : nullptr) {}
  ~ByteElements() {
    if (elements_ != nullptr) env_->ReleaseByteArrayElements(array_, elements_, mode_ == kReadOnly ? JNI_ABORT : 0);
  }
  ByteElements(const ByteElements &) = delete;
  ByteElements &operator=(const ByteElements &) = delete;

  bool ok() const noexcept { return elements_ != nullptr; }
  jbyte *get() const noexcept { return elements_; }
  jsize length() const noexcept { return length_; }

 private:
  JNIEnv *env_;
  jbyteArray array_;
  Mode mode_;
  jsize length_;
  jbyte *elements_;
};

// A local frame: PushLocalFrame -> PopLocalFrame(nullptr). !ok() when the push failed
// (OutOfMemoryError pending). Usage: LocalFrame frame(env, 8); if (!frame.ok()) return;
class LocalFrame {
 public:
  LocalFrame(JNIEnv *env, jint capacity) noexcept : env_(env), pushed_(env->PushLocalFrame(capacity) == JNI_OK) {}
  ~LocalFrame() {
    if (pushed_) env_->PopLocalFrame(nullptr);
  }
  LocalFrame(const LocalFrame &) = delete;
  LocalFrame &operator=(const LocalFrame &) = delete;

  bool ok() const noexcept { return pushed_; }

 private:
  JNIEnv *env_;
  bool pushed_;
};

// A global reference that is deleted unless Commit() hands it on (to the registry).
// Null (NewGlobalRef failed, with or without an exception pending) is !ok().
// Usage: PendingGlobalRef ref(env, env->NewGlobalRef(obj)); if (entered) (void)ref.Commit();
class PendingGlobalRef {
 public:
  PendingGlobalRef(JNIEnv *env, jobject ref) noexcept : env_(env), ref_(ref) {}
  ~PendingGlobalRef() {
    if (ref_ != nullptr) env_->DeleteGlobalRef(ref_);
  }
  PendingGlobalRef(const PendingGlobalRef &) = delete;
  PendingGlobalRef &operator=(const PendingGlobalRef &) = delete;

  bool ok() const noexcept { return ref_ != nullptr; }
  jobject get() const noexcept { return ref_; }
  [[nodiscard]] jobject Commit() noexcept {
    jobject ref = ref_;
    ref_ = nullptr;
    return ref;
  }

 private:
  JNIEnv *env_;
  jobject ref_;
};

}  // namespace qev::frame

#endif  // QEV_FRAME_JNI_GUARDS_H_
