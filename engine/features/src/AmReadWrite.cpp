// Learning a rectangle (Write) and looking one up (Read).
#include "AmInternal.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {
const char* const kWrite = "CvAssociativeMemory::Write";
const char* const kRead = "CvAssociativeMemory::Read";

// Leaves the level tables alone when level 0 already has this size, so repeated calls with one
// window size skip SetWindowSize.
void FitWindow(CvAssociativeMemory* am, int32_t w, int32_t h) {
  if (am->levelRects[0].width != w || am->levelRects[0].height != h) CvAssociativeMemory::SetWindowSize(am, w, h);
}
}  // namespace

void CvAssociativeMemory::Write(CvAssociativeMemory* am, int32_t x, int32_t y, int32_t width, int32_t height,
                                const int32_t* apData) {
  if (!AmRectInImage(am, x, y, width, height)) {
    AM_REPORT(kAmStatusBadArgument, kWrite, "Incorrect size interest area");
    return;
  }
  if (am->root == nullptr) {
    AM_REPORT(kAmStatusBadPointer, kWrite, "Associative memory is not created");
    return;
  }
  if (am->image.empty()) {
    AM_REPORT(kAmStatusBadPointer, kWrite, "Source image is not set");
    return;
  }
  if (apData == nullptr) {
    AM_REPORT(kAmStatusBadPointer, kWrite, "NULL apData pointer ");
    return;
  }
  FitWindow(am, width, height);
  CvAMNode* root = am->root;
  // The root takes the data of the latest write; Read reports it when the descent cannot leave the
  // root.
  root->id = 1;
  root->hits = 0;
  root->threshold = 0;
  root->data = *apData;

  cv::Rect rect(x, y, width, height);
  CvAMNode* node = root;
  // Walks one entry deeper per turn, following an accepted child or making a new one, until the
  // entry reached has the last level.
  while (node->level < am->levels) {
    const cv::Rect& c = am->childRects[static_cast<size_t>(node->level)];
    CvAMNode* child = nullptr;
    if (!node->children.empty()) {
      const AmBestChild best = AmFindBestChild(am, node, &rect);
      if (best.accepted) child = best.child;
    }
    // Placed from the window's own corner, not from rect, which the search receives by pointer.
    if (child == nullptr) child = AmCreateNode(am, node, x + c.x, y + c.y, c.width, c.height);
    AmAddHit(child);
    // Entries shared by several patches end up with the value last written through them.
    child->data = *apData;
    node = child;
  }
  AmCountOperation(am);
}

// Descends by best child and overwrites the outputs at each step, so they describe the deepest
// entry entered. A refused call leaves the outputs untouched.
int32_t CvAssociativeMemory::Read(CvAssociativeMemory* am, int32_t x, int32_t y, int32_t width, int32_t height,
                                  cv::Rect* pRect, int32_t** ppData, uint64_t* pId, uint64_t* pHits,
                                  double* pSimilarity, bool learn) {
  if (!AmRectInImage(am, x, y, width, height)) {
    AM_REPORT(kAmStatusBadArgument, kRead, "Incorrect size of interest area");
    return am->lastResult;
  }
  if (am->root == nullptr) {
    AM_REPORT(kAmStatusBadPointer, kRead, "Associative memory is not created");
    return am->lastResult;
  }
  if (am->image.empty()) {
    AM_REPORT(kAmStatusBadPointer, kRead, "Source image is not set");
    return am->lastResult;
  }
  if (pRect == nullptr) {
    AM_REPORT(kAmStatusBadPointer, kRead, "NULL pRect pointer ");
    return am->lastResult;
  }
  FitWindow(am, width, height);
  *pRect = cv::Rect(x, y, width, height);
  uint64_t similarity = 0;
  am->lastResult = 1;
  CvAMNode* node = am->root;
  if (pId != nullptr) *pId = node->id;
  if (pHits != nullptr) *pHits = node->hits;
  // Points into the entry itself, so a write through it changes the memory.
  if (ppData != nullptr) *ppData = &node->data;

  while (node->level < am->levels && !node->children.empty()) {
    const AmBestChild best = AmFindBestChild(am, node, pRect);
    if (best.child == nullptr) {
      am->lastResult = 0;
      break;
    }
    similarity = best.similarity;
    // Without learn the descent stops here: the outputs stay with the parent, while the similarity
    // is the rejected child's. With learn it goes on into that child, but the result stays 0.
    if (!best.accepted) {
      am->lastResult = 0;
      if (!learn) break;
    }
    CvAMNode* child = best.child;
    AmAddHit(child);
    if (pId != nullptr) *pId = child->id;
    if (pHits != nullptr) *pHits = child->hits;
    if (ppData != nullptr) *ppData = &child->data;
    node = child;
  }
  // Scales the integer similarity to 1.0 at 2147483647; 1073741824 gives about 0.5. If the root
  // has no children, nothing is compared: the result is 1 and the similarity 0.
  if (pSimilarity != nullptr) *pSimilarity = static_cast<double>(similarity) / 2147483647.0;
  AmCountOperation(am);
  return am->lastResult;
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
