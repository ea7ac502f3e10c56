// Reading and writing a wrapper's cell through its handle, and the conversions between a Java value
// and a cell value. Shared by the numeric and the character wrappers.
#ifndef QEV_WRAPPERS_CELL_ACCESS_H_
#define QEV_WRAPPERS_CELL_ACCESS_H_

#include <jni.h>

#include <cstring>

#include "frame/convert.h"
#include "frame/field_lookup.h"
#include "frame/handle.h"
#include "frame/names.h"
#include "qevtjs20.h"

namespace qev::wrappers {

using frame::ToC;
using frame::ToJava;

// Raises the IllegalStateException of a wrapper that has been released, through the Java side's own
// check (CellWrapper.requireLive, which names the class) where the object's class has one. Nothing
// for a live wrapper, a class without that check (a Java side that does not have it), or while an
// exception is pending; nothing of the lookup is left pending.
void RequireLive(JNIEnv *env, jobject self) noexcept;

// The cell of the wrapper `self`, or null when its handle is 0: then a released wrapper raises
// IllegalStateException, while a live one whose handle is 0 (a proxy for a null address) simply has
// no cell. The check costs nothing on the path that finds a cell. For natives that the virtual
// machine called (see frame::NativeField); each cell type has its own lookup site.
template <typename C>
inline C *CellOf(JNIEnv *env, jobject self) noexcept {
  static frame::FieldSite handle{frame::kHandleField, frame::kAddressSig};
  jfieldID id = frame::NativeField(env, self, handle);
  if (id == nullptr) return nullptr;  // NoSuchFieldError pending
  C *cell = frame::HandleToPtr<C>(frame::FieldCalls<QEVDJAddress>::Read(env, self, id));
  if (cell == nullptr) RequireLive(env, self);
  return cell;
}

// Stores a value with a byte copy, so floating-point values (NaN payloads included) are never loaded
// into a floating-point register on the way.
template <typename C>
inline void StoreCell(void *cell, C value) noexcept {
  std::memcpy(cell, &value, sizeof value);
}

template <typename C>
inline C LoadCell(const void *cell) noexcept {
  C value;
  std::memcpy(&value, cell, sizeof value);
  return value;
}

}  // namespace qev::wrappers

#endif  // QEV_WRAPPERS_CELL_ACCESS_H_
