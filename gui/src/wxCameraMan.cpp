/*
 * Wraps the native camera library: the wxCamera methods pass their handle to a C call and let
 * wxKCheck throw a failure. The camera collection is shared static state, built by the first
 * Initialize and dropped by the Uninitialize that brings s_refCount back to 0.
 */
#include "wxCameraMan.h"

#include "wxKException.h"
#include "wxKWideText.h"

namespace Kestrel {
namespace DeviceManager {

wxString wxCamera::GetId() const {
  return wxKReadWideText([this](KChar* buffer) { return CameraGetIdW(GetHandle(), buffer); });
}

int32_t wxCamera::GetVideoFormats(CameraVideoFormat* arVideoFormats) const {
  return wxKCheck(CameraGetVideoFormats(GetHandle(), arVideoFormats));
}

CameraVideoFormat wxCamera::GetCurrentVideoFormat() const {
  CameraVideoFormat format{};
  wxKCheck(CameraGetCurrentVideoFormat(GetHandle(), &format));
  return format;
}

void wxCamera::SetCurrentVideoFormat(const CameraVideoFormat& format) {
  wxKCheck(CameraSetCurrentVideoFormat(GetHandle(), &format));
}

void wxCamera::StartCapturing() { wxKCheck(CameraStartCapturing(GetHandle())); }

void wxCamera::StopCapturing() { wxKCheck(CameraStopCapturing(GetHandle())); }

Images::wxKImage* wxCamera::GetFrame() {
  HKObject hImage = nullptr;
  wxKCheck(CameraGetFrame(GetHandle(), &hImage));
  // A driver may have no frame without an error: that is no frame, not a failure of
  // the camera, so it must not turn into the NULL-handle exception.
  if (!hImage) return nullptr;
  return Images::wxKImage::FromNewHandle(hImage);
}

wxCameraMan::CameraCollection::CameraCollection()
    : wxKObjectStaticReadOnlyCollection<wxCamera>(CameraManGetCameraCount, CameraManGetCamera, wxCamera::FromHandle,
                                                  true) {}

wxCameraMan::CameraCollection::~CameraCollection() = default;

void wxCameraMan::Initialize() {
  wxKCheck(CameraManInitialize());
  if (s_refCount++ > 0) return;
  // If the collection cannot be built, the count and the native initialisation are both taken
  // back, so a failed call needs no Uninitialize.
  try {
    s_cameras = std::make_unique<CameraCollection>();
  } catch (...) {
    if (--s_refCount == 0) s_cameras.reset();
    CameraManUninitialize();
    throw;
  }
}

void wxCameraMan::Uninitialize() {
  // The collection goes before the native library is released. After two Initialize calls, the
  // first Uninitialize takes the count from 2 to 1 and keeps the collection; the second drops it.
  if (s_refCount > 0 && --s_refCount == 0) s_cameras.reset();
  CameraManUninitialize();
}

}  // namespace DeviceManager
}  // namespace Kestrel
