// Private helpers over the shared Camera record.
#pragma once

#include "KCamera.h"

namespace Kestrel {
namespace Devices {

inline Camera* AsCamera(HKObject hCamera) { return reinterpret_cast<Camera*>(hCamera); }

// Leaves the capturing state first, then stops the driver, as CameraStopCapturing
// does: -6 without a stop entry; a driver failure is recorded with its code only.
KResult StopCapture(Camera* camera);

// A driver's negative result, recorded with the code's own text: the driver's text
// stays in the driver's own error record.
KResult FailFromDriver(int result);

// Overwrites every character of a secret (in a way the compiler cannot drop).
void WipeText(KChar* text);
// Wipes the password before its block goes back to the heap, so the secret does not
// linger in freed memory, then frees it and clears the field.
void ReleaseSecret(KChar** pText);

}  // namespace Devices
}  // namespace Kestrel
