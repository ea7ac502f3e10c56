// Raw allocation of every cell the library makes. All cells, whatever their C type, come from
// AllocCell and go back through FreeCell, so every release path is valid for every cell.
#ifndef QEV_FRAME_ALLOC_H_
#define QEV_FRAME_ALLOC_H_

#include <cstddef>
#include <memory>

namespace qev::frame {

// Returns storage for `bytes` bytes (a request for 0 is served as 1 byte), suitably aligned for any
// scalar type, or null when memory is exhausted. On exhaustion the installed new-handler runs first,
// as for the language's allocation operator; nothing throws.
void *AllocCell(std::size_t bytes) noexcept;

// Releases storage from AllocCell. Null does nothing.
void FreeCell(void *cell) noexcept;

struct CellDeleter {
  void operator()(void *cell) const noexcept { FreeCell(cell); }
};

// Owns a cell until release() hands it to a Java wrapper's handle.
// Usage: CellPtr cell(AllocCell(n)); if (!cell) ...; Fill(cell.get()); Store(cell.release());
using CellPtr = std::unique_ptr<void, CellDeleter>;

}  // namespace qev::frame

#endif  // QEV_FRAME_ALLOC_H_
