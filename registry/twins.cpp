// Binding the twins of the package's own classes, once per class object.
#include "registry/twins.h"

#include <cstring>
#include <new>

#include "frame/jni_guards.h"

namespace qev::registry {
namespace {

// Every class with twins. The objects enter themselves while the library is loaded, before any native
// runs; the list is read-only afterwards.
TwinClass *g_twin_classes = nullptr;

}  // namespace

TwinClass::TwinClass(const char *name, const JNINativeMethod *twins, jint count) noexcept
    : name_(name), twins_(twins), count_(count), next_(g_twin_classes) {
  g_twin_classes = this;
}

TwinClass *TwinClass::Named(const char *name) noexcept {
  for (TwinClass *c = g_twin_classes; c != nullptr; c = c->next_) {
    if (std::strcmp(c->name_, name) == 0) return c;
  }
  return nullptr;
}

bool TwinClass::Met(JNIEnv *env, jclass cls) const noexcept {
  for (const MetClass *m = met_.load(std::memory_order_acquire); m != nullptr; m = m->next) {
    if (env->IsSameObject(cls, m->cls) == JNI_TRUE) return true;
  }
  return false;
}

void TwinClass::Bind(JNIEnv *env, jclass cls) noexcept {
  // The twins have no other binding, so nothing of an application's is replaced by them. Threads that
  // meet the class at once may both bind it: with the same functions.
  if (env->RegisterNatives(cls, twins_, count_) != JNI_OK) {
    env->ExceptionClear();  // NoSuchMethodError: the class has no twins; the error is the probe's own
  }
  Remember(env, cls);
}

void TwinClass::Remember(JNIEnv *env, jclass cls) noexcept {
  auto *node = new (std::nothrow) MetClass{nullptr, nullptr};
  if (node == nullptr) return;  // met again next time
  node->cls = env->NewWeakGlobalRef(cls);
  if (node->cls == nullptr) {
    env->ExceptionClear();  // out of reference storage: met again next time
    delete node;
    return;
  }
  const MetClass *head = met_.load(std::memory_order_relaxed);
  do {
    node->next = head;
  } while (!met_.compare_exchange_weak(head, node, std::memory_order_release, std::memory_order_relaxed));
}

void MeetClass(JNIEnv *env, jobject self, TwinClass &twins) noexcept {
  if (self == nullptr || env->ExceptionCheck()) return;
  // The class reference goes with the native's frame, which ends when the native returns.
  jclass own = env->GetObjectClass(self);
  if (own == nullptr) return;
  if (!twins.Met(env, own)) {
    // The class that declares the running native, as its own class loader finds it: loaded and
    // initialised already, so the search loads and runs nothing.
    frame::LocalRef<jclass> declaring(env, env->FindClass(twins.name()));
    if (!declaring.ok()) {
      env->ExceptionClear();  // the search's own error; asked again next time
      return;
    }
    if (!twins.Met(env, declaring.get())) twins.Bind(env, declaring.get());
    if (env->IsSameObject(own, declaring.get()) != JNI_TRUE) twins.Remember(env, own);
  }
}

void MeetClassNamed(JNIEnv *env, jclass cls, const char *class_name) noexcept {
  if (cls == nullptr || env->ExceptionCheck()) return;
  TwinClass *twins = TwinClass::Named(class_name);
  if (twins != nullptr && !twins->Met(env, cls)) twins->Bind(env, cls);
}

}  // namespace qev::registry
