// C++ side of the converter test double (helpers/.../ConvertDouble.java) and a scoped C locale, for the
// tests of the character bridge, the array accessors and the character wrappers.
#ifndef QEV_TESTS_CONVERT_DOUBLE_H_
#define QEV_TESTS_CONVERT_DOUBLE_H_

#include <gtest/gtest.h>
#include <jni.h>

#include <clocale>
#include <string>
#include <vector>

namespace qev_test {

inline constexpr char kConvertDouble[] = "com/zelmo/qev/nuv/j2cppaccess/ConvertDouble";

// Drives ConvertDouble's static fields and methods. Installs the double (or a real converter in a
// given charset) on construction and uninstalls it on destruction.
class ConvertDoubleScope {
 public:
  // charset null: the scripted double; otherwise a real QEVJConvert in that Java charset.
  ConvertDoubleScope(JNIEnv *env, const char *charset = nullptr) : env_(env) {
    cls_ = env_->FindClass(kConvertDouble);
    if (charset == nullptr) {
      CallStaticVoid("install", "()V");
    } else {
      jstring name = env_->NewStringUTF(charset);
      CallStaticVoid("installCharset", "(Ljava/lang/String;)V", name);
      env_->DeleteLocalRef(name);
    }
  }
  ~ConvertDoubleScope() {
    CallStaticVoid("uninstall", "()V");
    env_->DeleteLocalRef(cls_);
  }
  ConvertDoubleScope(const ConvertDoubleScope &) = delete;
  ConvertDoubleScope &operator=(const ConvertDoubleScope &) = delete;

  int constructions() { return StaticInt("constructions"); }
  int calls() { return StaticInt("calls"); }
  void NullWideForms(bool on) {
    env_->SetStaticBooleanField(cls_, env_->GetStaticFieldID(cls_, "nullWideForm", "Z"), on ? JNI_TRUE : JNI_FALSE);
  }
  void ThrowAtCall(int call) { env_->SetStaticIntField(cls_, env_->GetStaticFieldID(cls_, "throwAtCall", "I"), call); }

  // The characters handed to getCharEnc / getWideCharEnc, in order.
  std::u16string characters() {
    jobject sb =
        env_->GetStaticObjectField(cls_, env_->GetStaticFieldID(cls_, "characters", "Ljava/lang/StringBuilder;"));
    jclass sb_class = env_->GetObjectClass(sb);
    auto str = static_cast<jstring>(
        env_->CallObjectMethod(sb, env_->GetMethodID(sb_class, "toString", "()Ljava/lang/String;")));
    EXPECT_FALSE(env_->ExceptionCheck());
    std::u16string result(static_cast<std::size_t>(env_->GetStringLength(str)), u'\0');
    env_->GetStringRegion(str, 0, env_->GetStringLength(str), reinterpret_cast<jchar *>(result.data()));
    env_->DeleteLocalRef(str);
    env_->DeleteLocalRef(sb_class);
    env_->DeleteLocalRef(sb);
    return result;
  }

  // Makes getWideCharEnc answer the given bytes (one Java array, kept by the double) for c.
  void PutWideForm(jchar c, const std::vector<jbyte> &form) {
    jbyteArray array = NewBytes(env_, form);
    CallStaticVoid("putWideForm", "(C[B)V", c, array);
    env_->DeleteLocalRef(array);
  }

  // The contents of the array that getWideCharEnc returned last.
  std::vector<jbyte> LastWideForm() {
    auto array =
        static_cast<jbyteArray>(env_->GetStaticObjectField(cls_, env_->GetStaticFieldID(cls_, "lastWideForm", "[B")));
    std::vector<jbyte> bytes = Bytes(env_, array);
    env_->DeleteLocalRef(array);
    return bytes;
  }

  // The arrays handed to returnChar / returnWChar, in order.
  std::vector<std::vector<jbyte>> received() {
    jmethodID count = env_->GetStaticMethodID(cls_, "receivedCount", "()I");
    jmethodID at = env_->GetStaticMethodID(cls_, "receivedAt", "(I)[B");
    const jint n = env_->CallStaticIntMethod(cls_, count);
    EXPECT_FALSE(env_->ExceptionCheck());
    std::vector<std::vector<jbyte>> result;
    for (jint i = 0; i < n; ++i) {
      auto array = static_cast<jbyteArray>(env_->CallStaticObjectMethod(cls_, at, i));
      EXPECT_FALSE(env_->ExceptionCheck());
      result.push_back(Bytes(env_, array));
      env_->DeleteLocalRef(array);
    }
    return result;
  }

  static jbyteArray NewBytes(JNIEnv *env, const std::vector<jbyte> &bytes) {
    jbyteArray array = env->NewByteArray(static_cast<jsize>(bytes.size()));
    env->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()), bytes.data());
    return array;
  }
  static std::vector<jbyte> Bytes(JNIEnv *env, jbyteArray array) {
    if (array == nullptr) return {};
    std::vector<jbyte> bytes(static_cast<std::size_t>(env->GetArrayLength(array)));
    env->GetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()), bytes.data());
    return bytes;
  }

 private:
  template <typename... Args>
  void CallStaticVoid(const char *name, const char *sig, Args... args) {
    jmethodID m = env_->GetStaticMethodID(cls_, name, sig);
    ASSERT_NE(m, nullptr) << name;
    env_->CallStaticVoidMethod(cls_, m, args...);
    ASSERT_FALSE(env_->ExceptionCheck()) << name;
  }
  int StaticInt(const char *name) { return env_->GetStaticIntField(cls_, env_->GetStaticFieldID(cls_, name, "I")); }

  JNIEnv *env_;
  jclass cls_ = nullptr;
};

// Sets the process's C locale for one scope and restores the previous one. The library never sets
// the locale; tests do, to run the C side in the encoding they pair with a converter.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char *name) {
    const char *previous = std::setlocale(LC_ALL, nullptr);
    previous_ = previous != nullptr ? previous : "C";
    ok_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~ScopedLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
  ScopedLocale(const ScopedLocale &) = delete;
  ScopedLocale &operator=(const ScopedLocale &) = delete;
  bool ok() const { return ok_; }

 private:
  std::string previous_;
  bool ok_ = false;
};

}  // namespace qev_test

#endif  // QEV_TESTS_CONVERT_DOUBLE_H_
