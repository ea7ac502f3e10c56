// The fast build's bound natives. Each native of a wrapper class is exported under its JNI name, and
// C++ code may call that function with any object; so the exported form learns the object's class
// before it reads a field. The virtual machine calls a native only with an instance of the native's
// own class, which makes a cheaper form possible: the field IDs are found by the class number that
// the object carries (frame/id_cache.h), with no call into the virtual machine's runtime. The first
// call of an exported native binds that native's method, and no other, to its cheaper form with
// RegisterNatives; from then on the virtual machine calls that, while the exported functions stay as
// they are for C++ callers. A method whose native the application registered itself is left alone
// unless that native calls the exported function: the exported function cannot tell that caller from
// the virtual machine (a forwarding native may even jump to it), so the method is bound then and the
// application's native replaced; such applications need the default build. A method is bound
// again when another __J2CPP_ class takes over (the package loaded again by a new class loader).
// Nothing is exported for the bound forms, and no class is kept reachable.
#ifndef J2CA_FRAME_BIND_H_
#define J2CA_FRAME_BIND_H_

#include <jni.h>

#include <atomic>

#include "frame/id_cache.h"

namespace j2ca::frame {

#if J2CA_FAST_BUILD

// The bound forms of the natives of one Java class of the package.
class BoundNatives {
 public:
  static constexpr int kMaxMethods = 8;

  template <int N>
  constexpr BoundNatives(const char *class_name, const JNINativeMethod (&methods)[N]) noexcept
      : class_name_(class_name), methods_(methods), count_(N) {
    static_assert(N <= kMaxMethods, "a class with more natives needs a larger kMaxMethods");
  }
  BoundNatives(const BoundNatives &) = delete;
  BoundNatives &operator=(const BoundNatives &) = delete;

  // Called first by the exported native of row `row` of the table: binds that native's method, once
  // per __J2CPP_ class. Leaves nothing pending, and does nothing while an exception is pending.
  void Bind(JNIEnv *env, int row) const noexcept {
    if (bound_for_[row].load(std::memory_order_acquire) != BaseGeneration() + 1) BindSlow(env, row);
  }

 private:
  void BindSlow(JNIEnv *env, int row) const noexcept;

  const char *class_name_;
  const JNINativeMethod *methods_;
  int count_;
  // Per row: BaseGeneration() + 1 when the method was last bound or found impossible to bind; 0: not
  // yet.
  mutable std::atomic<unsigned> bound_for_[kMaxMethods] = {};
};

// Java method signatures of a numeric wrapper's getter and setter of the value type J.
template <typename J>
struct AccessorSigs;
#define J2CA_ACCESSOR_SIGS(J, letter)              \
  template <>                                      \
  struct AccessorSigs<J> {                         \
    static constexpr char kGetter[] = "()" letter; \
    static constexpr char kSetter[] = "(" letter ")V"; \
  };
J2CA_ACCESSOR_SIGS(jint, "I")
J2CA_ACCESSOR_SIGS(jshort, "S")
J2CA_ACCESSOR_SIGS(jlong, "J")
J2CA_ACCESSOR_SIGS(jfloat, "F")
J2CA_ACCESSOR_SIGS(jdouble, "D")
#undef J2CA_ACCESSOR_SIGS

// A row of a BoundNatives table. `name` and `signature` are the Java method's; fn its bound form.
#define J2CA_BOUND(name, signature, ...) \
  JNINativeMethod { const_cast<char *>(name), const_cast<char *>(signature), reinterpret_cast<void *>(__VA_ARGS__) }

// In an exported native: binds its own method, row `row` of the table of `natives`.
#define J2CA_BIND(env, natives, row) (natives).Bind(env, row)

#else
#define J2CA_BIND(env, natives, row) ((void)0)
#endif  // J2CA_FAST_BUILD

}  // namespace j2ca::frame

#endif  // J2CA_FRAME_BIND_H_
