// Natives of the numeric wrappers PINT ... PULONG and RINT ... RULONG. One template per C cell type
// holds the behaviour; the row list stamps the exports of both classes of each row.
#include "frame/families.h"
#include "frame/names.h"
#include "frame/natives.h"
#include "registry/protocols.h"
#include "wrappers/cell_access.h"

namespace j2ca::wrappers {
namespace {

template <typename C, typename J>
struct NumericCell {
  static void Init(JNIEnv *env, jobject self, Caller caller) noexcept {
    registry::CreateCell(env, self, sizeof(C), [](void *cell) { StoreCell<C>(cell, C{}); }, caller);
  }
  static void InitWith(JNIEnv *env, jobject self, J value, Caller caller) noexcept {
    registry::CreateCell(env, self, sizeof(C), [value](void *cell) { StoreCell<C>(cell, ToC<C>(value)); }, caller);
  }
  // A wrapper whose handle is 0 reads 0 and stores nothing.
  static J Get(JNIEnv *env, jobject self, Caller caller) noexcept {
    const C *cell = CellOf<C>(env, self, caller);
    return cell != nullptr ? ToJava<J>(LoadCell<C>(cell)) : J{};
  }
  static void Set(JNIEnv *env, jobject self, J value, Caller caller) noexcept {
    if (C *cell = CellOf<C>(env, self, caller)) StoreCell<C>(cell, ToC<C>(value));
  }
  static void Finalize(JNIEnv *env, jobject self, Caller caller) noexcept {
    registry::ReleaseCell(env, self, registry::ReleaseMode::kFinalizer, caller);
  }

#if J2CA_FAST_BUILD
  // The natives of one class in the form the virtual machine calls once they are bound (frame/bind.h).
  static constexpr Caller kVm = Caller::kVirtualMachine;
  static void BoundInit(JNIEnv *env, jobject self) noexcept { Init(env, self, kVm); }
  static void BoundInitWith(JNIEnv *env, jobject self, J value) noexcept { InitWith(env, self, value, kVm); }
  static J BoundGet(JNIEnv *env, jobject self) noexcept { return Get(env, self, kVm); }
  static void BoundSet(JNIEnv *env, jobject self, J value) noexcept { Set(env, self, value, kVm); }
  static void BoundFinalize(JNIEnv *env, jobject self) noexcept { Finalize(env, self, kVm); }
#endif
};

#if J2CA_FAST_BUILD
#define J2CA_STAMP_NUMERIC_BOUND(Class, C, J, suffix, getter, setter)                                \
  const JNINativeMethod k##Class##Bound[] = {                                                       \
      J2CA_BOUND("Init" #Class "_p", "()V", &NumericCell<C, J>::BoundInit),                          \
      J2CA_BOUND("Init" #Class "_p" #suffix, frame::AccessorSigs<J>::kSetter,                         \
                 &NumericCell<C, J>::BoundInitWith),                                                 \
      J2CA_BOUND(#getter, frame::AccessorSigs<J>::kGetter, &NumericCell<C, J>::BoundGet),            \
      J2CA_BOUND(#setter, frame::AccessorSigs<J>::kSetter, &NumericCell<C, J>::BoundSet),            \
      J2CA_BOUND("finalizer", "()V", &NumericCell<C, J>::BoundFinalize),                             \
  };                                                                                                 \
  const frame::BoundNatives k##Class##Natives{J2CA_PACKAGE #Class, k##Class##Bound};
#define J2CA_STAMP_NUMERIC_BOUND_ROW(T, C, J, suffix, getter, setter, ...) \
  J2CA_STAMP_NUMERIC_BOUND(P##T, C, J, suffix, getter, setter)            \
  J2CA_STAMP_NUMERIC_BOUND(R##T, C, J, suffix, getter, setter)
J2CA_NUMERIC_ROWS(J2CA_STAMP_NUMERIC_BOUND_ROW)
#undef J2CA_STAMP_NUMERIC_BOUND_ROW
#undef J2CA_STAMP_NUMERIC_BOUND
#define J2CA_NUMERIC_NATIVES(Class) j2ca::wrappers::k##Class##Natives
#else
#define J2CA_NUMERIC_NATIVES(Class) 0
#endif

}  // namespace
}  // namespace j2ca::wrappers

// Each export first binds its own method to the bound form (fast build), then runs for any caller.
#define J2CA_STAMP_NUMERIC_CLASS(Class, C, J, suffix, getter, setter)                                   \
  J2CA_EXPORT void JNICALL J2CA_NATIVE(Class, Init##Class##_1p)(JNIEnv * env, jobject self) noexcept {  \
    J2CA_BIND(env, J2CA_NUMERIC_NATIVES(Class), 0);                                                     \
    j2ca::wrappers::NumericCell<C, J>::Init(env, self, j2ca::frame::Caller::kAny);                      \
  }                                                                                                     \
  J2CA_EXPORT void JNICALL J2CA_NATIVE(Class, Init##Class##_1p##suffix)(JNIEnv * env, jobject self,     \
                                                                         J value) noexcept {            \
    J2CA_BIND(env, J2CA_NUMERIC_NATIVES(Class), 1);                                                     \
    j2ca::wrappers::NumericCell<C, J>::InitWith(env, self, value, j2ca::frame::Caller::kAny);           \
  }                                                                                                     \
  J2CA_EXPORT J JNICALL J2CA_NATIVE(Class, getter)(JNIEnv * env, jobject self) noexcept {               \
    J2CA_BIND(env, J2CA_NUMERIC_NATIVES(Class), 2);                                                     \
    return j2ca::wrappers::NumericCell<C, J>::Get(env, self, j2ca::frame::Caller::kAny);                \
  }                                                                                                     \
  J2CA_EXPORT void JNICALL J2CA_NATIVE(Class, setter)(JNIEnv * env, jobject self, J value) noexcept {   \
    J2CA_BIND(env, J2CA_NUMERIC_NATIVES(Class), 3);                                                     \
    j2ca::wrappers::NumericCell<C, J>::Set(env, self, value, j2ca::frame::Caller::kAny);                \
  }                                                                                                     \
  J2CA_EXPORT void JNICALL J2CA_NATIVE(Class, finalizer)(JNIEnv * env, jobject self) noexcept {         \
    J2CA_BIND(env, J2CA_NUMERIC_NATIVES(Class), 4);                                                     \
    j2ca::wrappers::NumericCell<C, J>::Finalize(env, self, j2ca::frame::Caller::kAny);                  \
  }

#define J2CA_STAMP_NUMERIC_ROW(T, C, J, suffix, getter, setter, ...)         \
  J2CA_STAMP_NUMERIC_CLASS(P##T, C, J, suffix, getter, setter)          \
  J2CA_STAMP_NUMERIC_CLASS(R##T, C, J, suffix, getter, setter)

J2CA_NUMERIC_ROWS(J2CA_STAMP_NUMERIC_ROW)

#undef J2CA_STAMP_NUMERIC_ROW
#undef J2CA_STAMP_NUMERIC_CLASS
#undef J2CA_NUMERIC_NATIVES
