// The memory's internal steps, shared by its operations, its blob and its scans.
#pragma once

#include <cstdint>

#include "AmState.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

constexpr uint64_t kAmHitsMax = UINT64_MAX;
constexpr int16_t kAmMaskedCell = -32768;

// Number of masked cells. The rectangle is clipped to the integral image first, so a
// window that geometry pushed past the image reads nothing outside it.
int32_t AmComputeDescriptor(const CvAssociativeMemory* am, int32_t x, int32_t y, int32_t w, int32_t h, int32_t gridX,
                            int32_t gridY, int16_t* out, bool useMask);

// An entry of the level, from the spare entries when one is there, with descriptor
// storage for its grid (none for the root) and every field cleared but its child list.
CvAMNode* AmNewEntry(CvAssociativeMemory* am, int16_t level);

// A new entry one level below parent, with its descriptor storage and counters, placed
// in the parent's free slot or appended. Its descriptor is left for the caller.
CvAMNode* AmAttachNode(CvAssociativeMemory* am, CvAMNode* parent);
// AmAttachNode plus the descriptor and acceptance threshold of the rectangle.
CvAMNode* AmCreateNode(CvAssociativeMemory* am, CvAMNode* parent, int32_t x, int32_t y, int32_t w, int32_t h);

// Frees node's subtree and node; they are kept as spare entries for reuse.
void AmFreeNode(CvAssociativeMemory* am, CvAMNode* node);

struct AmBestChild {
  CvAMNode* child = nullptr;
  uint64_t difference = UINT64_MAX;
  bool accepted = false;
  uint64_t similarity = 0;  // 0 .. 2147483647, above 1073741823 when accepted
};
// Searches node's children for the rectangle and moves rect to the next level's window.
AmBestChild AmFindBestChild(CvAssociativeMemory* am, CvAMNode* node, cv::Rect* rect);

void AmPruneNode(CvAssociativeMemory* am, CvAMNode* node);

// A match joins the first hit of the same data value whose mean centre lies within
// the merge radius (squared distance below mergeRadius2), or becomes a new hit.
void AmJoinHit(std::vector<CvAMHit>& hits, const cv::Rect& rect, double similarity, int32_t data, int32_t mergeRadius2);

// Counts an operation and prunes every 100000000 of them when the tree changed.
void AmCountOperation(CvAssociativeMemory* am);

inline void AmAddHit(CvAMNode* node) {
  if (node->hits != kAmHitsMax) ++node->hits;
}

// x, y, width, height within the image, at least one pixel; overflow-safe.
inline bool AmRectInImage(const CvAssociativeMemory* am, int32_t x, int32_t y, int32_t w, int32_t h) {
  return x >= 0 && y >= 0 && w >= 1 && h >= 1 && x <= am->imageWidth && y <= am->imageHeight &&
         w <= am->imageWidth - x && h <= am->imageHeight - y;
}

#define AM_REPORT(status, function, message) \
  ::Kestrel::Orbiscan::Internal::AmErrorSink::Report((status), (function), (message), kAmSourcePath, __LINE__)

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
