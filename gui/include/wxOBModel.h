/// @file wxOBModel.h
/// A learned model as a wx object. Models come from the engine wrapper (CreateModel,
/// GeneralizeModel), which hands them out claimed: deleting the wrapper frees the model.
/// While an engine holds a model for recognition the engine locks it, and loading a blob
/// into it is refused ("Model is locked").
#pragma once

#include <cstdint>

#include "OBModel.h"
#include "wxKObject.h"

namespace Kestrel {
namespace Orbiscan {

/// Wrapper of a learned model. Failures are thrown as new Kestrel::wxKException* objects
/// that the catcher deletes.
class wxOBModel : public wxKObject {
  wxDECLARE_ABSTRACT_CLASS(wxOBModel);

 public:
  static const KType* nativeType;

  /// Checks hModel (wxKObject's constructor failures); with claimHandle the model is freed
  /// with the wrapper.
  wxOBModel(HKObject hModel, bool claimHandle) : wxKObject(hModel, nativeType, claimHandle) {}
  /// Frees a claimed model.
  ~wxOBModel() override = default;

  /// True while the model has no instances.
  bool IsEmpty() const;
  /// Bytes of the model blob.
  uint32_t GetSize() const;
  /// Writes the blob into buffer; returns the bytes written.
  uint32_t SaveToMemory(void* buffer, uint32_t bufferSize) const;
  /// Replaces the model's contents with a blob.
  void LoadFromMemory(const void* buffer, uint32_t bufferSize);
};

}  // namespace Orbiscan
}  // namespace Kestrel
