// The matching details of one added model: one KMSF details object per instance, in
// the model's instance order, overwritten by every recognition.
#pragma once

#include <cstdint>

#include "KmsfMatchingDetails.h"
#include "OBFeatureInterfaces.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

class MatchingDetailList final : public IRecognitionDetails {
 public:
  // count 0 or below gives no details objects.
  explicit MatchingDetailList(int32_t count);
  // Not virtual: a list is always destroyed as itself (see IRecognitionDetails), and
  // final, so that nothing can be destroyed through it as a base.
  ~MatchingDetailList();
  MatchingDetailList(const MatchingDetailList&) = delete;
  MatchingDetailList& operator=(const MatchingDetailList&) = delete;

  void GetSimilarity(int32_t* pSimilarity) const override;

  MatchingDetailsKMSF** instanceDetails = nullptr;
  int32_t similarity = 0;  // nothing in the system changes it
  int32_t instanceCount = 0;
};

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
