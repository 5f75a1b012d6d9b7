// The engine type's parameter table: the eight descriptors, their hooks and the
// support record the "OBEngine" type record points to.
#pragma once

#include "KParameter.h"
#include "OBEngineClass.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

extern const KParameterSupport kOBEngineParameterSupport;

struct OBEngineParameterTable {
  // Fills in the descriptors' field offsets, measured once on the first engine.
  static void BindFieldOffsets(const OBEngine* engine);
  static void SetDefaults(OBEngineParameterFields& fields);
};

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
