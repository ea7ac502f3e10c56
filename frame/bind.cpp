// Binding the natives of a class to their cheaper forms (fast build).
#include "frame/bind.h"

#if J2CA_FAST_BUILD

#include "frame/id_cache.h"
#include "frame/jni_guards.h"
#include "frame/seam.h"

namespace j2ca::frame {

void BoundNatives::BindSlow(JNIEnv *env, int row) const noexcept {
  if (row < 0 || row >= count_) return;
  // A test that counts or fails the lookups sees only the natives' own calls.
  if (seam::BypassIdCaches()) return;
  if (env->ExceptionCheck() == JNI_TRUE) return;  // the next call tries again
  LocalFrame frame(env, 4);
  if (!frame.ok()) {
    env->ExceptionClear();
    return;
  }
  // The class as the loader of the calling native's class finds it: from a native that the virtual
  // machine called, the native's own class.
  jclass cls = env->FindClass(class_name_);
  if (cls == nullptr) {
    // Not reachable from this caller (C++ code on a thread of its own): a later call tries again.
    env->ExceptionClear();
    return;
  }
  if (BelowCurrentBase(env, cls) && env->RegisterNatives(cls, methods_ + row, 1) != JNI_OK) env->ExceptionClear();
  bound_for_[row].store(BaseGeneration() + 1, std::memory_order_release);
}

}  // namespace j2ca::frame

#endif  // J2CA_FAST_BUILD
