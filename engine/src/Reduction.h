// The two steps of model reduction, usable with any KMSF matcher (the engine passes
// its own): the effective threshold, and the removal of alike or unusable instances.
#pragma once

#include <cstdint>

#include "KmsfMatcher.h"
#include "OBModelClass.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

// Above 0.9 the threshold is a whole number (rounded half up, clamped to 32 bits);
// otherwise half the best self-similarity of the model's instances.
void ComputeAutoReduceThreshold(FtrMatcherKMSF& matcher, const OBModel& model, double threshold,
                                double* pThreshold);
// *pStatus: 1, or 5 for a model without instances. The matcher's tryAllCandidates
// is 0 while it runs and gets its value back on every path.
void ReduceModelInstances(FtrMatcherKMSF& matcher, OBModel& model, double threshold, int32_t* pStatus);

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
