/// @file wxCameraMan.h
/// The camera device manager as wx objects: a static, reference-counted front with the
/// list of cameras, and one wrapper per camera. Camera handles belong to the device
/// manager: a wxCamera never claims its handle. The statics belong to the GUI thread.
#pragma once

#include <cstdint>
#include <memory>

#include <wx/string.h>

#include "KCamera.h"
#include "CameraMan.h"
#include "wxKCollections.h"
#include "wxKImage.h"
#include "wxKObject.h"

namespace Kestrel {
namespace DeviceManager {

/// Wrapper of one camera of the device manager; never claims its handle. Failures are
/// thrown as new Kestrel::wxKException* objects that the catcher deletes.
class wxCamera : public wxKObject {
  wxDECLARE_ABSTRACT_CLASS(wxCamera);

 public:
  static const KType* nativeType;

  /// Checks hCamera against the camera type (wxKObject's constructor failures).
  explicit wxCamera(HKObject hCamera) : wxKObject(hCamera, nativeType, false) {}
  /// A new wrapper the caller deletes; the collection's factory.
  static wxCamera* FromHandle(HKObject hCamera) { return new wxCamera(hCamera); }

  /// The camera's id text.
  wxString GetId() const;
  /// With NULL: the number of formats; then an array of that many is filled.
  int32_t GetVideoFormats(CameraVideoFormat* arVideoFormats) const;
  /// The format the camera captures in.
  CameraVideoFormat GetCurrentVideoFormat() const;
  /// Chooses the capture format; the driver's refusal is thrown.
  void SetCurrentVideoFormat(const CameraVideoFormat& format);
  /// Starts capturing frames.
  void StartCapturing();
  /// Stops capturing frames.
  void StopCapturing();
  /// The next frame, owned by the caller; NULL when the driver had none this time.
  Images::wxKImage* GetFrame();
};

/// The process-wide front of the camera device manager (static members only).
class wxCameraMan {
 public:
  /// The cameras found at the first Initialize; owns (and deletes) their wrappers.
  class CameraCollection : public wxKObjectStaticReadOnlyCollection<wxCamera> {
   public:
    /// Reads the device manager's camera list.
    CameraCollection();
    /// Deletes the camera wrappers; the cameras stay the device manager's.
    ~CameraCollection() override;
    /// The wrapper at index, still the collection's; a bad index throws
    /// wxKArgumentOutOfRangeException*.
    wxCamera* Get(int32_t index) const override { return wxKObjectStaticReadOnlyCollection<wxCamera>::Get(index); }
  };

  wxCameraMan() = delete;

  /// Each Initialize is matched by one Uninitialize; only the first builds the list.
  /// The device manager's failure is thrown and leaves the count unchanged.
  static void Initialize();
  /// The last one deletes the camera list and its wrappers.
  static void Uninitialize();
  /// NULL while not initialised.
  static CameraCollection* GetCameras() { return s_cameras.get(); }

 private:
  /// Defined with the class records.
  static int32_t s_refCount;
  static std::unique_ptr<CameraCollection> s_cameras;
};

}  // namespace DeviceManager
}  // namespace Kestrel
