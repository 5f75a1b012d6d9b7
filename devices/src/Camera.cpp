// The camera object: its type record, creation and release, and the capture and
// video-format calls over the driver's entries.
#include "KCamera.h"

#include <cstring>
#include <cwchar>

#include "CameraParameterTable.h"
#include "CameraRecord.h"
#include "KFlat.h"
#include "KMemory.h"
#include "KString.h"

using namespace Kestrel;
using namespace Kestrel::Devices;

namespace {

// Carries out a camera's capture and video-format calls by checking the record's state and then
// calling the entry its driver filled in; a negative driver result becomes the host's failure.
// IsCapturing is the state the calls share: a successful start sets it, StopCapture clears it,
// frames need it set and a format change needs it clear. The type record ties the object to the
// core, giving it the free function and the parameter hooks. StopCapture and the secret helpers
// also serve those hooks.
const KType kCameraType = {L"Camera", KObjectTypeOf, K_FALSE, sizeof(Camera), 0, CameraDispose, {},
                           &kCameraParameterSupport, {}};

// Expands to two statements and declares camera, so use it once per scope and not as the body of
// an unbraced if. The cast follows the type check, so a foreign handle is not read as a Camera.
#define CAMERA_BODY(hCamera) \
  K_CHECK_HANDLE(hCamera, &kCameraType); \
  Camera* camera = AsCamera(hCamera)

bool SameMode(const CameraVideoFormat& a, const CameraVideoFormat& b) {
  // An unordered rate (NaN) never equals anything, so the driver is asked again.
  return a.Width == b.Width && a.Height == b.Height && a.FrameRate == b.FrameRate;
}

// Compares bytes, not values: a rate of -0.0 does not match a listed 0.0, while a NaN matches a
// listed NaN with the same bits.
KResult FindOffered(const Camera* camera, const CameraVideoFormat* format) {
  const CameraVideoFormatList& offered = camera->VideoFormats;
  for (int32_t i = 0; offered.Items && i < offered.Count; i++) {
    int32_t c = 0;
    K_TRY(KCompare(&offered.Items[i], format, sizeof(CameraVideoFormat), &c));
    if (c == 0) return K_OK;
  }
  return Flat::Fail(K_E_NOT_SUPPORTED,
                    L"Selecting a video format that is not present in available video formats is not supported");
}

KResult Mirror(const Camera* camera, HKObject hImage) {
  // Both flags are a half turn: one pass over the pixels instead of two.
  if (camera->MirrorHorizontal && camera->MirrorVertical) return KImageFlipBoth(hImage);
  if (camera->MirrorHorizontal) return KImageFlipHorizontally(hImage);
  if (camera->MirrorVertical) return KImageFlipVertically(hImage);
  return K_OK;
}

}  // namespace

namespace Kestrel {
namespace Devices {

KResult FailFromDriver(int result) { return Flat::Fail(result); }

KResult StopCapture(Camera* camera) {
  K_CHECK(camera->StopCapturing, K_E_NOT_SUPPORTED, nullptr);
  if (!camera->IsCapturing) return K_OK;
  // Cleared before the driver runs, so after a failed stop a second stop returns K_OK without
  // reaching the driver again, and a new start is allowed.
  camera->IsCapturing = K_FALSE;
  int r = camera->StopCapturing(camera);
  return r < 0 ? FailFromDriver(r) : K_OK;
}

void WipeText(KChar* text) {
  // A plain memset just before a free may be optimised away; explicit_bzero is not. The length
  // runs up to the terminator: eight characters of a four-byte KChar clear 32 bytes.
  if (text) explicit_bzero(text, std::wcslen(text) * sizeof(KChar));
}

void ReleaseSecret(KChar** pText) {
  if (!*pText) return;
  WipeText(*pText);
  KFree(*pText);
  *pText = nullptr;
}

}  // namespace Devices
}  // namespace Kestrel

extern "C" {

const KType* CameraTypeOf(void) { return &kCameraType; }

KResult CameraCreate(HKObject* phCamera) {
  if (phCamera) *phCamera = nullptr;
  return Flat::Clear([&]() -> KResult {
    if (!phCamera) return Flat::FailNull(L"ppCamera");
    HKObject hCamera = nullptr;
    K_TRY(KObjectCreate(&kCameraType, &hCamera));
    // Reset reads IsCapturing and frees the string fields, so it relies on KObjectCreate returning
    // a record with these cleared.
    KResult r = CameraResetParameters(hCamera);
    if (r < 0) {
      KObjectFree(hCamera);
      return r;
    }
    hCamera->Owner = hCamera;
    *phCamera = hCamera;
    return K_OK;
  });
}

void CameraDispose(HKObject hCamera) {
  if (!hCamera) return;
  Camera* camera = AsCamera(hCamera);
  // The driver's entry runs first, while the record is still whole, because it frees Id and the
  // format items. It is NULL when creation failed before a driver received the camera.
  if (camera->Free) camera->Free(camera);
  // The password is not a plain table field (it is wiped), so the core leaves it to us.
  ReleaseSecret(&camera->IP_Password);
  KObjectDefaultFree(hCamera);
}

KResult CameraStartCapturing(HCamera hCamera) {
  return Flat::Clear([&]() -> KResult {
    CAMERA_BODY(hCamera);
    K_CHECK(!camera->IsCapturing, K_E_INVALID_OPERATION, nullptr);
    K_CHECK(camera->StartCapturing, K_E_NOT_SUPPORTED, nullptr);
    int r = camera->StartCapturing(camera);
    if (r < 0) return FailFromDriver(r);
    camera->IsCapturing = K_TRUE;
    return K_OK;
  });
}

KResult CameraStopCapturing(HCamera hCamera) {
  return Flat::Clear([&]() -> KResult {
    CAMERA_BODY(hCamera);
    return StopCapture(camera);
  });
}

KResult CameraIsCapturing(HCamera hCamera, KBool* pValue) {
  return Flat::Clear([&]() -> KResult {
    CAMERA_BODY(hCamera);
    K_CHECK_NOT_NULL(pValue);
    *pValue = camera->IsCapturing;
    return K_OK;
  });
}

KResult CameraGetFrame(HCamera hCamera, HKObject* pHImage) {
  return Flat::Clear([&]() -> KResult {
    CAMERA_BODY(hCamera);
    K_CHECK_NOT_NULL(pHImage);
    K_CHECK(camera->GetFrame, K_E_NOT_SUPPORTED, nullptr);
    K_CHECK(camera->IsCapturing, K_E_INVALID_OPERATION, L"Capturing is not started");
    *pHImage = nullptr;
    int r = camera->GetFrame(camera, pHImage, KImageCreateFromData);
    if (r < 0) return FailFromDriver(r);
    if (!*pHImage) return K_OK;
    // The flags are read at every frame, so a change during capture shows on the next one.
    K_TRY(Mirror(camera, *pHImage));
    return K_OK;
  });
}

KResult CameraGetVideoFormats(HCamera hCamera, CameraVideoFormat* arVideoFormats) {
  return Flat::Clear([&]() -> KResult {
    CAMERA_BODY(hCamera);
    const CameraVideoFormatList& offered = camera->VideoFormats;
    // The count is returned as a KResult, where negative means failure, so a negative Count is
    // reported as 0. Three formats return 3 and need a buffer of 36 bytes.
    int32_t count = offered.Items && offered.Count > 0 ? offered.Count : 0;
    if (arVideoFormats && count)
      std::memcpy(arVideoFormats, offered.Items, static_cast<size_t>(count) * sizeof(CameraVideoFormat));
    return count;
  });
}

KResult CameraGetCurrentVideoFormat(HCamera hCamera, CameraVideoFormat* pVideoFormat) {
  return Flat::Clear([&]() -> KResult {
    CAMERA_BODY(hCamera);
    K_CHECK_NOT_NULL(pVideoFormat);
    if (camera->RefreshVideoFormat) {
      // The entry receives only the camera, so it delivers the mode through CurrentVideoFormat,
      // which is copied below; when it fails, the caller's struct is untouched.
      int r = camera->RefreshVideoFormat(camera);
      if (r < 0) return FailFromDriver(r);
    }
    *pVideoFormat = camera->CurrentVideoFormat;
    return K_OK;
  });
}

KResult CameraSetCurrentVideoFormat(HCamera hCamera, const CameraVideoFormat* pVideoFormat) {
  return Flat::Clear([&]() -> KResult {
    CAMERA_BODY(hCamera);
    K_CHECK_NOT_NULL(pVideoFormat);
    K_CHECK(!camera->IsCapturing, K_E_INVALID_OPERATION, L"Cannot change camera video format while capturing");
    K_TRY(FindOffered(camera, pVideoFormat));
    // Choosing the current mode again skips the driver. The lookup comes first, so even the
    // current mode must be in the list.
    if (SameMode(*pVideoFormat, camera->CurrentVideoFormat)) return K_OK;
    camera->CurrentVideoFormat = *pVideoFormat;
    if (camera->ApplyVideoFormat) {
      // The stored format stays even when the driver refuses it.
      int r = camera->ApplyVideoFormat(camera);
      if (r < 0) return FailFromDriver(r);
    }
    return K_OK;
  });
}

KResult CameraGetIdW(HCamera hCamera, KChar* szValue) {
  return Flat::Clear([&]() -> KResult {
    CAMERA_BODY(hCamera);
    return KStringCopyW(camera->Id ? camera->Id : L"", szValue);
  });
}

KResult CameraGetIdA(HCamera hCamera, char* szValue) {
  return Flat::Clear([&]() -> KResult {
    CAMERA_BODY(hCamera);
    return KStringConvertWToUtf8(camera->Id ? camera->Id : L"", szValue);
  });
}

}  // extern "C"
