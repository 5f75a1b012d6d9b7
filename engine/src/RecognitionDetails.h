// One result of a recognition: the model found, its score, its outline mapped into
// the picture and where in the engine's matching state it came from. The native
// object behind an OBRecognitionDetails handle.
#pragma once

#include <cstdint>

#include "KObjectClass.h"
#include "OBContainers.h"
#include "OBEngineParameters.h"
#include "OBShape.h"

K_EXTERN_C_BEGIN
// Type record of recognition-details handles ("OBRecognitionDetails").
const KType* OBRecognitionDetailsTypeOf(void);
K_EXTERN_C_END

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

class OBEngine;

class OBRecognitionDetails : public Kestrel::KNativeObject {
  K_DECLARE_CLASS();

 public:
  // With an owner the details belong to it (the engine's results); without one, to the caller.
  explicit OBRecognitionDetails(Kestrel::KObject* owner = nullptr);
  OBRecognitionDetails(const OBRecognitionDetails& source, Kestrel::KObject* owner);
  ~OBRecognitionDetails() override;
  OBRecognitionDetails& operator=(const OBRecognitionDetails&) = delete;

  static OBRecognitionDetails* FromHandle(HKObject handle);
  // An unowned copy; the caller frees it with KObjectFree.
  OBRecognitionDetails* Clone() const;

  void GetScore(double* pScore) const;
  void GetModelId(uint32_t* pModelId) const;
  void IsTracked(int32_t* pValue) const;
  void GetTransformType(int32_t* pTransformType) const;
  OBShape* GetShape() { return &shape; }
  const OBShape* GetShape() const { return &shape; }

  // Matrices as 9 doubles row by row: picture to model, or (inverse) model to picture.
  void GetTransformationMatrix(double* pTransMat) const;
  void GetInverseTransformationMatrix(double* pTransMat) const;
  void GetTransformationMatrixEx(int32_t transformType, double* pTransMat) const;
  void GetInverseTransformationMatrixEx(int32_t transformType, double* pTransMat) const;
  // A new shape the caller frees with KObjectFree: the matched instance's outline in the picture.
  void GetTransformedShape(int32_t transformType, HKObject* pHShape) const;

  OBShape shape;
  double score;
  int32_t tracked;
  uint32_t modelId;
  int32_t modelPosition;
  int32_t hypothesisIndex;
  int32_t transformType;
  // The engine's recognition counter when the result was built: a result whose
  // counter is no longer the engine's describes matching state that is gone.
  uint64_t recognition;

  // The engine's result list creates its results through this, owned by the engine.
  class AllocatorWithOwner : public IAllocator<OBRecognitionDetails> {
   public:
    explicit AllocatorWithOwner(Kestrel::KObject* owner) : owner(owner) {}
    OBRecognitionDetails* Create() override;
    void Destroy(OBRecognitionDetails* p) override;

   private:
    Kestrel::KObject* owner;
  };

 private:
  // The engine that owns these details; a result without one has no matching state.
  OBEngine& Engine() const;
  // The NULL check comes before the tracked check.
  void CheckTransformable(const void* out, const KChar* name) const;
};

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
