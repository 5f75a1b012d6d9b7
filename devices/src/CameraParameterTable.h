// The "Camera" type's parameter table and hooks, referenced by its type record.
#pragma once

#include "KParameter.h"

namespace Kestrel {
namespace Devices {
extern const KParameterSupport kCameraParameterSupport;
}  // namespace Devices
}  // namespace Kestrel
