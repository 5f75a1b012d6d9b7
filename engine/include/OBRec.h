/** @file
    The recognition family of flat functions: the tracking frame size and recognition
    of the engine's models in a picture. The common results and the threading rules are
    those of OBEngine.h; the results of a recognition belong to the engine and may be
    read only while no other call runs on it.

    Pictures may be of any pixel format that the image library converts to 8-bit gray
    (KPixelFormat.h): kpfGrayscale and 8-bit three-channel pictures are read as they are,
    the others are converted first. Keypoints are found on the gray picture, so colour
    plays no part in matching.

    Scores. A result's score says how much of the matched model instance was found in the
    picture: about 1,361,706 times the sum, over the keypoint pairs of the match, of
    (1 - the pair's fit residual) x (the likeness of its two descriptors), both from 0 to
    1, divided by the instance's keypoint count (10 when it has fewer). An instance found
    whole, every keypoint in place, scores 1,361,706, and no keypoint score is higher; the
    box of the test pictures (box.png) found in a cluttered scene (box_in_scene.png) scores
    about 256,000. The
    recognition threshold (OB_PARAMETER_RECOGNITION_THRESHOLD, default 100,000, about a
    fourteenth of a whole match, or the threshold argument) is compared with that keypoint
    score: a match scoring at least the threshold becomes a result. With recSpeed obrsHigh
    the score of a result whose instance has a texture template is then replaced by the
    mean of the keypoint score and a texture term from 40,000 (textures as far apart as
    they can be) to 1,000,000 (the same texture), so such a score may lie below the threshold.
    Results come model by model in the order the models were added. */
#ifndef OBREC_H
#define OBREC_H

#include "OBEngine.h"

K_EXTERN_C_BEGIN

/** Sets the tracking frame size. Results: K_OK, the common results of OBEngine.h, K_E_ARGUMENT
    (parameter pValue) unless width and height are both above 0. */
KResult OBRecSetTrackingImageSize(HKObject hEngine, const OBImageSize* pValue);
/** Copies the tracking frame size into *pValue; (0, 0) until set. Results: K_OK, the common
    results of OBEngine.h. */
KResult OBRecGetTrackingImageSize(HKObject hEngine, OBImageSize* pValue);

/** Recognises the engine's models in the picture with the engine's recognitionThreshold
    parameter (the scores above); *pIsRecognized says whether any was found, the results are
    read through OBRecGetRecognitionDetails and replace those of the last recognition. With
    useTracking set, a picture of another size than the tracking frame size is refused.
    Results: K_OK, the common results of OBEngine.h. */
KResult OBRecRecognize(HKObject hEngine, HKImage hImage, KBool* pIsRecognized);
/** OBRecRecognize with the given threshold. */
KResult OBRecRecognizeEx(HKObject hEngine, HKImage hImage, double threshold, KBool* pIsRecognized);
/** OBRecRecognizeEx from keypoints already extracted: pTestTemplate is the address of the
    engine library's own keypoint-template object (a C++ object inside the library, not a
    blob), and hImage the picture it was extracted from, read for the texture comparison of
    obrsHigh. No public function hands such an object out, so a program outside the library
    has none to pass: OBRecRecognizeEx extracts the keypoints from the picture itself. Only
    NULL is checked; any other address that is not such an object is undefined behaviour.
    Results: K_OK, the common results of OBEngine.h. */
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
/** Draws the diagnostic pictures of one match, hDetails, a result of the engine's last
    recognition (not a tracked one). hTestModel holds the keypoints of the picture that was
    recognised: a model whose first instance was learned from that same picture whole
    (OBLrnUpdateModel, no mask or outline), so that its keypoints are the ones recognition
    extracted; hImage is that recognised picture and hImage2 the picture the matched model
    instance was learned from. *parHImages is a new array of *pCount (7) RGB images: 0 and 1
    the recognised picture (0 warped by the match's similarity) above the model's picture
    with the matched pairs, 2 the match drawn over the recognised picture, 3 to 5 the same
    three by a fitted perspective map, and 6 blank at the recognised picture's size. Release
    every image with KObjectFree and the array with KFree. Results: K_OK, the common results
    of OBEngine.h, K_E_ARGUMENT for a test model without keypoints (parameter hTestModel) or whose keypoints the
    match's pairs do not fit, K_E_INVALID_OPERATION for a result that is tracked or not of
    the last recognition. */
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
