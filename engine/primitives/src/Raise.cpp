/*
 * Creates each exception with new and throws the pointer, so handlers must catch a pointer and not
 * a reference. Failures tied to an argument use a subclass that can also report the parameter's
 * name.
 */
#include "Raise.h"

#include <string>

#include "OBErrors.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {
// Carries the parameter name into the last-error record until the core's argument
// classes are available to this library.
class ArgumentFailure : public KException {
 public:
  ArgumentFailure(KResult code, const KChar* message, const KChar* paramName)
      : KException(code, message), paramName_(paramName ? paramName : L"") {}
  // Returns null for an empty name, so failures raised without a parameter, as by RaiseArgument,
  // report none.
  const KChar* GetParamName() const override { return paramName_.empty() ? nullptr : paramName_.c_str(); }

 private:
  // Keeps its own copy, so the pointer GetParamName returns lives as long as the exception.
  std::wstring paramName_;
};
}  // namespace

// The name must not be null, since it is used to build a std::wstring.
void RaiseNull(const KChar* name) {
  std::wstring message = std::wstring(name) + L" is NULL";
  throw new ArgumentFailure(K_E_ARGUMENT_NULL, message.c_str(), name);
}

void RaiseLocked() { throw new KException(K_E_INVALID_OPERATION, L"Shape is locked"); }

void RaiseInvalidOperation() { throw new KException(K_E_INVALID_OPERATION, nullptr); }

void RaiseOutOfMemory() { throw new KException(K_E_OUT_OF_MEMORY, nullptr); }

void RaiseArgument(const KChar* message) { throw new ArgumentFailure(K_E_ARGUMENT, message, nullptr); }

void RaiseFormat() { throw new KException(K_E_FORMAT, nullptr); }

void RaiseOverflow() { throw new KException(K_E_OVERFLOW, nullptr); }

void RaiseFailed(const KChar* message) { throw new KException(K_E_FAILED, message); }

// For the name "index" the message reads "index is out of range".
void ThrowIndexOutOfRange(const KChar* name) {
  std::wstring message = std::wstring(name) + L" is out of range";
  throw new ArgumentFailure(K_E_ARGUMENT_OUT_OF_RANGE, message.c_str(), name);
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
