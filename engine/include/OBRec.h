/* The recognition family of flat functions: the tracking frame size and recognition
   of the engine's models in a picture. */
#ifndef OBREC_H
#define OBREC_H

#include "OBEngine.h"

K_EXTERN_C_BEGIN

/* Tracking frame size; (0, 0) until set. */
KResult OBRecSetTrackingImageSize(HKObject hEngine, const OBImageSize* pValue);
KResult OBRecGetTrackingImageSize(HKObject hEngine, OBImageSize* pValue);

K_EXTERN_C_END

#endif /* OBREC_H */
