/** @file
    The engine's eight typed parameters: their ids and the enumerations behind the
    three integer ones. Read and written through the core's parameter calls
    (KObjectGetParameter and KObjectSetParameter on an engine, KParameter.h), with
    pValue pointing at a value of the type given below. The core checks no range:
    every value of the type is stored, and the engine takes a value outside the
    listed ones as described with each parameter. KObjectResetParameters (or a new
    engine) gives every parameter its default. */
#ifndef OBENGINEPARAMETERS_H
#define OBENGINEPARAMETERS_H

#include "KTypes.h"

K_EXTERN_C_BEGIN

/** KBool, default K_FALSE. Segmentation (OBEngineSegment) drops weak foreground regions (too small, or too close to the background's
    colours) from the mask and the segmented picture, and corrects the learned background for
    changes of lighting. */
#define OB_PARAMETER_ADAPTING_SEP 50000
/** KBool, default K_FALSE. Learning with a mask (OBLrnUpdateModelEx) first makes the mask
    binary and fills and smooths its blobs; the features are taken under that mask, the
    instance's outline stays the hull of the mask as given. */
#define OB_PARAMETER_ENHANCE_MASK 50100
/** int32 OBLrnMode, default oblmLowProfile. oblmHighProfileEx also learns a texture template
    for each instance, which recognition at obrsHigh compares; oblmLowProfile and
    oblmHighProfile (or any other value) learn keypoints only. */
#define OB_PARAMETER_LRN_MODE 50101
/** double, default 0.0. What OBLrnGeneralizeModel takes as alike: an instance is dropped when
    its match against an earlier instance scores above the limit, on the scale of half a
    recognition score (OBRec.h). A value above 0.9 is that limit itself (rounded to a whole
    number, at most 2147483647); 0.9 and below (the default) choose it from the model: a
    quarter of the best score any instance gets against itself. */
#define OB_PARAMETER_GENERALIZATION_THRESHOLD 50102
/** KBool, default K_FALSE. With K_TRUE and recSpeed obrsLow, recognition needs a tracking
    frame size (OBRecSetTrackingImageSize) equal to each picture's, and while exactly one model
    is held and the last recognition found it once, the next pictures follow it with the point
    tracker instead of recognising anew: such results are tracked (no transform, the score of
    the recognition that started the tracking). When the tracker loses the object the picture
    is recognised in full. Every set, even of the same value, restarts tracking. */
#define OB_PARAMETER_USE_TRACKING 50200
/** int32 OBRecSpeed, default obrsLow (256). obrsLow gives at most one result per model, its
    best-scoring instance, and allows tracking. obrsHigh (0) tries every keypoint candidate,
    gives one result per group of agreeing matches (the same object seen several times gives
    several results) and blends each score with a texture comparison for instances learned
    with oblmHighProfileEx. Any value other than 0 and 256 recognises as obrsLow does but never
    tracks. */
#define OB_PARAMETER_REC_SPEED 50201
/** int32 OBTransformType, default obttAuto. Which transform maps a result's outline into the
    picture: obttAuto and obttPerspective take a perspective map when the matched keypoints are
    spread well enough to fit one, and the similarity (rotation, scale and shift) of the match
    otherwise; obttAffine, obttSimilarity and any other value always take the similarity. The
    result's transform type (OBRecognitionDetailsGetTransformType) says which was taken. */
#define OB_PARAMETER_REC_TRANSFORM_TYPE 50202
/** double, default 100000.0. The score a match must reach to become a result of OBRecRecognize
    (the score's scale is in OBRec.h); OBRecRecognizeEx and its siblings take their own
    threshold instead. 0 or below accepts every match the matcher keeps. */
#define OB_PARAMETER_RECOGNITION_THRESHOLD 50203

/** Values of OB_PARAMETER_REC_SPEED. */
typedef enum OBRecSpeed { obrsLow = 256, obrsHigh = 0 } OBRecSpeed;

/** Values of OB_PARAMETER_LRN_MODE. */
typedef enum OBLrnMode { oblmLowProfile = 0, oblmHighProfile = 1, oblmHighProfileEx = 2 } OBLrnMode;

/** Values of OB_PARAMETER_REC_TRANSFORM_TYPE and the transform types of results and their
    matrices (OBRecognitionDetails.h). */
typedef enum OBTransformType {
  obttAuto = 0,
  obttPerspective = 1,
  obttAffine = 2,
  obttSimilarity = 3
} OBTransformType;

K_EXTERN_C_END

#endif /* OBENGINEPARAMETERS_H */
