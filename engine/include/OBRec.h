/** @file
    The recognition family of flat functions: the tracking frame size and recognition
    of the engine's models in a picture. The common results and the threading rules are
    those of OBEngine.h; the results of a recognition belong to the engine and may be
    read only while no other call runs on it. */
#ifndef OBREC_H
#define OBREC_H

#include "OBEngine.h"

K_EXTERN_C_BEGIN

/** Sets the tracking frame size. Results: K_OK, the common results of OBEngine.h. */
KResult OBRecSetTrackingImageSize(HKObject hEngine, const OBImageSize* pValue);
/** Copies the tracking frame size into *pValue; (0, 0) until set. Results: K_OK, the common
    results of OBEngine.h. */
KResult OBRecGetTrackingImageSize(HKObject hEngine, OBImageSize* pValue);

/** Recognises the engine's models in the picture with the engine's recognitionThreshold
    parameter; *pIsRecognized says whether any was found, the results are read through
    OBRecGetRecognitionDetails. Results: K_OK, the common results of OBEngine.h. */
KResult OBRecRecognize(HKObject hEngine, HKImage hImage, KBool* pIsRecognized);
/** OBRecRecognize with the given threshold. */
KResult OBRecRecognizeEx(HKObject hEngine, HKImage hImage, double threshold, KBool* pIsRecognized);
/** OBRecRecognizeEx from a keypoint template the library itself extracted (pTestTemplate is its
    address). Results: K_OK, the common results of OBEngine.h. */
KResult OBRecRecognizeTemplate(HKObject hEngine, const void* pTestTemplate, HKImage hImage, double threshold,
                               KBool* pIsRecognized);
/** Recognises a one-instance model against the engine's models and sets *pBestRecModelID to the
    best match's model id, left alone when nothing is recognised. Results: K_OK, the common
    results of OBEngine.h, K_E_ARGUMENT for a model with another number of instances. */
KResult OBRecRecognizeModel(HKObject hEngine, HKObject hModel, HKImage hImage, double threshold,
                            uint32_t* pBestRecModelID);
/** Sets *pTemplateIndex to the index of the model instance whose match produced the result
    hDetails. Results: K_OK, the common results of OBEngine.h. */
KResult OBRecGetTemplateIndex(HKObject hEngine, HKObject hDetails, int32_t* pTemplateIndex);
/** Draws the diagnostic pictures of one match: *parHImages is a new array of *pCount image
    handles; release every image with KObjectFree and the array with KFree. Results: K_OK, the
    common results of OBEngine.h. */
KResult OBRecGetMatchingImages(HKObject hEngine, HKObject hTestModel, HKObject hDetails, HKImage hImage,
                               HKImage hImage2, HKImage** parHImages, int32_t* pCount);

/** Sets *pCount to the number of results of the engine's last recognition. Results: K_OK, the
    common results of OBEngine.h. */
KResult OBRecGetRecognitionDetailsCount(HKObject hEngine, int32_t* pCount);
/** Fills arHRecognitionDetails, which needs room for the count's worth of handles, with the
    results of the last recognition; they stay the engine's (never release them) until its next
    recognition. Results: K_OK, the common results of OBEngine.h. */
KResult OBRecGetRecognitionDetailsArray(HKObject hEngine, HKObject* arHRecognitionDetails);
/** Sets *pHRecognitionDetails to result index of the last recognition, the engine's own until
    its next recognition. Results: K_OK, the common results of OBEngine.h,
    K_E_ARGUMENT_OUT_OF_RANGE for an index outside the results. */
KResult OBRecGetRecognitionDetails(HKObject hEngine, int32_t index, HKObject* pHRecognitionDetails);

K_EXTERN_C_END

#endif /* OBREC_H */
