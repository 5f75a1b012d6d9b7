#include "OBMatchingDetailList.h"

#include <memory>

#include "OBErrors.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

MatchingDetailList::MatchingDetailList(int32_t count) : instanceCount(count) {
  if (count <= 0) return;
  // Built in a holder first, so that a failure half-way releases what was made.
  std::unique_ptr<MatchingDetailsKMSF*[]> details(new MatchingDetailsKMSF*[static_cast<size_t>(count)]());
  try {
    for (int32_t i = 0; i < count; ++i) details[static_cast<size_t>(i)] = new MatchingDetailsKMSF();
  } catch (...) {
    for (int32_t i = 0; i < count; ++i) delete details[static_cast<size_t>(i)];
    throw;
  }
  instanceDetails = details.release();
}

MatchingDetailList::~MatchingDetailList() {
  for (int32_t i = 0; instanceDetails && i < instanceCount; ++i) delete instanceDetails[i];
  delete[] instanceDetails;
}

void MatchingDetailList::GetSimilarity(int32_t* pSimilarity) const {
  if (!pSimilarity) RaiseNull(L"pSimilarity");
  *pSimilarity = similarity;
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
