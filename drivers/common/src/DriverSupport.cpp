/*
 * Builds the camera records that go on the host's device list, behind C entry points.
 * DriverListCamera ties the steps together: it creates a record, lets the driver's callback
 * describe it and appends it, releasing it again when a later step fails. The id and format
 * helpers fill the record in, and DriverFreeCameraFields frees what they stored.
 */
#include "DriverSupport.h"

#include <string>

#include "KCore.h"
#include "KError.h"
#include "KFlat.h"
#include "KMemory.h"
#include "KString.h"

using namespace Kestrel;

extern "C" {

void DriverCoreBegin(void) { KCoreInitialize(); }

void DriverCoreEnd(void) { KCoreUninitialize(); }

void DriverThreadEnd(void) { KCoreThreadUninitialize(); }

// Gives text only when the last error carries the very code passed in; an error with another code
// yields NULL. The pointer is the error record's own text, not a copy.
const KChar* DriverLastErrorText(int result) {
  HKError last = KErrorGetLast();
  return last && result < 0 && last->Code == result ? last->Message : nullptr;
}

int DriverCreateCamera(CreateCameraProc createCamera, CameraFreeProc freeEntry, Camera** ppCamera) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(ppCamera);
    *ppCamera = nullptr;
    K_CHECK_NOT_NULL(createCamera);
    HKObject hCamera = nullptr;
    int r = createCamera(&hCamera);
    if (r < 0) return Flat::Fail(r);
    K_CHECK(hCamera, K_E_FAILED, L"The host created no camera");
    Camera* camera = reinterpret_cast<Camera*>(hCamera);
    // Before anything else can fail: from here on the host's release reaches the driver.
    camera->Free = freeEntry;
    *ppCamera = camera;
    return K_OK;
  });
}

int DriverSetCameraId(Camera* pCamera, const KList* pDevices, const KChar* description) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(pCamera);
    K_CHECK_NOT_NULL(pDevices);
    K_CHECK_NOT_NULL(description);
    // The number is the list's count before this camera is appended: with two cameras listed,
    // "Cam" becomes "[2] Cam".
    std::wstring id = L"[" + std::to_wstring(pDevices->Count) + L"] " + description;
    KChar* text = nullptr;
    // Duplicated before the old Id is freed, so a failure here leaves the record as it was.
    K_TRY(KStringDuplicateW(id.c_str(), &text));
    KFree(pCamera->Id);
    pCamera->Id = text;
    return K_OK;
  });
}

int DriverAddVideoFormat(Camera* pCamera, int32_t width, int32_t height, float frameRate) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(pCamera);
    CameraVideoFormatList& formats = pCamera->VideoFormats;
    // Without an array yet, the list's bookkeeping is set first. Alignment 0 later makes
    // DriverFreeCameraFields choose KFree.
    if (!formats.Items) {
      formats.MaxCapacity = K_LIST_MAX_CAPACITY;
      formats.GrowDelta = -1;
      formats.Capacity = 0;
      formats.Count = 0;
      formats.Alignment = 0;
    }
    CameraVideoFormat format = {width, height, frameRate};
    int r = CameraVideoFormatListAdd(&formats, &format);
    return r < 0 ? Flat::Fail(r) : K_OK;
  });
}

int DriverAppendCamera(KList* pDevices, Camera* pCamera) {
  return Flat::Keep([&]() -> KResult {
    K_CHECK_NOT_NULL(pDevices);
    K_CHECK_NOT_NULL(pCamera);
    return K_LIST_ADD((*pDevices), &pCamera->Header);
  });
}

void DriverReleaseCamera(Camera* pCamera) {
  if (!pCamera) return;
  pCamera->Header.Owner = nullptr;
  KObjectFree(&pCamera->Header);
}

int DriverListCamera(KList* pDevices, CreateCameraProc createCamera, CameraFreeProc freeEntry,
                     DriverDescribeCameraProc describe, void* context) {
  Camera* camera = nullptr;
  if (DriverCreateCamera(createCamera, freeEntry, &camera) < 0) return 1;
  // A camera that cannot be described costs only itself (1), while a failed append returns its
  // negative code.
  if (describe(camera, pDevices, context) < 0) {
    DriverReleaseCamera(camera);
    return 1;
  }
  int r = DriverAppendCamera(pDevices, camera);
  if (r < 0) {
    DriverReleaseCamera(camera);
    return r;
  }
  return 0;
}

void DriverFreeCameraFields(Camera* pCamera) {
  if (!pCamera) return;
  KFree(pCamera->Id);
  pCamera->Id = nullptr;
  // The array must go back to the allocator it came from, which Alignment tells.
  if (pCamera->VideoFormats.Alignment) KAlignedFree(pCamera->VideoFormats.Items);
  else KFree(pCamera->VideoFormats.Items);
  pCamera->VideoFormats.Items = nullptr;
  pCamera->VideoFormats.Capacity = 0;
  pCamera->VideoFormats.Count = 0;
}

}  // extern "C"
