// The wrapper creation and release protocols that every wrapper family follows, and the capacity
// of the cells they make. Wrappers call these; none restates the steps.
#ifndef QEV_REGISTRY_PROTOCOLS_H_
#define QEV_REGISTRY_PROTOCOLS_H_

#include <jni.h>

#include <cstddef>
#include <type_traits>
#include <utility>

#include "frame/alloc.h"

namespace qev::registry {

// Step 1 of creation: the ID of the wrapper's field handle, as its class names it. False with
// NoSuchFieldError pending when the field is missing. The ID of delete_c_object is looked up only when
// a stale wrapper must be retired (see PublishCell), in the stale wrapper's own class. Creation runs in
// natives that the virtual machine called, so nothing is pending on entry and the class reference goes
// with the native's frame.
struct CellFields {
  jfieldID handle;
};
bool CellFieldsOf(JNIEnv *env, jobject self, CellFields *fields) noexcept;

// Throws OutOfMemoryError naming the size of the cell that could not be allocated.
void ThrowCellOutOfMemory(JNIEnv *env, std::size_t bytes) noexcept;

// Raises the InternalError of a registry lock that cannot be taken.
void ThrowLockFailure(JNIEnv *env) noexcept;

// Last steps of creation: makes a global reference to self, enters (reference, cell, capacity) in the
// registry and stores the cell's address in handle. On kPublished the cell belongs to the wrapper. On
// kFailed (exception pending) the cell is freed, nothing is entered and handle keeps its value.
// A wrapper's entry already found under the fresh address is stale (C++ code freed that cell without
// the entry being removed): it is replaced, the stale wrapper is told that it owns nothing any more,
// and its global reference is deleted. A pair that generated code entered there stays: then
// kAddressTaken, nothing is entered, and the cell is handed back in *cell for the caller to keep
// while it allocates another (so the allocator cannot return the same address).
enum class PublishOutcome { kPublished, kFailed, kAddressTaken };
PublishOutcome PublishCell(JNIEnv *env, jobject self, const CellFields &fields, frame::CellPtr *cell,
                           std::size_t bytes) noexcept;

// Cells whose addresses generated code had entered, kept while the creation tries another one.
inline constexpr int kMaxTakenAddresses = 4;

// Raises the error of a creation that met only addresses entered by generated code.
void ThrowAddressesTaken(JNIEnv *env) noexcept;

// The creation protocol: finds handle and delete_c_object, allocates `bytes`, lets fill(void*) write
// the first contents, then publishes the cell. Allocation failure throws OutOfMemoryError; nothing is
// entered and handle stays as it was. A fill may refuse its contents by returning false with an
// exception pending: the cell is freed, nothing is entered and handle stays as it was. Every cell a
// wrapper gets is entered with its capacity, so a writer never meets a buffer of the library without
// its bound.
template <typename Fill>
void CreateCell(JNIEnv *env, jobject self, std::size_t bytes, Fill &&fill) noexcept {
  CellFields fields{};
  if (!CellFieldsOf(env, self, &fields)) return;
  frame::CellPtr taken[kMaxTakenAddresses];  // freed on return
  for (int attempt = 0; attempt < kMaxTakenAddresses; ++attempt) {
    frame::CellPtr cell(frame::AllocCell(bytes));
    if (!cell) {
      ThrowCellOutOfMemory(env, bytes);
      return;
    }
    if constexpr (std::is_same_v<decltype(fill(cell.get())), bool>) {
      if (!fill(cell.get())) return;  // the cell is freed with `cell`
    } else {
      fill(cell.get());
    }
    if (PublishCell(env, self, fields, &cell, bytes) != PublishOutcome::kAddressTaken) return;
    taken[attempt] = std::move(cell);
  }
  ThrowAddressesTaken(env);
}

enum class ReleaseMode {
  kFinalizer,  // reads delete_c_object even when handle is 0
  kDeletep,    // stops after the registry step when handle is 0
};

// The release protocol: removes the registry entry for the wrapper's address when it names this
// very object and deletes its global reference (whoever entered it: the entry's reference belongs to
// the registry); frees the cell
// when delete_c_object is exactly true, and then clears delete_c_object so that no later release
// frees it again, and sets handle to 0 in the field it read (a subclass may declare its own handle,
// which the Java side's assignment does not reach). Without a free it leaves handle as it is; the
// Java side (CellWrapper) then sets it to 0 and records that the wrapper was released.
// When the registry lock cannot be taken nothing is removed or freed and InternalError is raised, so
// a cell is never freed while an entry still names it. No JNI call is made under the lock.
void ReleaseCell(JNIEnv *env, jobject self, ReleaseMode mode) noexcept;

// Whether `units` units of `unit_size` bytes fit the cell at `cell`. A cell that the creation protocol allocated, and
// whose entry is still in the registry, has a known capacity; any other address (storage the library does not own, such
// as a C++ string behind a proxy) is the business of the code that made it, and fits. False with
// IndexOutOfBoundsException pending (the message says what was needed and what the cell holds, in `unit_size`-byte
// units named `unit_name`), or with InternalError pending when the registry lock cannot be taken.
bool FitsCell(JNIEnv *env, const void *cell, std::size_t units, std::size_t unit_size, const char *unit_name) noexcept;

}  // namespace qev::registry

#endif  // QEV_REGISTRY_PROTOCOLS_H_
