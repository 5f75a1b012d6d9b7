// Finding, checking, loading and unloading the driver modules of the device manager.
#pragma once

#include <string>
#include <vector>

#include "KCameraDriver.h"

namespace Kestrel {
namespace Devices {

// Driver names in directory order: files whose name begins with "Vcd" and contains
// ".so", cut at the first ".so". Each name is listed once, so VcdA.so beside
// VcdA.so.2 does not load (and list its cameras) twice. Refuses a directory that is
// not trusted (see CheckTrusted).
KResult CameraManListDrivers(const std::string& directory, std::vector<std::string>* pNames);

// Code is loaded only from a file (or a directory of them) owned by root or the
// effective user and writable by nobody else: whoever could change it would run code
// in this process. -24 otherwise.
KResult CheckTrusted(const std::string& path, bool isDirectory);

// Loads directory/name.so, lets its Initialize append cameras to pDevices and records
// the module in pDrivers. A driver that fails after appending cameras has them freed
// (its Free entries run) before its module is closed, so no camera points into
// unloaded code.
KResult CameraManLoadDriver(const std::string& directory, const std::string& name, KList* pDrivers,
                            KList* pDevices, CreateCameraProc createCamera);

// Runs the module's Uninitialize when it has one, then closes it; always 0.
KResult CameraManUnloadDriver(void* module);

// Frees the cameras from index `first` to the end of the list and shortens it.
void FreeCameras(KList* pDevices, int32_t first);

}  // namespace Devices
}  // namespace Kestrel
