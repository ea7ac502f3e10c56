// The six character conversion rules of the library, defined once: narrow and wide encoding, byte-pair
// decoding and encoding, narrow and wide decoding. The character bridge, the array accessors and the
// RWCHAR wrapper apply them; none restates them.
//
// Two parties share the work. The Java class QEVJConvert decides which bytes stand for a Java
// character (narrow and wide encoding, narrow and wide decoding call it). The C library decides, in
// the process's current locale, which wide character stands for a multibyte form (byte-pair decoding
// and encoding). The library's wide character is one 16-bit unit (jchar); the C library's wchar_t may
// be wider, and a character that does not fit 16 bits has no form here.
#ifndef QEV_ACCESS_CHAR_RULES_H_
#define QEV_ACCESS_CHAR_RULES_H_

#include <jni.h>

#include <cstddef>

#include "frame/field_lookup.h"
#include "frame/jni_guards.h"

namespace qev::access {

// ---- C-library halves, without JNI. Thread-safe: each call keeps its own conversion state. ----

// The multibyte form of a wide character as it travels to Java: its first two bytes, the second 0
// for a one-byte form; {0, 0} when the character has no form in the current locale.
struct BytePair {
  jbyte bytes[2];
};

// Decodes the multibyte form at the start of bytes[0, length) in the current locale, examining at
// most the first two bytes and never more than `length`. When they begin with one complete form whose
// wide character fits 16 bits, stores it in *wide (a first byte of 0 gives 0) and returns true.
// Otherwise (no byte, a lone lead byte, an invalid byte, a form longer than two bytes) returns false
// and leaves *wide as it was.
bool DecodeMultibyte(const jbyte *bytes, std::size_t length, jchar *wide) noexcept;

// The multibyte form of `wide` in the current locale, cut to its first two bytes. A surrogate unit,
// and a character that the locale cannot represent, give {0, 0}.
BytePair EncodeMultibyte(jchar wide) noexcept;

// ---- The rules as the JNI side applies them. ----

// Byte-pair decoding: DecodeMultibyte over the first two elements of a Java byte array (only those
// the array has). The array is read, never written. False with *wide unchanged when the bytes do not
// form a character or the array is null (nothing pending).
bool DecodeBytePair(JNIEnv *env, jbyteArray array, jchar *wide) noexcept;

// Byte-pair encoding: a new two-element Java byte array holding EncodeMultibyte(wide). The caller
// owns the local reference. Null with OutOfMemoryError pending when the array cannot be made.
jbyteArray EncodeBytePair(JNIEnv *env, jchar wide) noexcept;

// One QEVJConvert object, made through its no-argument constructor for one export call, with the ID
// of the one method that the call's rule uses. Owns its local references. !ok() when the class, the
// constructor, the object or the method could not be had; the Java exception stays pending.
class Converter {
 public:
  Converter(JNIEnv *env, const frame::MethodSite &method) noexcept;
  Converter(const Converter &) = delete;
  Converter &operator=(const Converter &) = delete;

  bool ok() const noexcept { return method_ != nullptr; }
  JNIEnv *env() const noexcept { return env_; }
  jobject object() const noexcept { return object_.get(); }
  jmethodID method() const noexcept { return method_; }

 private:
  JNIEnv *env_;
  frame::LocalRef<jclass> class_;
  frame::LocalRef<jobject> object_;
  jmethodID method_ = nullptr;
};

// Each rule below owns the converter of one call (and whatever else it reuses across characters).
// Apply returns false when a Java exception is pending (the converter threw, or an array could not be
// made); the caller then stops and returns with it pending.

// Narrow encoding: the byte that QEVJConvert.getCharEnc gives for a Java character, which it receives
// whole (all 16 bits).
class NarrowEncoding {
 public:
  explicit NarrowEncoding(JNIEnv *env) noexcept;
  bool ok() const noexcept { return converter_.ok(); }
  bool Apply(jchar character, jbyte *narrow) const noexcept;

 private:
  Converter converter_;
};

// Wide encoding: byte-pair decoding of the bytes that QEVJConvert.getWideCharEnc gives for a Java
// character. Each character starts from 0, so one whose bytes do not form a character gives 0.
class WideEncoding {
 public:
  explicit WideEncoding(JNIEnv *env) noexcept;
  bool ok() const noexcept { return converter_.ok(); }
  bool Apply(jchar character, jchar *wide) const noexcept;

 private:
  Converter converter_;
};

// Narrow decoding: the Java character that QEVJConvert.returnChar gives for a one-element array
// holding the byte. One such array serves every byte of the call.
class NarrowDecoding {
 public:
  explicit NarrowDecoding(JNIEnv *env) noexcept;
  bool ok() const noexcept { return converter_.ok() && scratch_.ok(); }
  bool Apply(jbyte narrow, jchar *character) const noexcept;

 private:
  Converter converter_;
  frame::LocalRef<jbyteArray> scratch_;
};

// Wide decoding: the Java character that QEVJConvert.returnWChar gives for the byte pair of a wide
// character (byte-pair encoding; a new pair for every character).
class WideDecoding {
 public:
  explicit WideDecoding(JNIEnv *env) noexcept;
  bool ok() const noexcept { return converter_.ok(); }
  bool Apply(jchar wide, jchar *character) const noexcept;

 private:
  Converter converter_;
};

}  // namespace qev::access

#endif  // QEV_ACCESS_CHAR_RULES_H_
