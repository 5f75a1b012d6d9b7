/* The learning family of flat functions: learning instances of an object from one
   picture into a model, removing one, and generalising or reducing a model. */
#ifndef OBLRN_H
#define OBLRN_H

#include "OBEngine.h"

K_EXTERN_C_BEGIN

/* Update status (int32) of one learned item. */
typedef int32_t OBUpdateStatus;
#define OB_UPDATE_STATUS_LEARNED 1         /* a new instance, its id in arRefIds */
#define OB_UPDATE_STATUS_EMPTY_MASK 2      /* the mask is empty or gives no outline */
#define OB_UPDATE_STATUS_INVALID_OUTLINE 3 /* the outline is not a valid polygon */
#define OB_UPDATE_STATUS_NO_FEATURES 4     /* no keypoint features in the region; nothing added */

/* count items, each with an optional mask (8-bit grayscale) and outline (shape);
   NULL arrays mean no masks or no outlines at all. Entry i of both out arrays
   receives item i's instance id and update status. */
KResult OBLrnUpdateModelEx(HKObject hEngine, HKObject hModel, HKImage hImage, int32_t count, const HKImage* arHMasks,
                           const HKObject* arHShapes, uint32_t* arRefIds, OBUpdateStatus* arUpdateStatuses);
/* One item without mask or outline. */
KResult OBLrnUpdateModel(HKObject hEngine, HKObject hModel, HKImage hImage, uint32_t* pRefId,
                         OBUpdateStatus* pUpdateStatus);
KResult OBLrnRemoveInstance(HKObject hEngine, HKObject hModel, uint32_t id);
/* A new generalised model (caller's, KObjectFree) with status 1; NULL otherwise. */
KResult OBLrnGeneralizeModel(HKObject hEngine, HKObject hModel, OBModelStatus* pStatus, HKObject* pHGenModel);
KResult OBLrnReduceModel(HKObject hEngine, HKObject hModel, double threshold);

K_EXTERN_C_END

#endif /* OBLRN_H */
