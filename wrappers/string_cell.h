// The natives of the string pointer wrappers PCHAR, PUCHAR, PSCHAR and PWCHAR: one template over the
// kind of text the buffer holds (bytes, or 16-bit units), whose members the build's generated
// Java_... definitions call. The byte strings and the wide string differ only in their Text policy.
#ifndef QEV_WRAPPERS_STRING_CELL_H_
#define QEV_WRAPPERS_STRING_CELL_H_

#include <jni.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "frame/jni_guards.h"
#include "frame/multibyte.h"
#include "frame/names.h"
#include "frame/seam.h"
#include "frame/throw.h"
#include "java_natives.h"  // the declarations that the natives defined here must match
#include "registry/protocols.h"
#include "wrappers/cell_access.h"

namespace qev::wrappers {

// A new Java byte array holding the `length` bytes at `data`. Null with an exception pending when the
// array cannot be made, or (OutOfMemoryError) when `length` exceeds the largest Java array.
inline jbyteArray NewJavaBytes(JNIEnv *env, const jbyte *data, std::size_t length) noexcept {
  if (length > static_cast<std::size_t>(std::numeric_limits<jsize>::max())) {
    frame::ThrowJavaF(env, frame::JavaError::kOutOfMemory, "a C string of %zu bytes does not fit a Java array", length);
    return nullptr;
  }
  jbyteArray array = env->NewByteArray(static_cast<jsize>(length));
  if (array == nullptr) return nullptr;  // OutOfMemoryError pending
  env->SetByteArrayRegion(array, 0, static_cast<jsize>(length), data);
  return array;
}

// Behaviour of a string wrapper whose buffer holds a zero-terminated string of Text::Unit. A buffer
// made for a text of `length` units holds length + 1 units, all zero before the text is written, so
// it always ends with a zero unit. The Text policy provides:
//   Unit                                       the buffer's element
//   kUnitName                                  "bytes" or "16-bit units", for messages
//   kHoldsModifiedUtf8                         whether FromUtf8 copies the modified UTF-8 form unchanged
//   kMayRefuse                                 whether the From... functions can refuse a text
//   FromUtf8(env, buffer, limit, utf, length)  writes at most `limit` units made from modified UTF-8
//   FromBytes(env, buffer, limit, bytes, count)   writes at most `limit` units made from a Java byte array
//   ToJavaString(env, buffer), ToJavaBytes(env, buffer)   read a live buffer
// The From... functions write into storage that is already zero, so they need not terminate. They
// return true when the whole text went in; false, with an exception pending, when it cannot (a
// conversion that stops part-way), and then what they wrote is discarded: a creation frees the new
// buffer, a write leaves the wrapper's buffer as it was.
//
// Every entry is noexcept and raises only Java exceptions. A null argument raises
// NullPointerException and changes nothing. The entries are the natives of the Java classes, which the
// virtual machine calls with no exception pending; each stops at the first failed JNI call.
template <typename Text>
struct StringCell {
  using Unit = typename Text::Unit;

  // An owned-or-not buffer (delete_c_object is set by the Java side) of size + 1 zero units.
  static void InitSize(JNIEnv *env, jobject self, jint size) noexcept {
    if (size < 0) {
      frame::ThrowJavaF(env, frame::JavaError::kNegativeArraySize, "string buffer size %d is negative",
                        static_cast<int>(size));
      return;
    }
    Create(env, self, static_cast<std::size_t>(size), [](Unit *) noexcept { return true; });
  }

  // A buffer of L + 1 units, L the length of the string's modified UTF-8 form in bytes.
  static void InitString(JNIEnv *env, jobject self, jstring text) noexcept {
    if (!frame::RequireArgument(env, text, "string")) return;
    frame::Utf8Chars utf(env, text);
    if (!utf.ok()) return;  // OutOfMemoryError pending
    const std::size_t length = std::strlen(utf.get());
    Create(env, self, length, [env, &utf, length](Unit *buffer) noexcept {
      return Text::FromUtf8(env, buffer, length, utf.get(), length);
    });
  }

  // A buffer of n + 1 units for an array of n bytes.
  static void InitBytes(JNIEnv *env, jobject self, jbyteArray bytes) noexcept {
    if (!frame::RequireArgument(env, bytes, "byte array")) return;
    // Read-only: nothing is written back to the array, so its elements are released without a copy.
    frame::ByteElements elements(env, bytes, frame::ByteElements::kReadOnly);
    if (!elements.ok()) return;  // OutOfMemoryError pending
    const auto count = static_cast<std::size_t>(elements.length());
    Create(env, self, count, [env, &elements, count](Unit *buffer) noexcept {
      return Text::FromBytes(env, buffer, count, elements.get(), count);
    });
  }

  // The string in the buffer; "" when the handle is 0.
  static jstring ToString(JNIEnv *env, jobject self) noexcept {
    const Unit *buffer = CellOf<Unit>(env, self);
    if (buffer == nullptr) return env->ExceptionCheck() ? nullptr : env->NewStringUTF("");
    return Text::ToJavaString(env, buffer);
  }

  // The bytes of the string in the buffer, terminator excluded; when the handle is 0, the bytes of
  // one zero unit (NewByteArray fills the array with zeros).
  static jbyteArray ToBytes(JNIEnv *env, jobject self) noexcept {
    const Unit *buffer = CellOf<Unit>(env, self);
    if (buffer == nullptr) return env->ExceptionCheck() ? nullptr : env->NewByteArray(static_cast<jsize>(sizeof(Unit)));
    return Text::ToJavaBytes(env, buffer);
  }

  // Overwrites the first L + 1 units of the buffer with the string. Nothing is stored when the handle
  // is 0, when the library allocated the buffer and it is smaller (IndexOutOfBoundsException), or when
  // the Text refuses the string (its exception).
  static void SetString(JNIEnv *env, jobject self, jstring text) noexcept {
    if (!frame::RequireArgument(env, text, "string")) return;
    Unit *buffer = CellOf<Unit>(env, self);
    if (buffer == nullptr) return;
#if QEV_FAST_BUILD
    if constexpr (Text::kHoldsModifiedUtf8) {
      if (!frame::seam::BypassIdCaches() && SetModifiedUtf8(env, buffer, text)) return;
    }
#endif
    frame::Utf8Chars utf(env, text);
    if (!utf.ok()) return;
    const std::size_t length = std::strlen(utf.get());
    if (!Fits(env, buffer, length)) return;
    Overwrite(env, buffer, length, [env, &utf, length](Unit *target) noexcept {
      return Text::FromUtf8(env, target, length, utf.get(), length);
    });
  }

  // Overwrites the first n + 1 units of the buffer from an array of n bytes; units after them keep
  // their values behind the new terminator. Nothing is stored when the handle is 0, when the library
  // allocated the buffer and it is smaller (IndexOutOfBoundsException), or when the Text refuses the
  // bytes (its exception).
  static void SetBytes(JNIEnv *env, jobject self, jbyteArray bytes) noexcept {
    if (!frame::RequireArgument(env, bytes, "byte array")) return;
    Unit *buffer = CellOf<Unit>(env, self);
    if (buffer == nullptr) return;
#if QEV_FAST_BUILD
    if constexpr (sizeof(Unit) == 1) {
      if (!frame::seam::BypassIdCaches()) {
        SetByteText(env, buffer, bytes);
        return;
      }
    }
#endif
    frame::ByteElements elements(env, bytes, frame::ByteElements::kReadOnly);
    if (!elements.ok()) return;
    const auto count = static_cast<std::size_t>(elements.length());
    if (!Fits(env, buffer, count)) return;
    Overwrite(env, buffer, count, [env, &elements, count](Unit *target) noexcept {
      return Text::FromBytes(env, target, count, elements.get(), count);
    });
  }

  static void Finalize(JNIEnv *env, jobject self) noexcept {
    registry::ReleaseCell(env, self, registry::ReleaseMode::kFinalizer);
  }

 private:
#if QEV_FAST_BUILD
  // The fast build's SetString for a buffer that holds the modified UTF-8 form as it is: the form is
  // written straight into the buffer (GetStringUTFRegion), with no copy made and freed on the way. The
  // buffer ends up as SetString leaves it in the default build.
  // False, having done nothing, for a string whose form might be longer than GetStringUTFLength can
  // count (a jsize; up to three bytes per unit): the default path measures such a form itself.
  static bool SetModifiedUtf8(JNIEnv *env, Unit *buffer, jstring text) noexcept {
    const jsize units = env->GetStringLength(text);
    if (units > std::numeric_limits<jsize>::max() / 3) return false;
    const auto length = static_cast<std::size_t>(env->GetStringUTFLength(text));
    if (!Fits(env, buffer, length)) return true;
    // The region is the whole string, so the call cannot fail, and it allocates nothing.
    env->GetStringUTFRegion(text, 0, units, reinterpret_cast<char *>(buffer));
    buffer[length] = Unit{0};  // the virtual machine terminates the form too, but JNI does not say so
    return true;
  }

  // The fast build's SetBytes for a byte buffer: the array's bytes are copied straight into the buffer
  // (GetByteArrayRegion), with no copy of the elements made and freed on the way; then everything
  // from the first zero byte up to index `count` is cleared, which leaves the buffer as SetBytes
  // leaves it in the default build.
  static void SetByteText(JNIEnv *env, Unit *buffer, jbyteArray bytes) noexcept {
    const jsize count = env->GetArrayLength(bytes);
    if (!Fits(env, buffer, static_cast<std::size_t>(count))) return;
    // The region is the whole array, so the call cannot fail, and it allocates nothing.
    env->GetByteArrayRegion(bytes, 0, count, reinterpret_cast<jbyte *>(buffer));
    const std::size_t end = frame::TextEnd(reinterpret_cast<const char *>(buffer), static_cast<std::size_t>(count));
    std::fill(buffer + end, buffer + count + 1, Unit{0});
  }
#endif

 protected:
  // Allocates a buffer of length + 1 zero units, lets fill write the text and publishes the buffer; a
  // fill that returns false (exception pending) leaves nothing allocated or entered. A size that does
  // not fit the address space raises OutOfMemoryError before anything is allocated.
  template <typename Fill>
  static void Create(JNIEnv *env, jobject self, std::size_t length, Fill &&fill) noexcept {
    if (length >= std::numeric_limits<std::size_t>::max() / sizeof(Unit)) {
      frame::ThrowJavaF(env, frame::JavaError::kOutOfMemory,
                        "a C string buffer of %zu %s and a terminator exceeds the address space", length,
                        Text::kUnitName);
      return;
    }
    const std::size_t units = length + 1;
    registry::CreateCell(env, self, units * sizeof(Unit), [units, &fill](void *cell) noexcept -> bool {
      auto *buffer = static_cast<Unit *>(cell);
      std::fill_n(buffer, units, Unit{0});
      return fill(buffer);
    });
  }

  // Units that a refusable write converts into before any of them reaches the buffer; on the stack for
  // short texts.
  static constexpr std::size_t kScratchUnits = 256;

  // Overwrites units 0 to length of the buffer with what fill writes into length + 1 zero units. When
  // the Text may refuse, fill writes into scratch storage first, which is copied only once it has
  // succeeded, so a refused write leaves the buffer as it was. The buffer holds length + 1 units (the
  // caller has checked what the registry knows).
  template <typename Fill>
  static void Overwrite(JNIEnv *env, Unit *buffer, std::size_t length, Fill &&fill) noexcept {
    if constexpr (!Text::kMayRefuse) {
      std::fill_n(buffer, length + 1, Unit{0});
      (void)fill(buffer);
    } else {
      Unit small[kScratchUnits];
      std::unique_ptr<Unit[]> large;
      Unit *scratch = small;
      if (length >= kScratchUnits) {
        if (length < std::numeric_limits<std::size_t>::max() / sizeof(Unit)) {
          large.reset(new (std::nothrow) Unit[length + 1]);
        }
        if (!large) {
          frame::ThrowJavaF(env, frame::JavaError::kOutOfMemory, "cannot allocate %zu %s to convert a text into",
                            length + 1, Text::kUnitName);
          return;
        }
        scratch = large.get();
      }
      std::fill_n(scratch, length + 1, Unit{0});
      if (!fill(scratch)) return;
      std::copy_n(scratch, length + 1, buffer);
    }
  }

  // Whether `length` units and a terminator fit the buffer. A buffer that the library allocated has
  // a recorded capacity and a text that does not fit raises IndexOutOfBoundsException; storage of
  // C++ code behind a proxy has none, and its size is the business of the code that made it.
  static bool Fits(JNIEnv *env, const Unit *buffer, std::size_t length) noexcept {
    return registry::FitsCell(env, buffer, length + 1, sizeof(Unit), Text::kUnitName);
  }
};

}  // namespace qev::wrappers

#endif  // QEV_WRAPPERS_STRING_CELL_H_
