// The recognition-details family: each casts its handle and calls one operation of
// the details, which refuse a NULL out pointer (and a tracked result) themselves.
#include "OBRecognitionDetails.h"

#include "FlatSupport.h"

using namespace Kestrel;
using namespace Kestrel::Orbiscan::Internal;

namespace {

// Resolves the handle, then runs the operation on the object. OB_NAME takes the name of the
// parameter here, so it must stay the same as in the public functions or error messages would name
// an argument the caller doesn't know. The operations return nothing, so they can report a failure
// only by throwing.
template <class Operation>
KResult WithDetails(HKObject hRecognitionDetails, Operation&& operation) {
  return CallOnObject(OBRecognitionDetailsFromHandle, hRecognitionDetails, OB_NAME(hRecognitionDetails),
                      std::forward<Operation>(operation));
}

}  // namespace

extern "C" {

// Neither the transform type nor the matrix pointer is looked at here, and the matrix has no
// length; both go to the details as given.
KResult OBRecognitionDetailsGetTransformationMatrixEx(HKObject hRecognitionDetails, int32_t transformType,
                                                      double* pTransMat) {
  return WithDetails(hRecognitionDetails, [&](OBRecognitionDetails* d) {
    d->GetTransformationMatrixEx(transformType, pTransMat);
  });
}

KResult OBRecognitionDetailsGetInverseTransformationMatrixEx(HKObject hRecognitionDetails, int32_t transformType,
                                                             double* pTransMat) {
  return WithDetails(hRecognitionDetails, [&](OBRecognitionDetails* d) {
    d->GetInverseTransformationMatrixEx(transformType, pTransMat);
  });
}

// The operation stores the handle through pHShape itself, unlike GetShape below, which returns an
// object.
KResult OBRecognitionDetailsGetTransformedShape(HKObject hRecognitionDetails, int32_t transformType,
                                                HKObject* pHShape) {
  return WithDetails(hRecognitionDetails,
                     [&](OBRecognitionDetails* d) { d->GetTransformedShape(transformType, pHShape); });
}

// The form without a type argument calls its own operation of the details and does not go through
// the Ex function.
KResult OBRecognitionDetailsGetTransformationMatrix(HKObject hRecognitionDetails, double* pTransMat) {
  return WithDetails(hRecognitionDetails, [&](OBRecognitionDetails* d) { d->GetTransformationMatrix(pTransMat); });
}

KResult OBRecognitionDetailsGetInverseTransformationMatrix(HKObject hRecognitionDetails, double* pTransMat) {
  return WithDetails(hRecognitionDetails,
                     [&](OBRecognitionDetails* d) { d->GetInverseTransformationMatrix(pTransMat); });
}

KResult OBRecognitionDetailsGetTransformType(HKObject hRecognitionDetails, int32_t* pTransformType) {
  return WithDetails(hRecognitionDetails, [&](OBRecognitionDetails* d) { d->GetTransformType(pTransformType); });
}

KResult OBRecognitionDetailsGetModelId(HKObject hRecognitionDetails, uint32_t* pModelId) {
  return WithDetails(hRecognitionDetails, [&](OBRecognitionDetails* d) { d->GetModelId(pModelId); });
}

// Lets a caller find out beforehand whether the result is a tracked one, which some of the other
// operations refuse.
KResult OBRecognitionDetailsIsTracked(HKObject hRecognitionDetails, KBool* pValue) {
  return WithDetails(hRecognitionDetails, [&](OBRecognitionDetails* d) { d->IsTracked(pValue); });
}

KResult OBRecognitionDetailsGetScore(HKObject hRecognitionDetails, double* pScore) {
  return WithDetails(hRecognitionDetails, [&](OBRecognitionDetails* d) { d->GetScore(pScore); });
}

// GetShape returns the shape and takes no out pointer, so it can't refuse NULL itself; the check
// is made here, and WithDetails isn't used. The order is reversed too: this function reports a
// NULL pHShape before a bad handle, while the others resolve the handle first.
KResult OBRecognitionDetailsGetShape(HKObject hRecognitionDetails, HKObject* pHShape) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pHShape);
    *pHShape = OB_DETAILS(hRecognitionDetails)->GetShape()->GetHandle();
    return K_OK;
  });
}

}  // extern "C"
