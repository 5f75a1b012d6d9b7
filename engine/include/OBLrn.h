/* The learning family of flat functions: learning instances of an object from one
   picture into a model, removing one, and generalising or reducing a model. */
#ifndef OBLRN_H
#define OBLRN_H

#include "OBEngine.h"

K_EXTERN_C_BEGIN

/* count items, each with an optional mask (8-bit grayscale) and outline (shape);
   NULL arrays mean no masks or no outlines at all. Entry i of both out arrays
   receives item i's instance id and update status. */
KResult OBLrnUpdateModelEx(HKObject hEngine, HKObject hModel, HKImage hImage, int32_t count, const HKImage* arHMasks,
                           const HKObject* arHShapes, uint32_t* arRefIds, int32_t* arUpdateStatuses);
/* One item without mask or outline. */
KResult OBLrnUpdateModel(HKObject hEngine, HKObject hModel, HKImage hImage, uint32_t* pRefId, int32_t* pUpdateStatus);
KResult OBLrnRemoveInstance(HKObject hEngine, HKObject hModel, uint32_t id);
/* A new generalised model (caller's, KObjectFree) with status 1; NULL otherwise. */
KResult OBLrnGeneralizeModel(HKObject hEngine, HKObject hModel, int32_t* pStatus, HKObject* pHGenModel);
KResult OBLrnReduceModel(HKObject hEngine, HKObject hModel, double threshold);

K_EXTERN_C_END

#endif /* OBLRN_H */
