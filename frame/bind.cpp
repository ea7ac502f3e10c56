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
  // Whatever the outcome, the method is not tried again until another __J2CPP_ class takes over: a
  // lookup that fails (C++ code calling the exported native on a thread whose class loader cannot see
  // the package) would fail again, at the cost of a class search and an exception each time.
  const unsigned generation = BaseGeneration();
  LocalFrame frame(env, 4);
  if (!frame.ok()) {
    env->ExceptionClear();
    bound_for_[row].store(generation + 1, std::memory_order_release);
    return;
  }
  // The class as the loader of the calling native's class finds it: from a native that the virtual
  // machine called, the native's own class.
  jclass cls = env->FindClass(class_name_);
  if (cls == nullptr) {
    env->ExceptionClear();
  } else if (BelowCurrentBase(env, cls) && env->RegisterNatives(cls, methods_ + row, 1) != JNI_OK) {
    env->ExceptionClear();
  }
  // BelowCurrentBase may have made cls's __J2CPP_ the current one (a new generation): the method is
  // bound for that one.
  bound_for_[row].store(cls != nullptr ? BaseGeneration() + 1 : generation + 1, std::memory_order_release);
}

}  // namespace j2ca::frame

#endif  // J2CA_FAST_BUILD
