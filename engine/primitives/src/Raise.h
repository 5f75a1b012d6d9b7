// The exceptions the primitives throw, in one place, so that every primitive
// reports the same failure with the same class, code and text.
#pragma once

#include "KException.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

// -11 "<name> is NULL", parameter <name>.
[[noreturn]] void RaiseNull(const KChar* name);
// -7 "Shape is locked".
[[noreturn]] void RaiseLocked();
// -7 with the code's default message.
[[noreturn]] void RaiseInvalidOperation();
// -4 with the code's default message.
[[noreturn]] void RaiseOutOfMemory();
// -10 with the given message and no parameter name.
[[noreturn]] void RaiseArgument(const KChar* message);
// -13 with the code's default message, or the given one: data that contradicts itself.
[[noreturn]] void RaiseFormat(const KChar* message = nullptr);
// -8 with the code's default message.
[[noreturn]] void RaiseOverflow();
// -1 with the code's default message, or the given one.
[[noreturn]] void RaiseFailed(const KChar* message = nullptr);

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
