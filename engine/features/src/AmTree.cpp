// Freeing, removing and pruning entries.
#include "AmInternal.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

const char* const kRemoveWithId = "CvAssociativeMemory::RemoveWithId";

// True when node was freed. The root is never freed here.
bool RemoveNode(CvAssociativeMemory* am, CvAMNode* node, int32_t id) {
  // Entries at am->levels carry the data value that decides; a node above that level goes only
  // when every one of its slots held a child that this call freed.
  if (node->level >= am->levels) {
    if (node->data != id) return false;
    AmFreeNode(am, node);
    return true;
  }
  bool allRemoved = true;
  for (size_t s = 0; s < node->children.size(); ++s) {
    CvAMNode* child = node->children[s];
    if (child == nullptr) {
      // Later empty slots overwrite earlier ones, so the highest empty index stays in freeSlot.
      node->freeSlot = static_cast<int32_t>(s);
      allRemoved = false;
      continue;
    }
    if (RemoveNode(am, child, id))
      node->children[s] = nullptr;
    else
      allRemoved = false;
  }
  if (!allRemoved || node == am->root) return false;
  AmFreeNode(am, node);
  return true;
}

bool HasChild(const CvAMNode* node) {
  for (const CvAMNode* c : node->children)
    if (c != nullptr) return true;
  return false;
}

}  // namespace

// Frees the subtree bottom up and parks each node in the spare list of its level instead of
// deleting it. The caller must null its own slot, which still points at the node.
void AmFreeNode(CvAssociativeMemory* am, CvAMNode* node) {
  for (CvAMNode* child : node->children)
    if (child != nullptr) AmFreeNode(am, child);
  node->children.clear();
  // Two bytes for each 16-bit grid value: a 4 x 4 grid gives back 32.
  am->descriptorBytes -= static_cast<uint32_t>(2 * node->gridX * node->gridY);
  am->entryCount -= 1;
  const size_t level = static_cast<size_t>(node->level);
  if (am->spareEntries.size() <= level) am->spareEntries.resize(level + 1);
  am->spareEntries[level].push_back(node);
}

void AmPruneNode(CvAssociativeMemory* am, CvAMNode* node) {
  // Taken by reference, so that nulling child empties the slot in the parent.
  for (CvAMNode*& child : node->children) {
    if (child == nullptr) continue;
    // Three hits or fewer drop the child with its whole subtree, whatever hits lie below; from
    // four on it stays and its children are judged in turn.
    if (child->hits <= 3) {
      AmFreeNode(am, child);
      child = nullptr;
      continue;
    }
    AmPruneNode(am, child);
    // The recursion may have emptied an inner node. Entries at am->levels have no children by
    // nature and are exempt.
    if (!HasChild(child) && child->level < am->levels) {
      AmFreeNode(am, child);
      child = nullptr;
    }
  }
}

void AmCountOperation(CvAssociativeMemory* am) {
  ++am->operationCount;
  // The pass is skipped when the entry count still equals what the last automatic prune left.
  if (am->operationCount % 100000000u == 0 && am->entryCount != am->entryCountAtLastPrune) {
    AmPruneNode(am, am->root);
    am->entryCountAtLastPrune = am->entryCount;
  }
}

void CvAssociativeMemory::Prune(CvAssociativeMemory* am) {
  if (am->root != nullptr) AmPruneNode(am, am->root);
}

void CvAssociativeMemory::RemoveWithId(CvAssociativeMemory* am, const int32_t* apData) {
  if (am->root == nullptr) {
    AM_REPORT(kAmStatusBadPointer, kRemoveWithId, "Associative memory is not created");
    return;
  }
  if (apData == nullptr) {
    AM_REPORT(kAmStatusBadPointer, kRemoveWithId, "NULL apData pointer ");
    return;
  }
  const int32_t id = *apData;
  CvAMNode* root = am->root;
  // Starting at the children keeps the root in place; slots are nulled, not erased, so the other
  // indices hold.
  for (size_t s = 0; s < root->children.size(); ++s) {
    CvAMNode* child = root->children[s];
    if (child == nullptr) {
      root->freeSlot = static_cast<int32_t>(s);
      continue;
    }
    if (RemoveNode(am, child, id)) root->children[s] = nullptr;
  }
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
