// The camera record of an IP camera: set up from a list line, released by its Free entry.
#include <stdlib.h>

#include <string>
#include <wchar.h>

#include "DriverSupport.h"
#include "IpCamera.h"
#include "KError.h"
#include "KFlat.h"
#include "KMemory.h"

int IpCameraFree(Camera* pCamera) {
  if (!pCamera) return K_OK;
  IpCameraData* data = static_cast<IpCameraData*>(pCamera->DriverData);
  if (data && pCamera->IsCapturing && data->Stop) {
    data->Stop(pCamera);
    pCamera->IsCapturing = 0;
  }
  DriverFreeCameraFields(pCamera);
  if (data) {
    IpCameraCaptureDestroy(data->Capture);
    data->Capture = nullptr;
    if (data->Release) data->Release(data);
    free(data);
  }
  pCamera->DriverData = nullptr;
  return K_OK;
}

KResult IpCameraAddCamera(KList* pDevices, CreateCameraProc createCamera, const char* label, IpCameraData* data,
                          const IpCameraEntries* entries) {
  Camera* camera = nullptr;
  if (DriverCreateCamera(createCamera, IpCameraFree, &camera) < 0) {
    if (data && data->Release) data->Release(data);
    free(data);
    return 1;
  }
  camera->DriverData = data;
  camera->IsCapturing = 0;
  char shown[sizeof data->Url];
  IpCameraUrlForDisplay(data->Url, shown, sizeof shown);
  // Ids are wide text; list files are read byte for byte, so each byte widens alone.
  std::wstring description;
  for (const char* p = label; *p; ++p) description += (wchar_t)(unsigned char)*p;
  description += L' ';
  for (const char* p = shown; *p; ++p) description += (wchar_t)(unsigned char)*p;
  bool made = IpCameraCaptureCreate(&data->Capture) == K_OK &&
              DriverSetCameraId(camera, pDevices, description.c_str()) == K_OK &&
              DriverAddVideoFormat(camera, -1, -1, -1.0f) == K_OK;
  if (!made) {
    DriverReleaseCamera(camera);
    return 1;
  }
  camera->CurrentVideoFormat = CameraVideoFormat{-1, -1, -1.0f};
  camera->StartCapturing = entries->StartCapturing;
  camera->StopCapturing = entries->StopCapturing;
  camera->GetFrame = entries->GetFrame;
  KResult r = DriverAppendCamera(pDevices, camera);
  if (r < 0) DriverReleaseCamera(camera);
  return r;
}

KResult IpCameraListLoad(const char* fileName, const char* folder, const char* required, size_t urlBytes,
                         IpCameraSecretProc holdsSecret, KList* pDevices, CreateCameraProc createCamera,
                         IpCameraLineProc addCamera) {
  if (!pDevices || !addCamera) return Kestrel::Flat::FailNull(L"pDevices");
  FILE* file = nullptr;
  char* path = nullptr;
  K_TRY(IpCameraListOpenGuardedWithPath(fileName, folder, required, urlBytes, holdsSecret, &file, &path));
  IpCameraListLine* line = static_cast<IpCameraListLine*>(malloc(sizeof(IpCameraListLine)));
  KResult result = line ? K_OK : Kestrel::Flat::Fail(K_E_OUT_OF_MEMORY);
  for (int32_t number = 1; result == K_OK; number++) {
    KResult r = IpCameraListReadLine(file, required, urlBytes, line);
    if (r == 0) break;
    // A line without a camera URL (blank, a note) is passed over quietly; one cut short
    // by a bound would name another camera, so it is left out with a word.
    if (r == K_E_OVERFLOW) IpCameraListReportLeftOut(path, number);
    if (r < 0) continue;
    r = addCamera(line, pDevices, createCamera);
    if (r < 0) result = r;
  }
  free(line);
  free(path);
  fclose(file);
  return result;
}

void IpCameraUndoStart(Camera* pCamera, CameraStopCapturingProc stop) {
  HKError last = KErrorGetLast();
  KResult code = last ? KErrorGetCode(last) : K_E_FAILED;
  std::wstring message;
  KResult n = last ? KErrorGetMessageW(last, nullptr) : -1;
  if (n > 0) {
    message.resize((size_t)n);
    KErrorGetMessageW(last, &message[0]);
    message.resize(wcslen(message.c_str()));
  }
  stop(pCamera);
  Kestrel::Flat::Fail(code, message.empty() ? nullptr : message.c_str());
}
