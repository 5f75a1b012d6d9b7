/** @file
    The recognition-details family of flat functions: one result of a recognition,
    owned by its engine (KObjectFree ignores it) and valid until the engine's next
    recognition. Matrices are 9 doubles row by row, applied to (x, y, 1) with the result
    divided by its third value: the plain one maps picture points to model points (the
    coordinates of the picture the matched instance was learned from), the inverse model
    points to picture points; both in the pixel coordinates of OBShapeFlat.h. A similarity
    matrix has (0, 0, 1) as its last row. Outlines are in those coordinates too, with the
    instance's points in their learned order. The score and its scale are described in
    OBRec.h. Tracked results have no transform. The common results and the threading rules are those of OBEngine.h:
    results are read only while no recognition runs on their engine. */
#ifndef OBRECOGNITIONDETAILS_H
#define OBRECOGNITIONDETAILS_H

#include "OBEngine.h"

K_EXTERN_C_BEGIN

/** The type record of recognition results, for KObjectIsOfType. Never NULL. */
const KType* OBRecognitionDetailsTypeOf(void);

/** Fills the caller's 9 doubles at pTransMat with the picture-to-model matrix for transformType
    (OBTransformType). Results: K_OK, the common results of OBEngine.h. */
KResult OBRecognitionDetailsGetTransformationMatrixEx(HKObject hRecognitionDetails, int32_t transformType,
                                                      double* pTransMat);
/** Fills the caller's 9 doubles at pTransMat with the model-to-picture matrix for
    transformType. Results: K_OK, the common results of OBEngine.h. */
KResult OBRecognitionDetailsGetInverseTransformationMatrixEx(HKObject hRecognitionDetails, int32_t transformType,
                                                             double* pTransMat);
/** Sets *pHShape to a new shape, owned by the caller (release it with KObjectFree): the matched
    instance's outline mapped into the picture by transformType. Results: K_OK, the common
    results of OBEngine.h. */
KResult OBRecognitionDetailsGetTransformedShape(HKObject hRecognitionDetails, int32_t transformType,
                                                HKObject* pHShape);
/** OBRecognitionDetailsGetTransformationMatrixEx for the result's own transform type. */
KResult OBRecognitionDetailsGetTransformationMatrix(HKObject hRecognitionDetails, double* pTransMat);
/** OBRecognitionDetailsGetInverseTransformationMatrixEx for the result's own transform type. */
KResult OBRecognitionDetailsGetInverseTransformationMatrix(HKObject hRecognitionDetails, double* pTransMat);
/** Sets *pTransformType to the result's transform type. Results: K_OK, the common results of
    OBEngine.h. */
KResult OBRecognitionDetailsGetTransformType(HKObject hRecognitionDetails, int32_t* pTransformType);
/** Sets *pModelId to the id of the recognised model. Results: K_OK, the common results of
    OBEngine.h. */
KResult OBRecognitionDetailsGetModelId(HKObject hRecognitionDetails, uint32_t* pModelId);
/** Sets *pValue to whether the result came from tracking (then it has no transform). Results:
    K_OK, the common results of OBEngine.h. */
KResult OBRecognitionDetailsIsTracked(HKObject hRecognitionDetails, KBool* pValue);
/** Sets *pScore to the result's score. Results: K_OK, the common results of OBEngine.h. */
KResult OBRecognitionDetailsGetScore(HKObject hRecognitionDetails, double* pScore);
/** Sets *pHShape to the result's own outline: locked, owned by the result and freed with it
    (never release it). Results: K_OK, the common results of OBEngine.h. */
KResult OBRecognitionDetailsGetShape(HKObject hRecognitionDetails, HKObject* pHShape);

K_EXTERN_C_END

#endif /* OBRECOGNITIONDETAILS_H */
