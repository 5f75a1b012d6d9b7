// The shape family: each function casts hShape and calls one operation of the
// shape, which makes its own checks (NULL points, lock, index) in its own order.
#include "OBShapeFlat.h"

#include <string>

#include "FlatSupport.h"

using namespace Kestrel;
using namespace Kestrel::Orbiscan::Internal;

namespace {

// The handle is resolved before the operation runs, so a bad hShape is reported ahead of any bad
// point, index or out pointer. The parameter has to keep the name hShape, because OB_NAME puts it
// into the error message.
template <class Operation>
KResult WithShape(HKObject hShape, Operation&& operation) {
  return CallOnObject(OBShapeFromHandle, hShape, OB_NAME(hShape), std::forward<Operation>(operation));
}

// The two boolean queries refuse a NULL out pointer as a format error that names
// the argument and carries no parameter name.
KResult FailBooleanOut(const KChar* name) {
  // For pValue the text becomes "pValue is in invalid format". The joined string is a temporary
  // that lives until Fail has returned, so its c_str() is valid for the whole call.
  return Flat::Fail(K_E_FORMAT, (std::wstring(name) + L" is in invalid format").c_str());
}

}  // namespace

extern "C" {

KResult OBShapeCreate(HKObject* pHShape) {
  // Comes before the allocation, so a refused call leaves no shape behind without a handle.
  return Flat::Clear([&]() -> KResult {
    K_CHECK_NOT_NULL(pHShape);
    *pHShape = (new OBShape())->GetHandle();
    return K_OK;
  });
}

KResult OBShapeClone(HKObject hShape, HKObject* pHClonedShape) {
  return Flat::Clear([&]() -> KResult {
    // The out pointer is checked before the copy is made, since a clone whose handle can't be
    // stored would have no owner.
    K_CHECK_NOT_NULL(pHClonedShape);
    *pHClonedShape = OB_SHAPE(hShape)->Clone()->GetHandle();
    return K_OK;
  });
}

KResult OBShapeScale(HKObject hShape, double factor) {
  return WithShape(hShape, [&](OBShape* shape) { shape->Scale(factor); });
}

KResult OBShapeTranslate(HKObject hShape, const KPointD* pOffset) {
  return Flat::Clear([&]() -> KResult {
    // Resolved before the offset is checked, which keeps the order of the WithShape functions: the
    // handle is reported first, then the argument.
    OBShape* shape = OB_SHAPE(hShape);
    // The shape would read through a NULL offset; refuse it as the family does.
    K_CHECK_NOT_NULL(pOffset);
    shape->Translate(pOffset);
    return K_OK;
  });
}

KResult OBShapeRotate(HKObject hShape, double angle) {
  return WithShape(hShape, [&](OBShape* shape) { shape->Rotate(angle); });
}

// Whether a NULL pDistance or pPoint is acceptable is decided by the shape; all three arguments
// are passed on as they came.
KResult OBShapeTestPoint(HKObject hShape, const KPointD* pPoint, KBool measureDistance, double* pDistance) {
  return WithShape(hShape, [&](OBShape* shape) { shape->TestPoint(pPoint, measureDistance, pDistance); });
}

KResult OBShapeGetCenter(HKObject hShape, KPointD* pCenter) {
  return WithShape(hShape, [&](OBShape* shape) { shape->GetCenter(pCenter); });
}

KResult OBShapeSetHeading(HKObject hShape, double heading) {
  return WithShape(hShape, [&](OBShape* shape) { shape->SetHeading(heading); });
}

KResult OBShapeGetHeading(HKObject hShape, double* pHeading) {
  return WithShape(hShape, [&](OBShape* shape) { shape->GetHeading(pHeading); });
}

// The index is not checked against the point count here. The shape does that, and also refuses the
// change while it is locked.
KResult OBShapeRemovePoint(HKObject hShape, int32_t index) {
  return WithShape(hShape, [&](OBShape* shape) { shape->RemovePoint(index); });
}

KResult OBShapeInsertPoint(HKObject hShape, int32_t index, const KPointD* pPoint) {
  return WithShape(hShape, [&](OBShape* shape) { shape->InsertPoint(index, pPoint); });
}

KResult OBShapeAddPoint(HKObject hShape, const KPointD* pPoint) {
  return WithShape(hShape, [&](OBShape* shape) { shape->AddPoint(pPoint); });
}

KResult OBShapeSetPoint(HKObject hShape, int32_t index, const KPointD* pPoint) {
  return WithShape(hShape, [&](OBShape* shape) { shape->SetPoint(index, pPoint); });
}

// The Try forms differ from the plain ones in handing the shape an extra flag to fill. The result
// code still matters, because a bad handle is refused before the shape is reached and the flag is
// then not written.
KResult OBShapeTryRemovePoint(HKObject hShape, int32_t index, KBool* pIsPointRemoved) {
  return WithShape(hShape, [&](OBShape* shape) { shape->TryRemovePoint(index, pIsPointRemoved); });
}

KResult OBShapeTryInsertPoint(HKObject hShape, int32_t index, const KPointD* pPoint, KBool* pIsPointInserted) {
  return WithShape(hShape, [&](OBShape* shape) { shape->TryInsertPoint(index, pPoint, pIsPointInserted); });
}

KResult OBShapeTryAddPoint(HKObject hShape, const KPointD* pPoint, KBool* pIsPointAdded) {
  return WithShape(hShape, [&](OBShape* shape) { shape->TryAddPoint(pPoint, pIsPointAdded); });
}

KResult OBShapeTrySetPoint(HKObject hShape, int32_t index, const KPointD* pPoint, KBool* pIsPointSet) {
  return WithShape(hShape, [&](OBShape* shape) { shape->TrySetPoint(index, pPoint, pIsPointSet); });
}

// No capacity is passed, so the array must have room for as many points as OBShapeGetPointCount
// reports.
KResult OBShapeGetPoints(HKObject hShape, KPointD* arPoints) {
  return WithShape(hShape, [&](OBShape* shape) { shape->GetPoints(arPoints); });
}

KResult OBShapeGetPoint(HKObject hShape, int32_t index, KPointD* pPoint) {
  return WithShape(hShape, [&](OBShape* shape) { shape->GetPoint(index, pPoint); });
}

KResult OBShapeGetPointCount(HKObject hShape, int32_t* pCount) {
  return WithShape(hShape, [&](OBShape* shape) { shape->GetPointCount(pCount); });
}

KResult OBShapeClear(HKObject hShape) {
  return WithShape(hShape, [&](OBShape* shape) { shape->Clear(); });
}

// The out pointer is tested before the handle is resolved, the reverse of the WithShape functions,
// so a NULL pValue wins over a bad hShape.
KResult OBShapeIsLocked(HKObject hShape, KBool* pValue) {
  return Flat::Clear([&]() -> KResult {
    // Returned as a result code from the lambda and not through K_CHECK_NOT_NULL, because this
    // error has a code and text of its own.
    if (!pValue) return FailBooleanOut(OB_NAME(pValue));
    *pValue = OB_SHAPE(hShape)->IsLocked() ? K_TRUE : K_FALSE;
    return K_OK;
  });
}

KResult OBShapeIsValid(HKObject hShape, KBool* pIsValid) {
  return Flat::Clear([&]() -> KResult {
    // Same refusal as in OBShapeIsLocked, here with the text "pIsValid is in invalid format";
    // callers that compare codes depend on the two staying alike.
    if (!pIsValid) return FailBooleanOut(OB_NAME(pIsValid));
    *pIsValid = OB_SHAPE(hShape)->IsValid() ? K_TRUE : K_FALSE;
    return K_OK;
  });
}

}  // extern "C"
