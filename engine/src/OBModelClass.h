// A model: one learned object as an ordered list of instances (the features and the
// outline of the object in one learning picture each) and the associative memory
// that belongs to it. The native object behind an OBModel handle.
#pragma once

#include <cstdint>

#include "AssocMemory.h"
#include "KObjectClass.h"
#include "KmsfTemplate.h"
#include "OBContainers.h"
#include "OBShape.h"
#include "OBTextureTemplate.h"

K_EXTERN_C_BEGIN
// Type record of model handles ("OBModel").
const KType* OBModelTypeOf(void);
K_EXTERN_C_END

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

class OBModel : public Kestrel::KNativeObject {
  K_DECLARE_CLASS();

 public:
  // One instance. Everything it points to is its own.
  struct Node {
    uint32_t id = 0;
    FtrTemplateKMSF* kmsfTemplate = nullptr;
    FtrTemplateTexture* textureTemplate = nullptr;
    int32_t indexed = 0;
    OBShape* shape = nullptr;
    OBBox box = {0.0, 0.0, 0.0, 0.0, 0.0};

    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node() { Empty(); }
    // Deletes the templates and the outline and empties every field.
    void Empty();

    // The instance record of the model blob.
    void GetSerializedSize(uint32_t* pSize) const;
    void Serialize(uint8_t* pBuffer, uint32_t bufferSize, uint32_t* pSize) const;
    void Deserialize(const uint8_t* pBuffer, uint32_t bufferSize, uint32_t* pSize);
  };

  OBModel();
  ~OBModel() override;

  // The model around a handle (NULL for NULL); the handle's type is not checked.
  static OBModel* FromHandle(HKObject handle);

  // While an engine holds the model (its owner), every change is refused.
  bool IsLocked() const { return GetHandle()->Owner != nullptr; }
  void IsEmpty(bool* pValue) const;
  int32_t GetInstanceCount() const { return instances.GetCount(); }
  Node* GetInstance(int32_t index) const { return instances.Get(index); }
  uint32_t GetNextInstanceId() const { return nextInstanceId; }
  AssociativeMemory& Memory() { return memory; }
  const AssociativeMemory& Memory() const { return memory; }

  // Takes ownership of both templates (either may be NULL) and of the outline; on a
  // failure the caller keeps them.
  void AddInstance(FtrTemplateKMSF* kmsfTemplate, FtrTemplateTexture* textureTemplate, int32_t indexed,
                   OBShape* pShape, const OBBox* pBox);
  void RemoveInstance(uint32_t id);
  void RemoveInstanceAt(int32_t index);
  void Clear();
  // An unowned, unlocked copy made through the model blob.
  OBModel* Clone() const;

  // The model blob.
  void GetSerializedSize(uint32_t* pSize) const;
  uint32_t Serialize(uint8_t* pBuffer, uint32_t bufferSize) const;
  // Replaces the whole content; a refused blob leaves the model empty.
  uint32_t Deserialize(const uint8_t* pBuffer, uint32_t bufferSize);

 private:
  void CheckUnlocked() const;
  void RemoveNodeAt(int32_t index);
  void ResetMemory();
  void ReadContent(const uint8_t* pBuffer, uint32_t bufferSize);

  GrowablePtrVector<Node> instances;
  AssociativeMemory memory;
  uint32_t nextInstanceId;
};

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
