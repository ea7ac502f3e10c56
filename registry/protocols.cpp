// The wrapper creation and release protocols and the capacity record of the cells they allocate.
#include "registry/protocols.h"

#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "frame/field_lookup.h"
#include "frame/handle.h"
#include "frame/jni_guards.h"
#include "frame/names.h"
#include "frame/throw.h"
#include "registry/registry.h"

namespace j2ca::registry {
namespace {

// Capacity of every cell that PublishCell handed to a wrapper and no release has freed yet. Writers
// that copy into a cell check it, so no Java caller can write past a buffer the library allocated.
class CapacityTable {
 public:
  bool Record(const void *cell, std::size_t bytes) noexcept {
    try {
      std::lock_guard<std::mutex> lock(mutex_);
      sizes_[frame::AddressKey(cell)] = bytes;
      return true;
    } catch (...) {
      return false;
    }
  }
  void Forget(const void *cell) noexcept {
    try {
      std::lock_guard<std::mutex> lock(mutex_);
      sizes_.erase(frame::AddressKey(cell));
    } catch (...) {
    }
  }
  bool Lookup(const void *cell, std::size_t *bytes) noexcept {
    try {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = sizes_.find(frame::AddressKey(cell));
      if (it == sizes_.end()) return false;
      *bytes = it->second;
      return true;
    } catch (...) {
      return false;
    }
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::uintptr_t, std::size_t> sizes_;
};

// Never destroyed, like the registry itself: releases may run during process exit.
CapacityTable &Capacities() noexcept {
  static CapacityTable *table = new (std::nothrow) CapacityTable;
  return *table;
}

}  // namespace

jfieldID HandleFieldOf(JNIEnv *env, jobject self) noexcept {
  return frame::FindField(env, self, frame::kHandleField, frame::kAddressSig);
}

void ThrowCellOutOfMemory(JNIEnv *env, std::size_t bytes) noexcept {
  char message[96];
  std::snprintf(message, sizeof message, "cannot allocate a C cell of %zu bytes", bytes);
  frame::ThrowJava(env, frame::JavaError::kOutOfMemory, message);
}

void PublishCell(JNIEnv *env, jobject self, jfieldID handle, frame::CellPtr cell, std::size_t bytes) noexcept {
  frame::PendingGlobalRef ref(env, env->NewGlobalRef(self));
  if (!ref.ok()) return;  // OutOfMemoryError pending; the cell is freed
  if (!Capacities().Record(cell.get(), bytes)) {
    ThrowCellOutOfMemory(env, bytes);
    return;
  }
  switch (Enter(ref.get(), frame::AddressKey(cell.get()))) {
    case EnterOutcome::kEntered:
      (void)ref.Commit();  // the registry entry owns the global reference now
      break;
    case EnterOutcome::kRefused:
      break;  // someone entered this address already; our reference is deleted on return
    case EnterOutcome::kFailed:
      Capacities().Forget(cell.get());
      ThrowCellOutOfMemory(env, bytes);
      return;
  }
  frame::FieldCalls<QEVDJAddress>::Write(env, self, handle, frame::PtrToHandle(cell.release()));
}

void ReleaseCell(JNIEnv *env, jobject self, ReleaseMode mode) noexcept {
  const QEVDJAddress address = QEVDJgetHandle(env, self);
  if (env->ExceptionCheck()) return;  // no handle field: NoSuchFieldError reaches the caller
  void *cell = frame::HandleToPtr<void>(address);
  const std::uintptr_t key = frame::AddressKey(cell);

  jobject entered = nullptr;
  {
    ScopedLock lock;
    if (lock.ok()) {
      // Only this object's own entry goes. A different object may have been entered under the same
      // address after this wrapper's cell was freed and the allocator reused it; that entry stays.
      jobject found = FindHeld(key);
      if (found != nullptr && env->IsSameObject(found, self)) {
        Remove(key);
        entered = found;
      }
    }
  }
  if (entered != nullptr) env->DeleteGlobalRef(entered);

  if (mode == ReleaseMode::kDeletep && address == 0) return;
  jfieldID owns = frame::FindField(env, self, frame::kOwnsField, frame::kBooleanSig);
  if (owns == nullptr) return;
  if (frame::FieldCalls<jboolean>::Read(env, self, owns) != JNI_TRUE) return;
  if (cell == nullptr) return;
  Capacities().Forget(cell);
  frame::FreeCell(cell);
  // The cell is gone; a later release of this wrapper must not free it again.
  frame::FieldCalls<jboolean>::Write(env, self, owns, JNI_FALSE);
}

bool KnownCapacity(const void *cell, std::size_t *bytes) noexcept { return Capacities().Lookup(cell, bytes); }

}  // namespace j2ca::registry
