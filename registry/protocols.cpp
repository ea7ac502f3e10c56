// The wrapper creation and release protocols.
#include "registry/protocols.h"

#include <atomic>
#include <cstdio>

#include "frame/field_lookup.h"
#include "frame/handle.h"
#if QEV_FAST_BUILD
#include "frame/fast/id_cache.h"
#include "frame/seam.h"
#endif
#include "frame/jni_guards.h"
#include "frame/names.h"
#include "frame/throw.h"
#include "registry/registry.h"

namespace qev::registry {

namespace {

// The lookup sites of the creation and release protocols (constant-initialised).
const frame::FieldSite kCreationHandle{frame::kHandleField, frame::kAddressSig};
const frame::FieldSite kStaleOwns{frame::kOwnsField, frame::kBooleanSig};
const frame::FieldSite kReleaseHandle{frame::kHandleField, frame::kAddressSig};
const frame::FieldSite kReleaseOwns{frame::kOwnsField, frame::kBooleanSig};

}  // namespace

namespace {

// Said once per process, on the first creation, when the virtual machine runs no finalizers (JDK 18
// and later with --finalization=disabled): the wrappers' finalizers are then a dead letter, and a
// wrapper that nobody closes keeps its cell for good. JDK 17 has no such switch and no such method.
// The question is asked of the virtual machine's own java.lang.ref.Finalizer (JNI ignores access);
// every exception it raises is the probe's own and is cleared.
constexpr char kFinalizationDisabledNote[] =
    "qevtjs20: finalization is disabled in this Java virtual machine (--finalization=disabled): no "
    "wrapper or proxy is released by a finalizer. A wrapper is released only by close() or deletep(): one "
    "that is never closed keeps its C cell for good (its registry entry keeps it reachable; once C++ code "
    "has removed that entry, nothing releases it), and so does a proxy set to own its storage.\n";

void NoteFinalizationOnce(JNIEnv *env) noexcept {
  static std::atomic<bool> asked{false};
  if (asked.load(std::memory_order_relaxed) || frame::Pending(env)) return;
  if (asked.exchange(true, std::memory_order_relaxed)) return;
  // A step that failed for want of memory leaves the question to the next creation.
  auto retry_later = [env]() noexcept {
    env->ExceptionClear();
    asked.store(false, std::memory_order_relaxed);
  };
  frame::LocalFrame frame(env, 4);
  if (!frame.ok()) return retry_later();
  jclass finalizer = env->FindClass(frame::kFinalizerClass);
  if (finalizer == nullptr) return retry_later();
  jmethodID enabled = env->GetStaticMethodID(finalizer, frame::kFinalizationEnabledMethod, frame::kNoArgBooleanSig);
  if (enabled == nullptr) {
    env->ExceptionClear();  // NoSuchMethodError: a virtual machine whose finalizers always run
    return;
  }
  const jboolean on = env->CallStaticBooleanMethod(finalizer, enabled);
  if (frame::Pending(env)) return retry_later();
  if (on != JNI_TRUE) {
    std::fputs(kFinalizationDisabledNote, stderr);
    std::fflush(stderr);
  }
}

}  // namespace

bool CellFieldsOf(JNIEnv *env, jobject self, CellFields *fields) noexcept {
  if (self == nullptr) return false;
  NoteFinalizationOnce(env);
#if QEV_FAST_BUILD
  frame::ForgetUnloadedBase(env);
#endif
  fields->handle = frame::NativeField(env, self, kCreationHandle);
  return fields->handle != nullptr;
}

void ThrowCellOutOfMemory(JNIEnv *env, std::size_t bytes) noexcept {
  frame::ThrowJavaF(env, frame::JavaError::kOutOfMemory, "cannot allocate a C cell of %zu bytes", bytes);
}

void ThrowLockFailure(JNIEnv *env) noexcept { frame::ThrowJava(env, frame::JavaError::kInternal, kLockFailureMessage); }

namespace {

// Deletes the reference of an entry that a release removed. The creation protocol enters a global
// reference (no need to ask); generated code is to do the same, but its reference is asked for its
// kind: a weak global reference is deleted as such, and anything else (a local reference entered by
// mistake) is left to the frame that made it.
void DeleteEntryReference(JNIEnv *env, const ReleasePin &pin) noexcept {
  if (pin.made_by_creation) {
    env->DeleteGlobalRef(pin.reference);
    return;
  }
  jobject reference = pin.reference;
  switch (env->GetObjectRefType(reference)) {
    case JNIGlobalRefType:
      env->DeleteGlobalRef(reference);
      break;
    case JNIWeakGlobalRefType:
      env->DeleteWeakGlobalRef(reference);
      break;
    default:
      break;
  }
}

// The wrapper of a replaced stale entry: its cell is gone (the allocator has just handed the address
// out again), so its later release must not free what is now another wrapper's cell. Its global
// reference, made by the creation protocol, is deleted. Neither step can fail: the field ID was found
// before anything was published.
void RetireStaleWrapper(JNIEnv *env, jobject stale, jfieldID owns) noexcept {
  frame::FieldCalls<jboolean>::Write(env, stale, owns, JNI_FALSE);
  env->DeleteGlobalRef(stale);
}

}  // namespace

void ThrowAddressesTaken(JNIEnv *env) noexcept {
  frame::ThrowJavaF(env, frame::JavaError::kInternal,
                    "%d new cells in a row had addresses that generated code has entered for storage it freed",
                    kMaxTakenAddresses);
}

PublishOutcome PublishCell(JNIEnv *env, jobject self, const CellFields &fields, frame::CellPtr *cell,
                           std::size_t bytes) noexcept {
  frame::PendingGlobalRef ref(env, env->NewGlobalRef(self));
  if (!ref.ok()) {
    // The cell is freed on return. The virtual machine may refuse a global reference without
    // raising anything (its reference storage is exhausted): the creation must not look successful.
    frame::ThrowJava(env, frame::JavaError::kOutOfMemory, "cannot make a global reference to the new wrapper");
    cell->reset();
    return PublishOutcome::kFailed;
  }
  jobject stale = nullptr;
  const std::uintptr_t key = frame::AddressKey(cell->get());
  ReleasePin stale_pin{};
  EnterOutcome outcome = EnterCell(ref.get(), key, bytes, &stale, StaleEntry::kReport, &stale_pin);
  jfieldID owns = nullptr;
  if (outcome == EnterOutcome::kStale) {
    // Retiring the stale wrapper writes its delete_c_object: the field's ID is found now, before
    // anything is published, so that nothing can fail once the new entry is in. It is the field that
    // the stale wrapper's own class names (the one its release reads), which a subclass may declare
    // afresh: the ID found in the new wrapper's class may belong to another field, or another class.
    // The pin keeps the stale reference valid meanwhile (a release on another thread waits for it).
    {
      frame::LocalRef<jclass> stale_class(env, env->GetObjectClass(stale_pin.reference));
      if (stale_class.ok()) owns = frame::FieldIn(env, stale_class.get(), kStaleOwns);
    }
    Unpin(stale_pin);
    if (owns == nullptr) {
      cell->reset();
      return PublishOutcome::kFailed;  // NoSuchFieldError pending
    }
    // Nothing else can enter a cell at this address meanwhile (the cell is ours): the entry that
    // the call finds, if any, is the one whose class was just asked.
    outcome = EnterCell(ref.get(), key, bytes, &stale, StaleEntry::kReplace);
  }
  switch (outcome) {
    case EnterOutcome::kEntered:
      (void)ref.Commit();  // the registry entry owns the global reference now
      break;
    case EnterOutcome::kRefused:
      return PublishOutcome::kAddressTaken;  // our reference is deleted on return
    case EnterOutcome::kNoMemory:
      cell->reset();
      ThrowCellOutOfMemory(env, bytes);
      return PublishOutcome::kFailed;
    case EnterOutcome::kLockFailed:
    case EnterOutcome::kStale:  // not returned when replacing is allowed
      cell->reset();
      ThrowLockFailure(env);
      return PublishOutcome::kFailed;
  }
  frame::FieldCalls<QEVDJAddress>::Write(env, self, fields.handle, frame::PtrToHandle(cell->release()));
  if (stale != nullptr) RetireStaleWrapper(env, stale, owns);
  return PublishOutcome::kPublished;
}

void ReleaseCell(JNIEnv *env, jobject self, ReleaseMode mode) noexcept {
  // Both fields are found as a native that the virtual machine called finds them (nothing is pending
  // on entry, and a class reference goes with the native's frame). A missing field raises
  // NoSuchFieldError for the caller.
  if (self == nullptr) return;
  // The fast build finds them by the number the object carries; otherwise the object's class is
  // asked for once, for both.
  jclass cls = nullptr;
  auto field = [env, self, &cls](const frame::FieldSite &site) noexcept -> jfieldID {
#if QEV_FAST_BUILD
    if (!frame::seam::BypassIdCaches()) return frame::NativeField(env, self, site);
#endif
    if (cls == nullptr && (cls = env->GetObjectClass(self)) == nullptr) return nullptr;
    return frame::FieldIn(env, cls, site);
  };
  jfieldID handle = field(kReleaseHandle);
  if (handle == nullptr) return;
  const QEVDJAddress address = frame::FieldCalls<QEVDJAddress>::Read(env, self, handle);
  void *cell = frame::HandleToPtr<void>(address);
  const std::uintptr_t key = frame::AddressKey(cell);
  // deletep of an object whose address is 0 looks no further than the registry. Every other release
  // finds delete_c_object first, so that a missing field stops it before anything is removed.
  const bool reads_owner = !(mode == ReleaseMode::kDeletep && address == 0);
  jfieldID owns = nullptr;
  if (reads_owner) {
    owns = field(kReleaseOwns);
    if (owns == nullptr) return;
  }

  // Only this object's own entry goes. A different object may have been entered under the same
  // address after this wrapper's cell was freed and the allocator reused it; that entry stays. The
  // comparison is a JNI call and runs without the lock: the entry is pinned meanwhile, so its
  // reference stays valid, and it is removed only if it is still the entry that was compared.
  ReleasePin pin{};
  switch (BeginRelease(key, &pin)) {
    case ReleaseLookup::kLockFailed:
      ThrowLockFailure(env);
      return;
    case ReleaseLookup::kNone:
      break;
    case ReleaseLookup::kFound: {
      const bool same = env->IsSameObject(pin.reference, self) == JNI_TRUE;
      Unpin(pin);
      if (!same) break;
      switch (RemoveEntry(key, pin)) {
        case RemoveOutcome::kRemoved:
          // The entry's reference belongs to the registry, whoever entered it (the creation protocol
          // or generated code): whoever removes the entry deletes it.
          DeleteEntryReference(env, pin);
          break;
        case RemoveOutcome::kGone:
          break;  // replaced by a fresh cell, whose creation retired the reference, or removed by C++
        case RemoveOutcome::kLockFailed:
          ThrowLockFailure(env);
          return;
      }
      break;
    }
  }

  if (!reads_owner) return;
  if (frame::FieldCalls<jboolean>::Read(env, self, owns) != JNI_TRUE) return;
  if (cell == nullptr) return;
  frame::FreeCell(cell);
  // The cell is gone; a later release of this wrapper must not free it again, and nothing may reach
  // the freed address through it. The address is cleared in the field just read: a subclass may
  // declare its own handle, which the Java side's own `handle = 0` does not reach.
  frame::FieldCalls<jboolean>::Write(env, self, owns, JNI_FALSE);
  frame::FieldCalls<QEVDJAddress>::Write(env, self, handle, 0);
}

bool FitsCell(JNIEnv *env, const void *cell, std::size_t units, std::size_t unit_size, const char *unit_name) noexcept {
  std::size_t capacity = 0;
  switch (CellCapacity(frame::AddressKey(cell), &capacity)) {
    case CapacityLookup::kUnknown:
      return true;
    case CapacityLookup::kLockFailed:
      ThrowLockFailure(env);
      return false;
    case CapacityLookup::kKnown:
      break;
  }
  if (units <= capacity / unit_size) return true;
  frame::ThrowJavaF(env, frame::JavaError::kIndexOutOfBounds,
                    "the text needs %zu %s with its terminator but the C buffer holds %zu", units, unit_name,
                    capacity / unit_size);
  return false;
}

}  // namespace qev::registry
