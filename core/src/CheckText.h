// The messages of the failed argument checks, in one place for the flat frame's
// checks and the argument exceptions that carry the same text.
#pragma once

#include <string>

#include "KTypes.h"

namespace Kestrel {
namespace CheckText {

// "<name> is NULL"
inline std::wstring NullArgument(const KChar* name) { return std::wstring(name ? name : L"") + L" is NULL"; }

// "<name> type is not the one that is expected"
inline std::wstring TypeMismatch(const KChar* name) {
  return std::wstring(name ? name : L"") + L" type is not the one that is expected";
}

}  // namespace CheckText
}  // namespace Kestrel
