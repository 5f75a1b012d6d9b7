// Failures shared by the engine's internal classes.
#pragma once

#include "KTypes.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

// -12 "<name> is out of range", parameter <name>: the refusal of a bad index.
[[noreturn]] void ThrowIndexOutOfRange(const KChar* name);

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
