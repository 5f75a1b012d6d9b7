/*
 * Implements a single recognition result: plain values and an outline stored in the object, plus
 * transforms computed on request. The stored values are read directly, while matrices and
 * transformed shapes go through CheckTransformable and then Engine, which finds the owning engine
 * from the handle. The engine does the geometry, so those calls need an owner, an untracked result
 * and matching state from the same recognition. AllocatorWithOwner ties results to their owner
 * when they are created and unties them before they are deleted.
 */
#include "RecognitionDetails.h"

#include "KException.h"
#include "OBEngineClass.h"
#include "OBErrors.h"
#include "OBOpenCv.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

KType g_detailsType = {L"OBRecognitionDetails", KObjectTypeOf, K_FALSE, sizeof(OBRecognitionDetails), 0,
                       KNativeObject::FreeHandle, {}, nullptr, {}};

// Stays below the record it is given, since statics in one source file are initialised in order of
// declaration.
KNativeTypeInit g_typeInit(g_detailsType);

}  // namespace

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel

// Hands out the address of the one record, so handle types can be compared by pointer, as Engine
// does with the engine's type.
const KType* OBRecognitionDetailsTypeOf(void) { return &Kestrel::Orbiscan::Internal::g_detailsType; }

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

K_DEFINE_CLASS(OBRecognitionDetails, L"OBRecognitionDetails", KNativeObject, false)

OBRecognitionDetails::OBRecognitionDetails(KObject* owner)
    : KNativeObject(&g_detailsType),
      score(0.0),
      tracked(0),
      modelId(0),
      modelPosition(0),
      hypothesisIndex(0),
      transformType(obttSimilarity),
      recognition(0) {
  // The outline belongs to the details, which locks it against the caller's edits.
  AddOwnedObject(&shape);
  // This ownership is what later leads Engine from the details back to the engine.
  if (owner) owner->AddOwnedObject(this);
}

// Delegating first gives the copy its own registered outline, and then only the points are copied
// into it. The recognition counter is copied too, so the copy goes stale together with its source.
OBRecognitionDetails::OBRecognitionDetails(const OBRecognitionDetails& source, KObject* owner)
    : OBRecognitionDetails(owner) {
  OBShape::CopyPoints(&source.shape, &shape);
  score = source.score;
  tracked = source.tracked;
  modelId = source.modelId;
  modelPosition = source.modelPosition;
  hypothesisIndex = source.hypothesisIndex;
  transformType = source.transformType;
  recognition = source.recognition;
}

// The outline is a member and is destroyed before the base class, so it must leave the list of
// owned objects first.
OBRecognitionDetails::~OBRecognitionDetails() { RemoveOwnedObject(&shape); }

// The handle must be one of recognition details, as the static_cast does not check the type.
OBRecognitionDetails* OBRecognitionDetails::FromHandle(HKObject handle) {
  return static_cast<OBRecognitionDetails*>(KNativeObject::FromHandle(handle));
}

// Score, model id and outline remain readable on the copy, but matrix and transformed-shape calls
// raise an invalid operation because it has no owner.
OBRecognitionDetails* OBRecognitionDetails::Clone() const { return new OBRecognitionDetails(*this, nullptr); }

void OBRecognitionDetails::GetScore(double* pScore) const {
  if (!pScore) RaiseNull(L"pScore");
  *pScore = score;
}

void OBRecognitionDetails::GetModelId(uint32_t* pModelId) const {
  if (!pModelId) RaiseNull(L"pModelId");
  *pModelId = modelId;
}

void OBRecognitionDetails::IsTracked(int32_t* pValue) const {
  if (!pValue) RaiseNull(L"pValue");
  *pValue = tracked;
}

// Gate for every transform call. The name is passed through so that the exception names the
// caller's own parameter.
void OBRecognitionDetails::CheckTransformable(const void* out, const KChar* name) const {
  if (!out) RaiseNull(name);
  // The tracker moves only the outline: no match stands behind a tracked result.
  if (tracked) throw new KInvalidOperationException(L"Operation can not be performed on the tracked object");
}

void OBRecognitionDetails::GetTransformType(int32_t* pTransformType) const {
  CheckTransformable(pTransformType, L"pTransformType");
  *pTransformType = transformType;
}

OBEngine& OBRecognitionDetails::Engine() const {
  const HKObject owner = GetHandle()->Owner;
  // The owner's type is tested before the handle is converted, so details owned by anything but an
  // engine are refused.
  if (!owner || owner->Type != OBEngineTypeOf()) RaiseInvalidOperation();
  return *OBEngine::FromHandle(owner);
}

void OBRecognitionDetails::GetTransformationMatrix(double* pTransMat) const {
  CheckTransformable(pTransMat, L"pTransMat");
  // The null type means the transform type stored with the result; the flag chooses the direction,
  // false being picture to model.
  Engine().GetTransformationMatrix(*this, nullptr, false, pTransMat);
}

void OBRecognitionDetails::GetInverseTransformationMatrix(double* pTransMat) const {
  CheckTransformable(pTransMat, L"pTransMat");
  Engine().GetTransformationMatrix(*this, nullptr, true, pTransMat);
}

void OBRecognitionDetails::GetTransformationMatrixEx(int32_t type, double* pTransMat) const {
  CheckTransformable(pTransMat, L"pTransMat");
  // An explicit type overrides the stored one. With obttAuto the engine decides from the matched
  // pairs whether a perspective is justified.
  Engine().GetTransformationMatrix(*this, &type, false, pTransMat);
}

void OBRecognitionDetails::GetInverseTransformationMatrixEx(int32_t type, double* pTransMat) const {
  CheckTransformable(pTransMat, L"pTransMat");
  Engine().GetTransformationMatrix(*this, &type, true, pTransMat);
}

void OBRecognitionDetails::GetTransformedShape(int32_t type, HKObject* pHShape) const {
  CheckTransformable(pHShape, L"pHShape");
  *pHShape = Engine().GetTransformedShape(*this, type)->GetHandle();
}

OBRecognitionDetails* OBRecognitionDetails::AllocatorWithOwner::Create() { return new OBRecognitionDetails(owner); }

void OBRecognitionDetails::AllocatorWithOwner::Destroy(OBRecognitionDetails* p) {
  if (!p) return;
  // The owner lets go first: the details die with the engine, not through a handle.
  if (owner) owner->RemoveOwnedObject(p);
  // By now the owner no longer lists the object, so it cannot be deleted a second time through the
  // owner.
  delete p;
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
