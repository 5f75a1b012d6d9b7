// The camera device manager as wx objects: a static, reference-counted front with the
// list of cameras, and one wrapper per camera. Camera handles belong to the device
// manager: a wxCamera never claims its handle. The statics belong to the GUI thread.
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

class wxCamera : public wxKObject {
  wxDECLARE_ABSTRACT_CLASS(wxCamera);

 public:
  static const KType* nativeType;

  explicit wxCamera(HKObject hCamera) : wxKObject(hCamera, nativeType, false) {}
  static wxCamera* FromHandle(HKObject hCamera) { return new wxCamera(hCamera); }

  wxString GetId() const;
  // With NULL: the number of formats; then an array of that many is filled.
  int32_t GetVideoFormats(CameraVideoFormat* arVideoFormats) const;
  CameraVideoFormat GetCurrentVideoFormat() const;
  void SetCurrentVideoFormat(const CameraVideoFormat& format);
  void StartCapturing();
  void StopCapturing();
  // The next frame, owned by the caller; NULL when the driver had none this time.
  Images::wxKImage* GetFrame();
};

class wxCameraMan {
 public:
  class CameraCollection : public wxKObjectStaticReadOnlyCollection<wxCamera> {
   public:
    CameraCollection();
    ~CameraCollection() override;
    wxCamera* Get(int32_t index) const override { return wxKObjectStaticReadOnlyCollection<wxCamera>::Get(index); }
  };

  wxCameraMan() = delete;

  // Each Initialize is matched by one Uninitialize; only the first builds the list.
  static void Initialize();
  static void Uninitialize();
  // NULL while not initialised.
  static CameraCollection* GetCameras() { return s_cameras.get(); }

 private:
  // Defined with the class records.
  static int32_t s_refCount;
  static std::unique_ptr<CameraCollection> s_cameras;
};

}  // namespace DeviceManager
}  // namespace Kestrel
