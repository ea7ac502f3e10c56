// Raising the library's own Java exceptions. Class names live in one table.
#ifndef QEV_FRAME_THROW_H_
#define QEV_FRAME_THROW_H_

#include <jni.h>

namespace qev::frame {

enum class JavaError {
  kNullPointer,
  kOutOfMemory,
  kIndexOutOfBounds,
  kNegativeArraySize,
  kNoClassDefFound,
  kInternal,
  kUnsatisfiedLink,
  kIllegalArgument,
  kIllegalState,
};

// Throws a new exception of the given class with the message, unless one is already pending (the
// pending one is never replaced).
void ThrowJava(JNIEnv *env, JavaError error, const char *message) noexcept;

// The same with a message formatted as by printf (at most 255 bytes; a longer one is cut).
void ThrowJavaF(JNIEnv *env, JavaError error, const char *format, ...) noexcept __attribute__((format(printf, 3, 4)));

// The one rule for a null argument of a native: false, with NullPointerException "the <what>
// argument is null" pending, when `argument` is null.
bool RequireArgument(JNIEnv *env, const void *argument, const char *what) noexcept;

}  // namespace qev::frame

#endif  // QEV_FRAME_THROW_H_
