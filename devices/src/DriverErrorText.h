// Which driver module made each camera, so that a failing entry's text can be asked of
// the module that recorded it (each driver keeps its own last-error records).
#pragma once

#include "KCameraDriver.h"

namespace Kestrel {
namespace Devices {

// Cameras from index `first` to the end of the list came from a module with this
// text getter (NULL: a module without one, whose failures keep their code only).
void RememberErrorTextSource(const KList* pDevices, int32_t first, CameraDriverGetErrorTextProc getText);

// The cameras from index `first` to the end are about to go.
void ForgetErrorTextSources(const KList* pDevices, int32_t first);

// A driver entry's negative result: recorded with the driver's own text when the
// camera's module gives one for that code, else with the code's own text.
KResult FailFromDriver(const Camera* camera, int result);

}  // namespace Devices
}  // namespace Kestrel
