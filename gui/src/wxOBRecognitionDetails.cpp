#include "wxOBRecognitionDetails.h"

#include <memory>

namespace Kestrel {
namespace Orbiscan {

wxOBRecognitionDetails* wxOBRecognitionDetails::FromHandle(HKObject handle) {
  // Nothing here is claimed, so a failing step frees no native object.
  std::unique_ptr<wxOBRecognitionDetails> details(new wxOBRecognitionDetails(handle));
  HKObject hShape = nullptr;
  wxKCheck(OBRecognitionDetailsGetShape(handle, &hShape));
  std::unique_ptr<wxOBShape> shape(new wxOBShape(hShape, false));
  // The native outline belongs to the native result.
  shape->SetOwner(details.get());
  details->m_pShape = shape.release();
  return details.release();
}

wxOBRecognitionDetails::~wxOBRecognitionDetails() {
  wxOBShape* shape = m_pShape;
  m_pShape = nullptr;
  RemoveOwned(shape);
  delete shape;
}

uint32_t wxOBRecognitionDetails::GetModelId() const {
  uint32_t id = 0;
  wxKCheck(OBRecognitionDetailsGetModelId(GetHandle(), &id));
  return id;
}

bool wxOBRecognitionDetails::IsTracked() const {
  KBool tracked = K_FALSE;
  wxKCheck(OBRecognitionDetailsIsTracked(GetHandle(), &tracked));
  return tracked != K_FALSE;
}

double wxOBRecognitionDetails::GetScore() const {
  double score = 0.0;
  wxKCheck(OBRecognitionDetailsGetScore(GetHandle(), &score));
  return score;
}

}  // namespace Orbiscan
}  // namespace Kestrel
