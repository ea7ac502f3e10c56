// Natives of the numeric wrappers PINT ... PULONG and RINT ... RULONG. One template per C cell type
// holds the behaviour; the build writes each member's Java_... definitions from the natives its Java
// class declares (wrappers/numeric_natives.inc in the build tree, included at the end).
#include "frame/names.h"
#include "java_natives.h"  // the declarations that the natives defined here must match
#include "registry/protocols.h"
#include "registry/twins.h"
#include "wrappers/cell_access.h"

namespace qev::wrappers {
namespace {

template <typename C, typename J>
struct NumericCell {
  static void Init(JNIEnv *env, jobject self) noexcept {
    registry::CreateCell(env, self, sizeof(C), [](void *cell) { StoreCell<C>(cell, C{}); });
  }
  static void InitWith(JNIEnv *env, jobject self, J value) noexcept {
    registry::CreateCell(env, self, sizeof(C), [value](void *cell) { StoreCell<C>(cell, ToC<C>(value)); });
  }
  // A wrapper whose handle is 0 reads 0 and stores nothing.
  static J Get(JNIEnv *env, jobject self) noexcept {
    const C *cell = CellOf<C>(env, self);
    return cell != nullptr ? ToJava<J>(LoadCell<C>(cell)) : J{};
  }
  static void Set(JNIEnv *env, jobject self, J value) noexcept {
    if (C *cell = CellOf<C>(env, self)) StoreCell<C>(cell, ToC<C>(value));
  }
  static void Finalize(JNIEnv *env, jobject self) noexcept {
    registry::ReleaseCell(env, self, registry::ReleaseMode::kFinalizer);
  }
};

}  // namespace
}  // namespace qev::wrappers

// The natives of every numeric class, as the Java classes declare them (written by the build).
#include "wrappers/numeric_natives.inc"
