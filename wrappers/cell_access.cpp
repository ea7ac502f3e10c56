// The released-wrapper check of the wrappers' natives.
#include "wrappers/cell_access.h"

#include "frame/jni_guards.h"
#include "frame/names.h"

namespace j2ca::wrappers {

void RequireLive(JNIEnv *env, jobject self) noexcept {
  if (self == nullptr || frame::Pending(env)) return;
  frame::LocalRef<jclass> wrapper(env, env->FindClass(frame::kCellWrapperClass));
  if (!wrapper.ok()) return;
  if (env->IsInstanceOf(self, wrapper.get()) != JNI_TRUE) return;
  jmethodID require_live = env->GetMethodID(wrapper.get(), frame::kRequireLiveMethod, frame::kNoArgVoidSig);
  if (require_live == nullptr) return;
  env->CallVoidMethod(self, require_live);
  (void)env->ExceptionCheck();  // the caller returns at once; the checked JNI wants the test made
}

}  // namespace j2ca::wrappers
