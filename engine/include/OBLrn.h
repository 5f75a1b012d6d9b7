/** @file
    The learning family of flat functions: learning instances of an object from one
    picture into a model, removing one, and generalising or reducing a model. The common
    results and the threading rules are those of OBEngine.h: callers serialise every use
    of one engine and its models.

    Pictures may be of any pixel format that the image library converts to 8-bit gray, as
    in recognition (OBRec.h). A mask is a kpfGrayscale image of the picture's size whose
    non-zero pixels mark the object; an outline is a shape in the picture's pixel
    coordinates (OBShapeFlat.h). The keypoints of an item are taken under its mask, or
    inside its outline when it has no mask, or from the whole picture; its instance keeps
    the outline as given, or the convex hull of the mask, or the picture's frame. With
    lrnMode oblmHighProfileEx each instance also gets a texture template
    (OBEngineParameters.h). */
#ifndef OBLRN_H
#define OBLRN_H

#include "OBEngine.h"

K_EXTERN_C_BEGIN

/** Update status (int32) of one learned item. */
typedef int32_t OBUpdateStatus;
#define OB_UPDATE_STATUS_LEARNED 1         /* a new instance, its id in arRefIds */
#define OB_UPDATE_STATUS_EMPTY_MASK 2      /* the mask is empty or gives no outline */
#define OB_UPDATE_STATUS_INVALID_OUTLINE 3 /* the outline is not a valid polygon */
#define OB_UPDATE_STATUS_NO_FEATURES 4     /* no keypoint features in the region; nothing added */

/** Learns count instances from one picture into hModel: each item with an optional mask (8-bit
    grayscale) and outline (shape), NULL arrays meaning no masks or no outlines at all; entry i
    of both out arrays receives item i's instance id and update status. Images, masks and shapes
    stay the caller's. Results: K_OK, the common results of OBEngine.h. */
KResult OBLrnUpdateModelEx(HKObject hEngine, HKObject hModel, HKImage hImage, int32_t count, const HKImage* arHMasks,
                           const HKObject* arHShapes, uint32_t* arRefIds, OBUpdateStatus* arUpdateStatuses);
/** OBLrnUpdateModelEx for one item without mask or outline. */
KResult OBLrnUpdateModel(HKObject hEngine, HKObject hModel, HKImage hImage, uint32_t* pRefId,
                         OBUpdateStatus* pUpdateStatus);
/** Removes the instance with that id from hModel. Results: K_OK, the common results of
    OBEngine.h, K_E_ARGUMENT (parameter id) when hModel has no instance with that id. */
KResult OBLrnRemoveInstance(HKObject hEngine, HKObject hModel, uint32_t id);
/** Makes a generalised copy of hModel, reduced as OBLrnReduceModel does with the engine's
    generalizationThreshold parameter: with *pStatus OB_MODEL_STATUS_OK, *pHGenModel is a new
    model owned by the caller (release it with KObjectFree); with any other status it is NULL.
    Results: K_OK for either status, the common results of OBEngine.h. */
KResult OBLrnGeneralizeModel(HKObject hEngine, HKObject hModel, OBModelStatus* pStatus, HKObject* pHGenModel);
/** Reduces hModel in place: drops every instance whose keypoint template is missing or too
    poor, and every one that an earlier instance matches with half a recognition score
    (OBRec.h) above the limit; the rest keep their ids and order. A threshold above 0.9 is
    that limit (rounded to a whole number); 0.9 and below let the model choose it, a quarter
    of the best score any instance gets against itself. A model without instances stays as
    it was. Results: K_OK, the common results of OBEngine.h. */
KResult OBLrnReduceModel(HKObject hEngine, HKObject hModel, double threshold);

K_EXTERN_C_END

#endif /* OBLRN_H */
