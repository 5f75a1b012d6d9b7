#include <memory>

#include "KException.h"
#include "OBErrors.h"
#include "OBModelClass.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

KType g_modelType = {L"OBModel", KObjectTypeOf, K_FALSE, sizeof(OBModel), 0, KNativeObject::FreeHandle,
                     {}, nullptr, {}};

KNativeTypeInit g_typeInit(g_modelType);

// The memory's window for a new or cleared model; levels 0 is the memory's default.
constexpr int32_t kMemoryWindow = 80;
constexpr int16_t kMemoryLevels = 0;

}  // namespace

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel

const KType* OBModelTypeOf(void) { return &Kestrel::Orbiscan::Internal::g_modelType; }

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

K_DEFINE_CLASS(OBModel, L"OBModel", KNativeObject, false)

void OBModel::Node::Empty() {
  delete kmsfTemplate;
  delete textureTemplate;
  delete shape;
  id = 0;
  kmsfTemplate = nullptr;
  textureTemplate = nullptr;
  indexed = 0;
  shape = nullptr;
  box = OBBox{0.0, 0.0, 0.0, 0.0, 0.0};
}

OBModel::OBModel()
    : KNativeObject(&g_modelType), instances(new DefaultAllocator<Node>()), memory(), nextInstanceId(0) {
  ResetMemory();
}

// The vector destroys every node slot, reused ones included; the memory goes with it.
OBModel::~OBModel() = default;

OBModel* OBModel::FromHandle(HKObject handle) { return static_cast<OBModel*>(KNativeObject::FromHandle(handle)); }

void OBModel::CheckUnlocked() const {
  if (IsLocked()) throw new KInvalidOperationException(L"Model is locked");
}

void OBModel::ResetMemory() { memory.Create(kMemoryWindow, kMemoryWindow, kMemoryLevels); }

void OBModel::IsEmpty(bool* pValue) const {
  if (!pValue) RaiseNull(L"pValue");
  *pValue = instances.GetCount() == 0;
}

void OBModel::AddInstance(FtrTemplateKMSF* kmsfTemplate, FtrTemplateTexture* textureTemplate, int32_t indexed,
                          OBShape* pShape, const OBBox* pBox) {
  CheckUnlocked();
  if (!pShape) RaiseNull(L"pShape");
  // The outline is locked against edits while the instance holds it.
  AddOwnedObject(pShape);
  Node* node = nullptr;
  try {
    instances.Add(&node);
  } catch (...) {
    RemoveOwnedObject(pShape);
    // The learner wrote the memory entries under the id before it added the instance.
    if (indexed == 1) {
      const int32_t id = static_cast<int32_t>(nextInstanceId);
      memory.RemoveWithId(&id);
    }
    throw;
  }
  node->Empty();
  node->id = nextInstanceId;
  node->kmsfTemplate = kmsfTemplate;
  node->textureTemplate = textureTemplate;
  node->shape = pShape;
  if (pBox) node->box = *pBox;
  node->indexed = indexed;
  ++nextInstanceId;
}

void OBModel::RemoveNodeAt(int32_t index) {
  const int32_t id = static_cast<int32_t>(instances.Get(index)->id);
  instances.RemoveAt(index);
  memory.RemoveWithId(&id);
}

void OBModel::RemoveInstance(uint32_t id) {
  CheckUnlocked();
  for (int32_t i = 0; i < instances.GetCount(); ++i) {
    if (instances.Get(i)->id == id) {
      RemoveNodeAt(i);
      return;
    }
  }
  RaiseArgument(L"The model has no instance with this id", L"id");
}

void OBModel::RemoveInstanceAt(int32_t index) {
  CheckUnlocked();
  if (index < 0 || index >= instances.GetCount()) throw new KIndexOutOfRangeException();
  RemoveNodeAt(index);
}

void OBModel::Clear() {
  CheckUnlocked();
  for (int32_t i = 0; i < instances.GetCount(); ++i) instances.Get(i)->Empty();
  instances.Clear();
  ResetMemory();
  nextInstanceId = 0;
}

OBModel* OBModel::Clone() const {
  uint32_t size = 0;
  GetSerializedSize(&size);
  // Owned by the pointer, so a failure of any later step releases it.
  const std::unique_ptr<uint8_t[]> blob(new uint8_t[size]);
  Serialize(blob.get(), size);
  std::unique_ptr<OBModel> copy(new OBModel());
  copy->Deserialize(blob.get(), size);
  return copy.release();
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
