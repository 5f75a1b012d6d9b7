/** @file
    The engine's eight typed parameters: their ids and the enumerations behind the
    three integer ones. Read and written through the core's parameter calls
    (KObjectGetParameter, KObjectSetParameter on an engine), serialised with the
    engine's other calls. */
#ifndef OBENGINEPARAMETERS_H
#define OBENGINEPARAMETERS_H

#include "KTypes.h"

K_EXTERN_C_BEGIN

#define OB_PARAMETER_ADAPTING_SEP 50000
#define OB_PARAMETER_ENHANCE_MASK 50100
#define OB_PARAMETER_LRN_MODE 50101
#define OB_PARAMETER_GENERALIZATION_THRESHOLD 50102
#define OB_PARAMETER_USE_TRACKING 50200
#define OB_PARAMETER_REC_SPEED 50201
#define OB_PARAMETER_REC_TRANSFORM_TYPE 50202
#define OB_PARAMETER_RECOGNITION_THRESHOLD 50203

typedef enum OBRecSpeed { obrsLow = 256, obrsHigh = 0 } OBRecSpeed;

typedef enum OBLrnMode { oblmLowProfile = 0, oblmHighProfile = 1, oblmHighProfileEx = 2 } OBLrnMode;

typedef enum OBTransformType {
  obttAuto = 0,
  obttPerspective = 1,
  obttAffine = 2,
  obttSimilarity = 3
} OBTransformType;

K_EXTERN_C_END

#endif /* OBENGINEPARAMETERS_H */
