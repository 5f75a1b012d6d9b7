/* The recognition family of flat functions: the tracking frame size and recognition
   of the engine's models in a picture. */
#ifndef OBREC_H
#define OBREC_H

#include "OBEngine.h"

K_EXTERN_C_BEGIN

/* Tracking frame size; (0, 0) until set. */
KResult OBRecSetTrackingImageSize(HKObject hEngine, const OBImageSize* pValue);
KResult OBRecGetTrackingImageSize(HKObject hEngine, OBImageSize* pValue);

/* Recognition of the engine's models in a picture; the results are read through the
   recognition-details functions. OBRecRecognize applies the engine's
   recognitionThreshold parameter. */
KResult OBRecRecognize(HKObject hEngine, HKImage hImage, KBool* pIsRecognized);
KResult OBRecRecognizeEx(HKObject hEngine, HKImage hImage, double threshold, KBool* pIsRecognized);
/* pTestTemplate: the address of a keypoint template the library itself extracted. */
KResult OBRecRecognizeTemplate(HKObject hEngine, const void* pTestTemplate, HKImage hImage, double threshold,
                               KBool* pIsRecognized);
/* A one-instance model against the engine's models; *pBestRecModelID is left alone
   when nothing is recognised. */
KResult OBRecRecognizeModel(HKObject hEngine, HKObject hModel, HKImage hImage, double threshold,
                            uint32_t* pBestRecModelID);
KResult OBRecGetTemplateIndex(HKObject hEngine, HKObject hDetails, int32_t* pTemplateIndex);
/* The diagnostic pictures of one match: *parHImages is a new array of *pCount image
   handles; free every image with KObjectFree and the array with KFree. */
KResult OBRecGetMatchingImages(HKObject hEngine, HKObject hTestModel, HKObject hDetails, HKImage hImage,
                               HKImage hImage2, HKImage** parHImages, int32_t* pCount);

/* The engine's results of its last recognition; they stay the engine's. */
KResult OBRecGetRecognitionDetailsCount(HKObject hEngine, int32_t* pCount);
/* arHRecognitionDetails needs room for the count's worth of handles. */
KResult OBRecGetRecognitionDetailsArray(HKObject hEngine, HKObject* arHRecognitionDetails);
KResult OBRecGetRecognitionDetails(HKObject hEngine, int32_t index, HKObject* pHRecognitionDetails);

K_EXTERN_C_END

#endif /* OBREC_H */
