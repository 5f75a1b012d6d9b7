/*
 * Owns the state block of the associative memory from construction to destruction and walks its
 * entries for a visitor. The walk goes depth first, parent before children, and a false from the
 * visitor ends it at every depth.
 */
#include "AssocMemory.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {
bool Walk(const CvAMNode* node, AmTreeVisitor visitor, void* user) {
  for (CvAMNode* child : node->children) {
    if (child == nullptr) continue;
    // The 64-bit id and hit count travel as low and high halves. The child count is that of slots,
    // emptied ones included, and the data pointer lets the visitor change the entry.
    if (!visitor(child->gridX, child->gridY, child->descriptor, &child->data, static_cast<uint32_t>(child->id),
                 static_cast<uint32_t>(child->id >> 32), static_cast<uint32_t>(child->hits),
                 static_cast<uint32_t>(child->hits >> 32), static_cast<int32_t>(child->children.size()), child->level,
                 user))
      return false;
    if (!Walk(child, visitor, user)) return false;
  }
  return true;
}
}  // namespace

AssociativeMemory::AssociativeMemory(int32_t /*storageBlockSize*/) : state(new CvAssociativeMemory()) {}

AssociativeMemory::~AssociativeMemory() { delete state; }

bool AssociativeMemory::WalkTree(AmTreeVisitor visitor, void* user) const {
  if (visitor == nullptr) return false;
  // A memory without a tree counts as a completed walk.
  if (state->root == nullptr) return true;
  return Walk(state->root, visitor, user);
}

void AssociativeMemory::GetWindowSize(int32_t* pWidth, int32_t* pHeight) const {
  if (pWidth != nullptr) *pWidth = state->windowWidth;
  if (pHeight != nullptr) *pHeight = state->windowHeight;
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
