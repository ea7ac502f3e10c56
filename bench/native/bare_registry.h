// Internal access to the bare registry's lock for the bare get-or-create sequence, which holds it
// across its JNI calls as the library's does.
#ifndef QEVBENCH_BARE_REGISTRY_H_
#define QEVBENCH_BARE_REGISTRY_H_

#include <jni.h>

#include <mutex>

namespace qevbench {

std::recursive_mutex &BareRegistryLock() noexcept;

// Lookup without taking the lock; the caller holds BareRegistryLock().
jobject BareRegistryFindLocked(const void *c_address) noexcept;

}  // namespace qevbench

#endif  // QEVBENCH_BARE_REGISTRY_H_
