// The one helper through which the library raises Java exceptions of its own.
#include "throw.h"

#include <cstdarg>
#include <cstdio>

namespace qev::frame {
namespace {
// Maps each JavaError to the slash-form class name that FindClass takes.
const char *ClassName(JavaError error) noexcept {
  switch (error) {
    case JavaError::kNullPointer:
      return "java/lang/NullPointerException";
    case JavaError::kOutOfMemory:
      return "java/lang/OutOfMemoryError";
    case JavaError::kIndexOutOfBounds:
      return "java/lang/IndexOutOfBoundsException";
    case JavaError::kNegativeArraySize:
      return "java/lang/NegativeArraySizeException";
    case JavaError::kNoClassDefFound:
      return "java/lang/NoClassDefFoundError";
    case JavaError::kInternal:
      return "java/lang/InternalError";
    case JavaError::kUnsatisfiedLink:
      return "java/lang/UnsatisfiedLinkError";
    case JavaError::kIllegalArgument:
      return "java/lang/IllegalArgumentException";
    case JavaError::kIllegalState:
      return "java/lang/IllegalStateException";
  }
  // Reached only for a value outside the enumerators, which falls back to InternalError.
  return "java/lang/InternalError";
}
}  // namespace

void ThrowJava(JNIEnv *env, JavaError error, const char *message) noexcept {
  // Returning first keeps a pending exception from being replaced and avoids JNI calls while one
  // is pending.
  if (env->ExceptionCheck()) return;
  jclass cls = env->FindClass(ClassName(error));
  if (cls == nullptr) return;  // FindClass left its own error pending
  env->ThrowNew(cls, message);
  // Freeing the class reference keeps repeated throws in one native frame from piling up local
  // references.
  env->DeleteLocalRef(cls);
}

void ThrowJavaF(JNIEnv *env, JavaError error, const char *format, ...) noexcept {
  // Skips the formatting when nothing would be thrown anyway.
  if (env->ExceptionCheck()) return;
  char message[256];
  va_list args;
  va_start(args, format);
  // A message longer than 255 bytes is cut there; for example, 300 bytes arrive as the first 255.
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  ThrowJava(env, error, message);
}

bool RequireArgument(JNIEnv *env, const void *argument, const char *what) noexcept {
  if (argument != nullptr) return true;
  // For example, a `what` of "array" gives "the array argument is null".
  ThrowJavaF(env, JavaError::kNullPointer, "the %s argument is null", what);
  return false;
}

}  // namespace qev::frame
