/// @file wxOBRecognitionDetails.h
/// One result of the engine's last recognition as a wx object: which model was found,
/// how well, whether the point tracker found it, and its outline in the picture. The
/// result belongs to the engine, so the wrapper never claims it; the engine wrapper's
/// results collection makes these wrappers and deletes them at its next refresh.
#pragma once

#include <cstdint>

#include "OBRecognitionDetails.h"
#include "wxKObject.h"
#include "wxOBShape.h"

namespace Kestrel {
namespace Orbiscan {

/// Wrapper of one recognition result. Failures are thrown as new Kestrel::wxKException*
/// objects that the catcher deletes.
class wxOBRecognitionDetails : public wxKObject {
  wxDECLARE_ABSTRACT_CLASS(wxOBRecognitionDetails);

 public:
  static const KType* nativeType;

  /// The results collection's factory: a new wrapper of the result and of its outline.
  static wxOBRecognitionDetails* FromHandle(HKObject handle);
  /// Deletes the outline's wrapper; the result stays the engine's.
  ~wxOBRecognitionDetails() override;

  /// The id of the recognised model.
  uint32_t GetModelId() const;
  /// True when the result came from tracking (then it has no transform).
  bool IsTracked() const;
  /// The result's score.
  double GetScore() const;
  /// The result's own outline (locked); the same wrapper for this wrapper's whole life.
  /// Callers that keep the outline past the next refresh take a Clone.
  wxOBShape* GetShape() const { return m_pShape; }

 private:
  explicit wxOBRecognitionDetails(HKObject handle) : wxKObject(handle, nativeType, false), m_pShape(nullptr) {}

  wxOBShape* m_pShape;
};

}  // namespace Orbiscan
}  // namespace Kestrel
