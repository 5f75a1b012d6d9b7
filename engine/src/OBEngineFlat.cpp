// The engine family: creation, frame size and segmentation, the model list,
// background learning and the colour models, each a frame around one operation.
#include "OBEngine.h"

#include "FlatSupport.h"

using namespace Kestrel;
using namespace Kestrel::Orbiscan::Internal;
using WorkImage = Kestrel::Images::KImage;

extern "C" {

KResult OBEngineCreate(HKObject* pHEngine) {
  // OpenCV 4 reports every failure as an exception that the primitives' guard
  // converts; there is no error status left over from an earlier call to reset.
  return Flat::Clear([&]() -> KResult {
    // Tested before anything is constructed, so a refused call never creates an engine that nobody
    // could receive a handle to.
    K_CHECK_NOT_NULL(pHEngine);
    // The class's operator new takes a zero-filled KCAlloc block and gives it back
    // with KFree when the constructor throws (no SSE2: -6), so nothing leaks.
    OBEngine* engine = new OBEngine();
    *pHEngine = engine->GetHandle();
    // Reached only when construction and the store both went through; a constructor that throws
    // leaves *pHEngine as the caller had it.
    return K_OK;
  });
}

KResult OBEngineSetImageSize(HKObject hEngine, const OBImageSize* pValue) {
  return Flat::Clear([&]() -> KResult {
    // The pointer is refused before the engine handle is resolved, so when both arguments are bad
    // the size is the one reported.
    K_CHECK_NOT_NULL(pValue);
    OB_ENGINE(hEngine)->SetImageSize(SizeOf(pValue));
    return K_OK;
  });
}

KResult OBEngineGetImageSize(HKObject hEngine, OBImageSize* pValue) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pValue);
    StoreSize(pValue, OB_ENGINE(hEngine)->GetImageSize());
    return K_OK;
  });
}

// The engine fills three local image pointers, and the caller's handles are written only after
// Segment has returned. An exception from the engine therefore leaves all three handle outputs
// untouched. pIsForeground is different: the engine gets the caller's own pointer and may have
// written it before a later step fails.
KResult OBEngineSegment(HKObject hEngine, HKImage hImage, HKImage* pHMask, HKImage* pHBackground,
                        HKImage* pHSegmented, KBool* pIsForeground) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pHMask);
    K_CHECK_NOT_NULL(pHBackground);
    K_CHECK_NOT_NULL(pHSegmented);
    K_CHECK_NOT_NULL(pIsForeground);
    // The wrapper stays in a local because the engine is given only the raw pointer from get(); it
    // has to outlive the Segment call. Resolving it before the engine also means that a bad image
    // is reported ahead of a bad engine handle.
    ImageArgument image = OB_IMAGE(hImage);
    OBEngine* engine = OB_ENGINE(hEngine);
    // Started at NULL so that an output the engine leaves alone reaches HandleOf as NULL and not
    // as an indeterminate pointer.
    WorkImage *mask = nullptr, *background = nullptr, *segmented = nullptr;
    engine->Segment(image.get(), &mask, &background, &segmented, pIsForeground);
    *pHMask = HandleOf(mask);
    *pHBackground = HandleOf(background);
    *pHSegmented = HandleOf(segmented);
    return K_OK;
  });
}

KResult OBEngineCreateModel(HKObject hEngine, HKObject* pHModel) {
  return Flat::Clear([&]() -> KResult {
    // Checked first because the handle is the only way the caller learns of the new model; without
    // a place for it, no model is made.
    K_CHECK_NOT_NULL(pHModel);
    *pHModel = OB_ENGINE(hEngine)->CreateModel()->GetHandle();
    return K_OK;
  });
}

// Takes the same path as OBEngineAddModel but gives the engine the caller's status pointer, which
// is why NULL is refused here, before either handle is resolved.
KResult OBEngineAddModelEx(HKObject hEngine, HKObject hModel, uint32_t modelID, OBModelStatus* pStatus) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pStatus);
    OBModel* model = OB_MODEL(hModel);
    OB_ENGINE(hEngine)->AddModel(model, modelID, pStatus);
    return K_OK;
  });
}

KResult OBEngineAddModel(HKObject hEngine, HKObject hModel, uint32_t modelID) {
  return Flat::Clear([&]() -> KResult {
    OBModel* model = OB_MODEL(hModel);
    // Uses the overload without a status, so the caller of this form learns the outcome from the
    // result code alone.
    OB_ENGINE(hEngine)->AddModel(model, modelID);
    return K_OK;
  });
}

KResult OBEngineRemoveModel(HKObject hEngine, uint32_t modelID) {
  return Flat::Clear([&]() -> KResult {
    OB_ENGINE(hEngine)->RemoveModel(modelID);
    return K_OK;
  });
}

KResult OBEngineClearModels(HKObject hEngine) {
  return Flat::Clear([&]() -> KResult {
    OB_ENGINE(hEngine)->ClearModels();
    return K_OK;
  });
}

KResult OBEngineGetModelCount(HKObject hEngine, int32_t* pCount) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pCount);
    *pCount = OB_ENGINE(hEngine)->GetModelCount();
    return K_OK;
  });
}

KResult OBEngineGetModelIds(HKObject hEngine, uint32_t* arModelIds) {
  // Here the result of the operation is passed through, where the other functions of this family
  // return a fixed K_OK. The array pointer goes on unchecked and without a capacity, so the caller
  // has to provide room beforehand, going by OBEngineGetModelCount.
  return Flat::Clear([&]() -> KResult { return OB_ENGINE(hEngine)->GetModelIds(arModelIds); });
}

KResult OBEngineLearnBackground(HKObject hEngine, HKImage hImage, HKImage* pHBackground, KBool* pNeedMoreFrames) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pHBackground);
    K_CHECK_NOT_NULL(pNeedMoreFrames);
    ImageArgument image = OB_IMAGE(hImage);
    OBEngine* engine = OB_ENGINE(hEngine);
    WorkImage* background = nullptr;
    // The background goes through a local and is published only after the call succeeded, as in
    // OBEngineSegment, while pNeedMoreFrames is written by the engine directly.
    engine->LearnBackground(image.get(), &background, pNeedMoreFrames);
    *pHBackground = HandleOf(background);
    return K_OK;
  });
}

KResult OBEngineResetBackgroundLearning(HKObject hEngine) {
  return Flat::Clear([&]() -> KResult {
    OB_ENGINE(hEngine)->ResetBackgroundLearning();
    return K_OK;
  });
}

KResult OBEngineGetObjectModelSize(HKObject hEngine, uint32_t* pSize) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pSize);
    *pSize = OB_ENGINE(hEngine)->GetObjectModelSize();
    return K_OK;
  });
}

// The size is stored only after SaveObjectModel returned, so a refused save leaves *pSize
// unchanged. The buffer pointer and its length are handed on as they are; checking them is left to
// the engine.
KResult OBEngineSaveObjectModelToMemoryEx(HKObject hEngine, void* pBuffer, uint32_t bufferSize, uint32_t* pSize) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pSize);
    *pSize = OB_ENGINE(hEngine)->SaveObjectModel(pBuffer, bufferSize);
    return K_OK;
  });
}

KResult OBEngineSaveObjectModelToMemory(HKObject hEngine, void* pBuffer, uint32_t bufferSize) {
  return Flat::Clear([&]() -> KResult {
    // Same save as the Ex form with the returned size dropped; a caller who needs the number of
    // bytes has to use that form.
    OB_ENGINE(hEngine)->SaveObjectModel(pBuffer, bufferSize);
    return K_OK;
  });
}

KResult OBEngineLoadObjectModelFromMemory(HKObject hEngine, const void* pBuffer, uint32_t bufferSize) {
  return Flat::Clear([&]() -> KResult {
    // The lambda returns K_OK whatever happens inside the engine call, so a refused blob can reach
    // the caller only if LoadObjectModel throws. The same holds for the holder model below.
    OB_ENGINE(hEngine)->LoadObjectModel(pBuffer, bufferSize);
    return K_OK;
  });
}

// Takes the same arguments as the object model's loader but a different engine operation, so a
// buffer passed to the wrong one of the two still compiles.
KResult OBEngineLoadHolderModelFromMemory(HKObject hEngine, const void* pBuffer, uint32_t bufferSize) {
  return Flat::Clear([&]() -> KResult {
    OB_ENGINE(hEngine)->LoadHolderModel(pBuffer, bufferSize);
    return K_OK;
  });
}

KResult OBEngineResetObjectModel(HKObject hEngine) {
  return Flat::Clear([&]() -> KResult {
    OB_ENGINE(hEngine)->ResetObjectModel();
    return K_OK;
  });
}

KResult OBEngineResetHolderModel(HKObject hEngine) {
  return Flat::Clear([&]() -> KResult {
    OB_ENGINE(hEngine)->ResetHolderModel();
    return K_OK;
  });
}

}  // extern "C"
