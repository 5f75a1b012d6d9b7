/*
 * Gathers the throwing of toolkit exceptions into small functions, so that callers need only one
 * call to fail. The exceptions constructed here are thrown as pointers, so a handler has to catch
 * a pointer type, not a reference.
 */
#include "OBErrors.h"

#include <string>

#include "KException.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

void RaiseNull(const KChar* name) { ThrowArgumentNullException(name); }

void RaiseLocked() { throw new KInvalidOperationException(L"Shape is locked"); }

void RaiseInvalidOperation() { throw new KInvalidOperationException(); }

void RaiseOutOfMemory() { throw new KOutOfMemoryException(); }

void RaiseArgument(const KChar* message) { throw new KArgumentException(message); }

void RaiseArgument(const KChar* message, const KChar* paramName) { throw new KArgumentException(message, paramName); }

// Goes through the two-argument overload so that the error also names the parameter.
void RaiseBufferTooSmall() { RaiseArgument(L"bufferSize is smaller than the blob", L"bufferSize"); }

void RaiseFormat(const KChar* message) { throw new KFormatException(message); }

void RaiseOverflow() { throw new KOverflowException(); }

void RaiseFailed(const KChar* message) { throw new KException(message); }

// Builds the text from the parameter name: pairs becomes "pairs is out of range".
void ThrowIndexOutOfRange(const KChar* name) {
  const std::wstring message = std::wstring(name) + L" is out of range";
  throw new KArgumentOutOfRangeException(name, message.c_str());
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
