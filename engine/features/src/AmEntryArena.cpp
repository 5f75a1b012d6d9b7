/*
 * Hands out entries and cells from the end of the last block and starts a new block when that one
 * is full.
 */
#include "AmEntryArena.h"

#include <algorithm>

#include "AmState.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {
constexpr size_t kEntriesPerBlock = 512;
constexpr size_t kCellsPerBlock = 256 * 1024;  // half a megabyte of values
}  // namespace

// Starting with a full count makes the first NewEntry allocate a block.
AmEntryArena::AmEntryArena() : entriesUsed(kEntriesPerBlock), cellsUsed(0), cellsInLast(0) {}

AmEntryArena::~AmEntryArena() = default;

CvAMNode* AmEntryArena::NewEntry() {
  if (entriesUsed == kEntriesPerBlock) {
    entryBlocks.emplace_back(new CvAMNode[kEntriesPerBlock]);
    entriesUsed = 0;
  }
  return &entryBlocks.back()[entriesUsed++];
}

int16_t* AmEntryArena::NewCells(size_t n) {
  // The rest of the old block is given up, and a request above the usual size gets a block of its
  // own. Cells come uninitialised.
  if (cellBlocks.empty() || n > cellsInLast - cellsUsed) {
    const size_t size = std::max(n, kCellsPerBlock);
    cellBlocks.emplace_back(new int16_t[size]);
    cellsInLast = size;
    cellsUsed = 0;
  }
  int16_t* cells = cellBlocks.back().get() + cellsUsed;
  cellsUsed += n;
  return cells;
}

void AmEntryArena::Clear() {
  entryBlocks.clear();
  cellBlocks.clear();
  entriesUsed = kEntriesPerBlock;
  cellsUsed = cellsInLast = 0;
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
