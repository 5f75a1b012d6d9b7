/* The model family of flat functions: a model's blob, its state and copies. A model
   held by an engine is locked: clearing and loading it are refused. */
#ifndef OBMODEL_H
#define OBMODEL_H

#include "KObject.h"

K_EXTERN_C_BEGIN

const KType* OBModelTypeOf(void);

KResult OBModelGetSize(HKObject hModel, uint32_t* pSize);
KResult OBModelSaveToMemoryEx(HKObject hModel, void* pBuffer, uint32_t bufferSize, uint32_t* pSize);
KResult OBModelSaveToMemory(HKObject hModel, void* pBuffer, uint32_t bufferSize);
KResult OBModelLoadFromMemory(HKObject hModel, const void* pBuffer, uint32_t bufferSize);
KResult OBModelClear(HKObject hModel);
/* An unlocked copy, owned by the caller (KObjectFree). */
KResult OBModelClone(HKObject hModel, HKObject* pHClonedModel);
KResult OBModelIsLocked(HKObject hModel, KBool* pIsLocked);
KResult OBModelIsEmpty(HKObject hModel, KBool* pValue);

K_EXTERN_C_END

#endif /* OBMODEL_H */
