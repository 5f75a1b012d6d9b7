// The device manager: reference-counted start and release, the camera list that the
// drivers fill, and its lookups.
#include "CameraMan.h"

#include <string>
#include <vector>

#include "KCamera.h"
#include "DriverHost.h"
#include "KFlat.h"
#include "KLibraryInfo.h"
#include "KMemory.h"
#include "KString.h"
#include "ModuleDirectory.h"

using namespace Kestrel;
using namespace Kestrel::Devices;

namespace {

// Keeps one process-wide list of cameras from the first CameraManInitialize to the last matching
// CameraManUninitialize. The first start creates both lists and loads the drivers found in the
// module directory, handing them the camera list and the creation callback; later starts only
// count. The lookups require a nonzero count and hand out borrowed handles, which end with the
// last release. Nothing here takes a lock, so callers must serialise starts, releases and lookups.
struct Manager {
  int32_t ReferenceCount;
  KList Cameras;  // the list handed to drivers as pDevices
  KList Drivers;  // module handles, in load order
};

Manager g_manager = {};

const LibraryInfo::Texts kDeviceManagerTexts = {L"Kestrelon Device Manager (Cameras Only) 3.1",
                                                L"Kestrelon Device Manager", L"Kestrelon",
                                                L"Copyright (C) Kestrelon. All rights reserved.", 3, 1, 0, 1};

const KChar* const kNotInitialized = L"CameraMan is not initialized";

void LoadDrivers() {
  std::string directory;
  std::vector<std::string> names;
  // Driver problems never fail the initialisation: those that load give their cameras.
  if (CameraManGetModuleDirectory("Vcd", &directory) < 0) return;
  // The result is not checked: with no names the loop does nothing and the manager starts with an
  // empty camera list.
  CameraManListDrivers(directory, &names);
  for (const std::string& name : names)
    CameraManLoadDriver(directory, name, &g_manager.Drivers, &g_manager.Cameras, CameraManCreateCamera);
}

}  // namespace

extern "C" {

KResult CameraManInitialize(void) {
  return Flat::Clear([&]() -> KResult {
    if (g_manager.ReferenceCount != 0) {
      g_manager.ReferenceCount++;
      return K_OK;
    }
    K_TRY(KListInitialize(&g_manager.Cameras));
    KResult r = KListInitialize(&g_manager.Drivers);
    if (r < 0) {
      // Undoes the first list, so a failed start leaves the count at zero and can be repeated.
      KListFinalize(&g_manager.Cameras);
      return r;
    }
    LoadDrivers();
    // What a skipped driver left in the record is not the caller's failure.
    KErrorClear();
    // Set last: while the drivers load, the count is still zero, so a lookup made during loading
    // fails with K_E_INVALID_OPERATION.
    g_manager.ReferenceCount = 1;
    return K_OK;
  });
}

void CameraManUninitialize(void) {
  if (g_manager.ReferenceCount == 0) return;
  // After three starts the first two releases only count down to 2 and 1, and the third frees
  // everything. The check above keeps an extra release from taking the count below zero.
  if (--g_manager.ReferenceCount != 0) return;
  // Cameras first (their Free entries still need their drivers), then the drivers.
  FreeCameras(&g_manager.Cameras, 0);
  KListFinalize(&g_manager.Cameras);
  for (int32_t i = 0; i < g_manager.Drivers.Count; i++) CameraManUnloadDriver(g_manager.Drivers.Items[i]);
  KListFinalize(&g_manager.Drivers);
}

KResult CameraManGetCameraCount(int32_t* pValue) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK(g_manager.ReferenceCount, K_E_INVALID_OPERATION, kNotInitialized);
    K_CHECK_NOT_NULL(pValue);
    *pValue = g_manager.Cameras.Count;
    return K_OK;
  });
}

KResult CameraManGetCamera(int32_t index, HKObject* pHCamera) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK(g_manager.ReferenceCount, K_E_INVALID_OPERATION, kNotInitialized);
    K_CHECK_NOT_NULL(pHCamera);
    K_CHECK_ARG(index >= 0, K_E_ARGUMENT_OUT_OF_RANGE, index, L"index is less than zero");
    K_CHECK_ARG(index < g_manager.Cameras.Count, K_E_ARGUMENT_OUT_OF_RANGE, index,
                L"index is greater than or equal to KList.Count");
    *pHCamera = static_cast<HKObject>(g_manager.Cameras.Items[index]);
    return K_OK;
  });
}

KResult CameraManGetCameraByIdW(const KChar* szId, HKObject* pHCamera) {
  return Flat::Clear([&]() -> KResult {
    K_CHECK(g_manager.ReferenceCount, K_E_INVALID_OPERATION, kNotInitialized);
    K_CHECK_NOT_NULL(pHCamera);
    *pHCamera = nullptr;
    // A linear search in list order, so the first of two equal ids wins. No match gives K_OK with
    // a NULL handle, which callers must test for.
    for (int32_t i = 0; i < g_manager.Cameras.Count; i++) {
      auto* camera = static_cast<Camera*>(g_manager.Cameras.Items[i]);
      int32_t c = 0;
      K_TRY(KStringCompareW(szId, camera->Id ? camera->Id : L"", kscOrdinal, &c));
      if (c == 0) {
        *pHCamera = &camera->Header;
        return K_OK;
      }
    }
    return K_OK;
  });
}

KResult CameraManGetCameraByIdA(const char* szId, HKObject* pHCamera) {
  return Flat::Clear([&]() -> KResult {
    KChar* wide = nullptr;
    K_TRY(KStringDuplicateUtf8ToW(szId, &wide));
    // The wide lookup does the state and argument checks; the temporary string is freed whether or
    // not it succeeds.
    KResult r = CameraManGetCameraByIdW(wide, pHCamera);
    KFree(wide);
    return r;
  });
}

KResult CameraManGetInfoW(KLibraryInfoW* pInfo) { return LibraryInfo::Fill(kDeviceManagerTexts, pInfo); }

KResult CameraManGetInfoA(KLibraryInfoA* pInfo) { return LibraryInfo::Fill(kDeviceManagerTexts, pInfo); }

int CameraManCreateCamera(HKObject* phCamera) { return CameraCreate(phCamera); }

}  // extern "C"
