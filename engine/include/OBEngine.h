/* The engine family of flat functions: creating an engine, library information,
   frame sizes, segmentation, the model list, background learning and the two
   colour models. Every function returns a KResult; a negative result comes with
   the thread's last error. */
#ifndef OBENGINE_H
#define OBENGINE_H

#include "KImage.h"
#include "KLifecycle.h"
#include "KObject.h"
#include "OBEngineParameters.h"

K_EXTERN_C_BEGIN

/* Model status (int32) of adding a model and of reducing and generalising one. */
typedef int32_t OBModelStatus;
#define OB_MODEL_STATUS_OK 1    /* succeeded */
#define OB_MODEL_STATUS_EMPTY 5 /* the model has no instances */

/* A frame size in pixels. */
typedef struct OBImageSize {
  int32_t Width;
  int32_t Height;
} OBImageSize;

const KType* OBEngineTypeOf(void);

KResult OBGetInfoW(KLibraryInfoW* pInfo);
KResult OBGetInfoA(KLibraryInfoA* pInfo);

/* A new engine, owned by the caller (KObjectFree). */
KResult OBEngineCreate(HKObject* pHEngine);

/* Background and segmentation frame size; (0, 0) until set. */
KResult OBEngineSetImageSize(HKObject hEngine, const OBImageSize* pValue);
KResult OBEngineGetImageSize(HKObject hEngine, OBImageSize* pValue);
/* The three images are the engine's own: valid until the frame size changes. */
KResult OBEngineSegment(HKObject hEngine, HKImage hImage, HKImage* pHMask, HKImage* pHBackground,
                        HKImage* pHSegmented, KBool* pIsForeground);

/* The model list. */
KResult OBEngineCreateModel(HKObject hEngine, HKObject* pHModel);
KResult OBEngineAddModelEx(HKObject hEngine, HKObject hModel, uint32_t modelID, OBModelStatus* pStatus);
KResult OBEngineAddModel(HKObject hEngine, HKObject hModel, uint32_t modelID);
KResult OBEngineRemoveModel(HKObject hEngine, uint32_t modelID);
KResult OBEngineClearModels(HKObject hEngine);
KResult OBEngineGetModelCount(HKObject hEngine, int32_t* pCount);
/* Returns the number of models; fills arModelIds (in order of addition) unless NULL. */
KResult OBEngineGetModelIds(HKObject hEngine, uint32_t* arModelIds);

/* Background learning; the background image is the engine's own. */
KResult OBEngineLearnBackground(HKObject hEngine, HKImage hImage, HKImage* pHBackground, KBool* pNeedMoreFrames);
KResult OBEngineResetBackgroundLearning(HKObject hEngine);

/* Colour models of the object and of its holder; both blobs have the same size. */
KResult OBEngineGetObjectModelSize(HKObject hEngine, uint32_t* pSize);
KResult OBEngineSaveObjectModelToMemoryEx(HKObject hEngine, void* pBuffer, uint32_t bufferSize, uint32_t* pSize);
KResult OBEngineSaveObjectModelToMemory(HKObject hEngine, void* pBuffer, uint32_t bufferSize);
KResult OBEngineLoadObjectModelFromMemory(HKObject hEngine, const void* pBuffer, uint32_t bufferSize);
KResult OBEngineLoadHolderModelFromMemory(HKObject hEngine, const void* pBuffer, uint32_t bufferSize);
KResult OBEngineResetObjectModel(HKObject hEngine);
KResult OBEngineResetHolderModel(HKObject hEngine);

K_EXTERN_C_END

#endif /* OBENGINE_H */
