// Storage of the memory's entries and descriptors in blocks. Entries are never given
// back one by one (freed ones wait as spare entries for reuse), so a tree of ten
// thousand entries costs a few dozen allocations, and all of it goes at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

struct CvAMNode;

class AmEntryArena {
 public:
  AmEntryArena();
  ~AmEntryArena();
  AmEntryArena(const AmEntryArena&) = delete;
  AmEntryArena& operator=(const AmEntryArena&) = delete;

  // A default-constructed entry, valid until Clear.
  CvAMNode* NewEntry();
  // Room for n descriptor values, valid until Clear.
  int16_t* NewCells(size_t n);
  // Destroys every entry and frees every block.
  void Clear();

 private:
  std::vector<std::unique_ptr<CvAMNode[]>> entryBlocks;
  size_t entriesUsed;  // in the last entry block
  std::vector<std::unique_ptr<int16_t[]>> cellBlocks;
  size_t cellsUsed, cellsInLast;
};

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
