/*
 * Wraps native shape, model, details and engine handles in objects that also own helper objects
 * and memory. The engine wrapper allocates its child table and extension holder on first use and
 * replaces its id array on each successful query. A child is registered as an owned object while
 * it sits in a slot, and it is unregistered before it is deleted. The engine's destructor releases
 * the holder, the ids and then the children.
 */
#include "OBWrappers.h"

#include <memory>

#include "KMemory.h"
#include "OBEngine.h"
#include "OBModel.h"
#include "OBRecognitionDetails.h"
#include "OBShapeFlat.h"

namespace Kestrel {
namespace Orbiscan {

// Bound after the image wrappers' types (this library links above the image one),
// in the order shape, model, recognition details, engine.
const KType* OBShape::NativeType = OBShapeTypeOf();
const KType* OBModel::NativeType = OBModelTypeOf();
const KType* OBRecognitionDetails::NativeType = OBRecognitionDetailsTypeOf();
const KType* OBEngine::NativeType = OBEngineTypeOf();

K_DEFINE_CLASS(OBShape, L"OBShape", Kestrel::KObject, false)
K_DEFINE_CLASS(OBModel, L"OBModel", Kestrel::KObject, false)
K_DEFINE_CLASS(OBRecognitionDetails, L"OBRecognitionDetails", Kestrel::KObject, false)
K_DEFINE_CLASS(OBEngine, L"OBEngine", Kestrel::KObject, false)

OBShape::OBShape(HKObject handle, bool claimHandle) : KObject(handle, NativeType, claimHandle) {}

OBShape::~OBShape() { delete attachment; }

// Takes ownership of the value and deletes the earlier attachment. Setting the same pointer again
// must return early, or the object just kept would be deleted.
void OBShape::SetAttachment(Kestrel::KObjectBase* value) {
  if (value == attachment) return;
  delete attachment;
  attachment = value;
}

OBModel::OBModel(HKObject handle, bool claimHandle) : KObject(handle, NativeType, claimHandle) {}

OBRecognitionDetails::OBRecognitionDetails(HKObject handle, bool claimHandle)
    : KObject(handle, NativeType, claimHandle) {
  HKObject outline = nullptr;
  KCheck(OBRecognitionDetailsGetShape(handle, &outline));
  // The outline is a member of the native details, so its wrapper does not claim the handle. The
  // unique_ptr frees the wrapper if registration throws.
  std::unique_ptr<OBShape> child(new OBShape(outline, false));
  AddOwnedObject(child.get());
  shape = child.release();
}

OBRecognitionDetails::~OBRecognitionDetails() {
  OBShape* child = shape;
  shape = nullptr;
  RemoveOwnedObject(child);
  delete child;
}

OBEngine::OBEngine(HKObject handle, bool claimHandle) : KObject(handle, NativeType, claimHandle) {}

OBEngine::~OBEngine() {
  ReleaseHolder();
  ReleaseIds();
  ReleaseChildren();
}

void OBEngine::SetChild(int slot, Kestrel::KObject* child) {
  if (slot < 0 || slot >= kChildCount) ThrowArgumentOutOfRangeException(L"slot", L"slot is out of range");
  if (!children) {
    void* block = nullptr;
    // Zeroed memory makes the slots start out null, which the replacement below and GetChild rely
    // on.
    KCheck(KCAlloc(sizeof(Children), &block));
    children = static_cast<Children*>(block);
    children->owner = this;
  }
  if (child) AddOwnedObject(child);
  Kestrel::KObject* earlier = children->items[slot];
  children->items[slot] = child;
  if (earlier && earlier != child) {
    children->owner->RemoveOwnedObject(earlier);
    delete earlier;
  }
}

Kestrel::KObject* OBEngine::GetChild(int slot) const {
  return children && slot >= 0 && slot < kChildCount ? children->items[slot] : nullptr;
}

const uint32_t* OBEngine::GetModelIds(int32_t* pCount) {
  if (!pCount) ThrowArgumentNullException(L"pCount");
  const KResult count = KCheck(OBEngineGetModelIds(GetHandle(), nullptr));
  // The array belongs to the engine wrapper, so a pointer from an earlier call ends here.
  ReleaseIds();
  void* block = nullptr;
  // An empty list still gets room for one id, so the block is not zero bytes long.
  KCheck(KAlloc(sizeof(uint32_t) * static_cast<size_t>(count > 0 ? count : 1), &block));
  ids = static_cast<uint32_t*>(block);
  KCheck(OBEngineGetModelIds(GetHandle(), ids));
  *pCount = count;
  return ids;
}

void OBEngine::SetExtension(Kestrel::KObjectBase* extension) {
  if (!holder) {
    void* block = nullptr;
    KCheck(KCAlloc(sizeof(Holder), &block));
    holder = static_cast<Holder*>(block);
  }
  // The extension is owned from here on; passing the current one again keeps it alive.
  if (holder->object != extension) delete holder->object;
  holder->object = extension;
}

void OBEngine::ReleaseHolder() {
  if (!holder) return;
  delete holder->object;
  KFree(holder);
  holder = nullptr;
}

void OBEngine::ReleaseIds() {
  KFree(ids);
  ids = nullptr;
}

void OBEngine::ReleaseChildren() {
  if (!children) return;
  for (Kestrel::KObject*& slot : children->items) {
    Kestrel::KObject* child = slot;
    slot = nullptr;
    if (!child) continue;
    children->owner->RemoveOwnedObject(child);
    delete child;
  }
  KFree(children);
  children = nullptr;
}

}  // namespace Orbiscan
}  // namespace Kestrel
