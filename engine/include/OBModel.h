/** @file
    The model family of flat functions: a model's blob, its state and copies. A model
    held by an engine is locked: clearing and loading it are refused. Models are made by
    OBEngineCreateModel, OBModelClone and OBLrnGeneralizeModel, belong to the caller and
    are released with KObjectFree; one freed while an engine holds it goes when the engine
    gives it back (OBEngineAddModelEx). The common results and the threading rules are
    those of OBEngine.h: a model is used on one thread at a time.

    A model blob is the same bytes on every machine and build: little-endian, fixed-width
    fields, no pointers. Its layout has not changed since the first release, so a blob
    saved by any release or build (32-bit or 64-bit) loads in any other; the blob carries
    no version word of its own, and the version words of the keypoint and texture
    templates inside it (1) are kept, not checked. A load knows a damaged blob only by
    sizes that do not add up. */
#ifndef OBMODEL_H
#define OBMODEL_H

#include "KObject.h"

K_EXTERN_C_BEGIN

/** The type record of models, for KObjectIsOfType. Never NULL. */
const KType* OBModelTypeOf(void);

/** Sets *pSize to the bytes of the model's blob. Results: K_OK, the common results of
    OBEngine.h. */
KResult OBModelGetSize(HKObject hModel, uint32_t* pSize);
/** Writes the model's blob into the caller's buffer of bufferSize bytes and sets *pSize to the
    bytes written. Results: K_OK, the common results of OBEngine.h, K_E_ARGUMENT (parameter
    bufferSize) for a buffer that is too small. */
KResult OBModelSaveToMemoryEx(HKObject hModel, void* pBuffer, uint32_t bufferSize, uint32_t* pSize);
/** OBModelSaveToMemoryEx without the size. */
KResult OBModelSaveToMemory(HKObject hModel, void* pBuffer, uint32_t bufferSize);
/** Replaces the model with the blob at pBuffer (only read). Results: K_OK, the common results
    of OBEngine.h, K_E_INVALID_OPERATION for a locked model, K_E_FORMAT or K_E_END_OF_STREAM for
    a damaged or truncated blob. */
KResult OBModelLoadFromMemory(HKObject hModel, const void* pBuffer, uint32_t bufferSize);
/** Removes every instance. Results: K_OK, the common results of OBEngine.h,
    K_E_INVALID_OPERATION for a locked model. */
KResult OBModelClear(HKObject hModel);
/** Copies the model, unlocked, into *pHClonedModel, owned by the caller: release it with
    KObjectFree. Results: K_OK, the common results of OBEngine.h. */
KResult OBModelClone(HKObject hModel, HKObject* pHClonedModel);
/** Sets *pIsLocked to whether an engine holds the model. Results: K_OK, the common results of
    OBEngine.h. */
KResult OBModelIsLocked(HKObject hModel, KBool* pIsLocked);
/** Sets *pValue to whether the model has no instances. Results: K_OK, the common results of
    OBEngine.h. */
KResult OBModelIsEmpty(HKObject hModel, KBool* pValue);

K_EXTERN_C_END

#endif /* OBMODEL_H */
