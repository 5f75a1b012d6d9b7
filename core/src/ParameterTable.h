// Internal entry of the typed-parameter tables used by the object release.
#pragma once

#include "KParameter.h"

namespace Kestrel {
namespace ParameterTable {

// Releases the object's own string fields (neither static nor read-only nor served by
// a setter, array elements included) and sets them to NULL.
void ReleaseStrings(HKObject hObject);

}  // namespace ParameterTable
}  // namespace Kestrel
