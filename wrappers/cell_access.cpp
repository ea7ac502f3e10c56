// The released-wrapper check of the wrappers' natives.
//
// A released wrapper of the package's own Java side has handle 0 and raises IllegalStateException
// through its CellWrapper.requireLive(). That class is an extra of this package's jar, not part of
// what the library relies on: a Java side without it (or an object whose class does not extend it)
// gets what a handle of 0 means everywhere, a read of 0 and no store, with nothing pending. Whether a
// class has the check is asked once per exact class and remembered.
#include "wrappers/cell_access.h"

#include <atomic>
#include <cstring>
#include <new>

#include "frame/jni_guards.h"
#include "frame/names.h"

namespace qev::wrappers {
namespace {

// What one exact class offers: the requireLive method of the package's CellWrapper when the class
// extends it, null otherwise. The class is held through a weak reference, so no class loader is kept
// reachable, and an unloaded class never matches a live one again. Nodes are only ever prepended and
// never freed (a reader on another thread may be walking past one): one per class that met the check.
struct LiveCheck {
  jweak cls;
  jmethodID require_live;
  const LiveCheck *next;
};
std::atomic<const LiveCheck *> g_live_checks{nullptr};

// Outcome of asking a class for its check.
enum class Probe { kFound, kFailed };

// Finds the check of cls by walking its superclasses for the package's CellWrapper by binary name
// (so the answer is the class's own, whatever loader the caller sees). kFailed when a JNI step failed
// for a reason other than the class lacking the check; every exception raised here is cleared, since
// nothing was pending when the probe began. Local references go with the probe's frame.
Probe ProbeClass(JNIEnv *env, jclass cls, jmethodID *require_live) noexcept {
  *require_live = nullptr;
  frame::LocalFrame frame(env, 16);
  if (!frame.ok()) {
    env->ExceptionClear();
    return Probe::kFailed;
  }
  jclass class_class = env->GetObjectClass(cls);
  jmethodID get_name = class_class != nullptr
                           ? env->GetMethodID(class_class, frame::kClassGetNameMethod, frame::kClassGetNameSig)
                           : nullptr;
  if (get_name == nullptr) {
    env->ExceptionClear();
    return Probe::kFailed;
  }
  constexpr jsize kNameLength = sizeof frame::kCellWrapperBinaryName - 1;  // ASCII: one byte a character
  for (jclass c = cls; c != nullptr; c = env->GetSuperclass(c)) {
    auto name = static_cast<jstring>(env->CallObjectMethod(c, get_name));
    if (frame::Pending(env) || name == nullptr) {
      env->ExceptionClear();
      return Probe::kFailed;
    }
    // Copied into a buffer of the probe's own rather than pinned: the name is short, and the copy
    // is a single call with nothing to give back. Only a name of as many characters as the base's
    // name and as many bytes in modified UTF-8 (so ASCII) is copied: the copy writes its bytes and a
    // terminator, and the buffer holds a longer form besides.
    if (env->GetStringLength(name) != kNameLength || env->GetStringUTFLength(name) != kNameLength) continue;
    char chars[3 * kNameLength + 1] = {};
    env->GetStringUTFRegion(name, 0, kNameLength, chars);
    if (std::memcmp(chars, frame::kCellWrapperBinaryName, kNameLength) != 0) continue;
    // A class of that name without the method offers no check: NoSuchMethodError is the probe's own.
    *require_live = env->GetMethodID(c, frame::kRequireLiveMethod, frame::kNoArgVoidSig);
    if (*require_live == nullptr) env->ExceptionClear();
    return Probe::kFound;
  }
  return Probe::kFound;  // no CellWrapper above cls: no check
}

// The check of cls (null for none), remembered per class. A probe that failed is not remembered, so
// the next call asks again; nothing is left pending either way.
jmethodID LiveCheckOf(JNIEnv *env, jclass cls) noexcept {
  for (const LiveCheck *known = g_live_checks.load(std::memory_order_acquire); known != nullptr; known = known->next) {
    if (env->IsSameObject(cls, known->cls) == JNI_TRUE) return known->require_live;
  }
  jmethodID require_live = nullptr;
  if (ProbeClass(env, cls, &require_live) == Probe::kFailed) return nullptr;
  auto *node = new (std::nothrow) LiveCheck{nullptr, require_live, nullptr};
  if (node == nullptr) return require_live;
  node->cls = env->NewWeakGlobalRef(cls);
  if (node->cls == nullptr) {
    env->ExceptionClear();  // out of reference storage: the answer stands, unremembered
    delete node;
    return require_live;
  }
  // Threads that probe the same class at once may each prepend a node: the nodes agree.
  const LiveCheck *head = g_live_checks.load(std::memory_order_relaxed);
  do {
    node->next = head;
  } while (!g_live_checks.compare_exchange_weak(head, node, std::memory_order_release, std::memory_order_relaxed));
  return require_live;
}

}  // namespace

void RequireLive(JNIEnv *env, jobject self) noexcept {
  if (self == nullptr || frame::Pending(env)) return;
  frame::LocalRef<jclass> cls(env, env->GetObjectClass(self));
  if (!cls.ok()) return;
  jmethodID require_live = LiveCheckOf(env, cls.get());
  if (require_live == nullptr) return;
  env->CallVoidMethod(self, require_live);
  (void)env->ExceptionCheck();  // the caller returns at once; the checked JNI wants the test made
}

}  // namespace qev::wrappers
