/* The recognition-details family of flat functions: one result of a recognition,
   owned by its engine (KObjectFree ignores it). Matrices are 9 doubles row by row:
   the plain one maps picture points to model points, the inverse model points to
   picture points. Tracked results have no transform. */
#ifndef OBRECOGNITIONDETAILS_H
#define OBRECOGNITIONDETAILS_H

#include "OBEngine.h"

K_EXTERN_C_BEGIN

const KType* OBRecognitionDetailsTypeOf(void);

KResult OBRecognitionDetailsGetTransformationMatrixEx(HKObject hRecognitionDetails, int32_t transformType,
                                                      double* pTransMat);
KResult OBRecognitionDetailsGetInverseTransformationMatrixEx(HKObject hRecognitionDetails, int32_t transformType,
                                                             double* pTransMat);
/* A new shape owned by the caller: the matched instance's outline in the picture. */
KResult OBRecognitionDetailsGetTransformedShape(HKObject hRecognitionDetails, int32_t transformType,
                                                HKObject* pHShape);
KResult OBRecognitionDetailsGetTransformationMatrix(HKObject hRecognitionDetails, double* pTransMat);
KResult OBRecognitionDetailsGetInverseTransformationMatrix(HKObject hRecognitionDetails, double* pTransMat);
KResult OBRecognitionDetailsGetTransformType(HKObject hRecognitionDetails, int32_t* pTransformType);
KResult OBRecognitionDetailsGetModelId(HKObject hRecognitionDetails, uint32_t* pModelId);
KResult OBRecognitionDetailsIsTracked(HKObject hRecognitionDetails, KBool* pValue);
KResult OBRecognitionDetailsGetScore(HKObject hRecognitionDetails, double* pScore);
/* The result's own outline: locked, and freed with the result. */
KResult OBRecognitionDetailsGetShape(HKObject hRecognitionDetails, HKObject* pHShape);

K_EXTERN_C_END

#endif /* OBRECOGNITIONDETAILS_H */
