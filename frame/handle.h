// The only conversions between a C address as Java carries it (QEVDJAddress) and a C pointer.
#ifndef QEV_FRAME_HANDLE_H_
#define QEV_FRAME_HANDLE_H_

#include <cstdint>

#include "qevtjs20.h"

namespace qev::frame {

template <typename T>
inline T *HandleToPtr(QEVDJAddress handle) noexcept {
  // The address travels as a signed Java value of pointer width; going through uintptr_t keeps every
  // bit and gives back the pointer that was stored.
  return reinterpret_cast<T *>(static_cast<std::uintptr_t>(handle));
}

inline QEVDJAddress PtrToHandle(const void *ptr) noexcept {
  return static_cast<QEVDJAddress>(reinterpret_cast<std::uintptr_t>(ptr));
}

// Registry key of an address.
inline std::uintptr_t AddressKey(const void *ptr) noexcept { return reinterpret_cast<std::uintptr_t>(ptr); }

}  // namespace qev::frame

#endif  // QEV_FRAME_HANDLE_H_
