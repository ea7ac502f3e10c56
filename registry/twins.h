// The private natives ("twins") of the package's own classes that the library binds itself. Where the
// contract names a native accessor (PINT.intValue), the package's jar declares a Java method of the same
// signature, which calls a private native twin (PINT.intValue_p). No function is exported under a twin's
// name: the library binds each twin, with RegisterNatives, to the very function that it exports under
// the contract's name, the first time it meets the class. A Java side written to the contract alone
// declares the accessor itself as native and binds it by name; it has no twins, and is left alone.
#ifndef QEV_REGISTRY_TWINS_H_
#define QEV_REGISTRY_TWINS_H_

#include <jni.h>

#include <atomic>

namespace qev::registry {

// One class of the package with twins: its name, as FindClass takes it, and its twins (name, JNI
// signature, the exported function each is bound to). Every object of this type enters itself, when
// the library is loaded, in the list that get-or-create looks class names up in; it lives as long as the
// library. It remembers the class objects it has met (a reloaded package's classes are new ones), held
// through weak references, so no class loader is kept reachable.
class TwinClass {
 public:
  TwinClass(const char *name, const JNINativeMethod *twins, jint count) noexcept;
  TwinClass(const TwinClass &) = delete;
  TwinClass &operator=(const TwinClass &) = delete;

  const char *name() const noexcept { return name_; }

  // Whether the class object cls was met before (its twins bound, or found absent).
  bool Met(JNIEnv *env, jclass cls) const noexcept;
  // Binds the twins in cls once; a class without them (a Java side written to the contract alone) is
  // remembered all the same. Nothing is left pending.
  void Bind(JNIEnv *env, jclass cls) noexcept;
  // Remembers cls as met, without binding anything in it (a subclass of a class already bound).
  void Remember(JNIEnv *env, jclass cls) noexcept;

  // The registered class of this name, or null.
  static TwinClass *Named(const char *name) noexcept;

 private:
  struct MetClass {
    jweak cls;
    const MetClass *next;
  };

  const char *name_;
  const JNINativeMethod *twins_;
  jint count_;
  std::atomic<const MetClass *> met_{nullptr};  // nodes are only prepended, never freed
  TwinClass *next_ = nullptr;                   // the list of every class with twins
};

// Meets the class of a native of a class with twins (its finalizer's native): self's class, or the class
// that declares the native (found by name through the native's own class loader, as FindClass does
// from a native) when self's class was not met before. The Java side calls that native on a proxy
// without a cell when an accessor finds its twin unbound; creations do not meet classes, so that they
// cost nothing more. Called once the native's work is done and the registry lock released; does
// nothing when that work left an exception pending, and leaves nothing pending of its own. A class
// search that fails is asked again next time.
void MeetClass(JNIEnv *env, jobject self, TwinClass &twins) noexcept;

// Meets cls, which get-or-create found by the name class_name, when that names a class with twins:
// binds them once per class object. Called without the registry lock; nothing is left pending.
void MeetClassNamed(JNIEnv *env, jclass cls, const char *class_name) noexcept;

}  // namespace qev::registry

#endif  // QEV_REGISTRY_TWINS_H_
