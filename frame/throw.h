// Raising the library's own Java exceptions. Class names live in one table.
#ifndef J2CA_FRAME_THROW_H_
#define J2CA_FRAME_THROW_H_

#include <jni.h>

namespace j2ca::frame {

enum class JavaError {
  kNullPointer,
  kOutOfMemory,
  kIndexOutOfBounds,
  kNegativeArraySize,
  kNoClassDefFound,
  kInternal,
};

// Throws a new exception of the given class with the message, unless one is already pending (the
// pending one is never replaced).
void ThrowJava(JNIEnv *env, JavaError error, const char *message) noexcept;

}  // namespace j2ca::frame

#endif  // J2CA_FRAME_THROW_H_
