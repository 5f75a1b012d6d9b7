// The model family: blob, state and copies of a model, each a frame around one
// operation of the model.
#include "OBModel.h"

#include "FlatSupport.h"

using namespace Kestrel;
using namespace Kestrel::Orbiscan::Internal;

extern "C" {

KResult OBModelGetSize(HKObject hModel, uint32_t* pSize) {
  // The size operation refuses a NULL pSize itself, after the cast.
  return Flat::Clear([&]() -> KResult {
    OB_MODEL(hModel)->GetSerializedSize(pSize);
    return K_OK;
  });
}

KResult OBModelSaveToMemoryEx(HKObject hModel, void* pBuffer, uint32_t bufferSize, uint32_t* pSize) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pSize);
    *pSize = OB_MODEL(hModel)->Serialize(static_cast<uint8_t*>(pBuffer), bufferSize);
    return K_OK;
  });
}

KResult OBModelSaveToMemory(HKObject hModel, void* pBuffer, uint32_t bufferSize) {
  return Flat::Clear([&]() -> KResult {
    OB_MODEL(hModel)->Serialize(static_cast<uint8_t*>(pBuffer), bufferSize);
    return K_OK;
  });
}

KResult OBModelLoadFromMemory(HKObject hModel, const void* pBuffer, uint32_t bufferSize) {
  return Flat::Clear([&]() -> KResult {
    OB_MODEL(hModel)->Deserialize(static_cast<const uint8_t*>(pBuffer), bufferSize);
    return K_OK;
  });
}

KResult OBModelClear(HKObject hModel) {
  return Flat::Clear([&]() -> KResult {
    OB_MODEL(hModel)->Clear();
    return K_OK;
  });
}

KResult OBModelClone(HKObject hModel, HKObject* pHClonedModel) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pHClonedModel);
    *pHClonedModel = OB_MODEL(hModel)->Clone()->GetHandle();
    return K_OK;
  });
}

KResult OBModelIsLocked(HKObject hModel, KBool* pIsLocked) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pIsLocked);
    *pIsLocked = OB_MODEL(hModel)->IsLocked() ? K_TRUE : K_FALSE;
    return K_OK;
  });
}

KResult OBModelIsEmpty(HKObject hModel, KBool* pValue) {
  return Flat::Clear([&]() -> KResult {
    OBModel* model = OB_MODEL(hModel);
    bool empty = false;
    // A NULL pValue reaches the operation, which refuses it under that name.
    model->IsEmpty(pValue ? &empty : nullptr);
    *pValue = empty ? K_TRUE : K_FALSE;
    return K_OK;
  });
}

}  // extern "C"
