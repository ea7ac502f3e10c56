// Natives of the numeric wrappers PINT ... PULONG and RINT ... RULONG. One template per C cell type
// holds the behaviour; the row list stamps the exports of both classes of each row.
#include "frame/names.h"
#include "java_natives.h"
#include "registry/protocols.h"
#include "wrappers/cell_access.h"
#include "wrappers/family_rows.h"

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

#define QEV_STAMP_NUMERIC_CLASS(Class, C, J, suffix, getter, setter)                                         \
  QEV_EXPORT void JNICALL QEV_NATIVE(Class, Init##Class##_1p)(JNIEnv * env, jobject self) {                  \
    qev::wrappers::NumericCell<C, J>::Init(env, self);                                                       \
  }                                                                                                          \
  QEV_EXPORT void JNICALL QEV_NATIVE(Class, Init##Class##_1p##suffix)(JNIEnv * env, jobject self, J value) { \
    qev::wrappers::NumericCell<C, J>::InitWith(env, self, value);                                            \
  }                                                                                                          \
  QEV_EXPORT J JNICALL QEV_NATIVE(Class, getter)(JNIEnv * env, jobject self) {                               \
    return qev::wrappers::NumericCell<C, J>::Get(env, self);                                                 \
  }                                                                                                          \
  QEV_EXPORT void JNICALL QEV_NATIVE(Class, setter)(JNIEnv * env, jobject self, J value) {                   \
    qev::wrappers::NumericCell<C, J>::Set(env, self, value);                                                 \
  }                                                                                                          \
  QEV_EXPORT void JNICALL QEV_NATIVE(Class, finalizer)(JNIEnv * env, jobject self) {                         \
    qev::wrappers::NumericCell<C, J>::Finalize(env, self);                                                   \
  }

#define QEV_STAMP_NUMERIC_ROW(T, C, J, suffix, getter, setter) \
  QEV_STAMP_NUMERIC_CLASS(P##T, C, J, suffix, getter, setter)  \
  QEV_STAMP_NUMERIC_CLASS(R##T, C, J, suffix, getter, setter)

QEV_NUMERIC_ROWS(QEV_STAMP_NUMERIC_ROW)

#undef QEV_STAMP_NUMERIC_ROW
#undef QEV_STAMP_NUMERIC_CLASS
