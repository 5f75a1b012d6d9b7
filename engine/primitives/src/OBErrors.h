// Failures shared by the engine's internal classes, in one place, so that every
// class reports the same failure with the same exception class, code and text.
#pragma once

#include "KTypes.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

// -12 "<name> is out of range", parameter <name>: the refusal of a bad index.
[[noreturn]] void ThrowIndexOutOfRange(const KChar* name);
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
// -10 with the given message and the faulty argument's name, as the flat function that
// reaches this check calls it.
[[noreturn]] void RaiseArgument(const KChar* message, const KChar* paramName);
// -10 "bufferSize is smaller than the blob", parameter bufferSize: a blob that does not
// fit the caller's buffer, or a buffer that holds less than its blob.
[[noreturn]] void RaiseBufferTooSmall();
// -13 with the code's default message, or the given one: data that contradicts itself.
[[noreturn]] void RaiseFormat(const KChar* message = nullptr);
// -8 with the code's default message.
[[noreturn]] void RaiseOverflow();
// -1 with the code's default message, or the given one.
[[noreturn]] void RaiseFailed(const KChar* message = nullptr);

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
