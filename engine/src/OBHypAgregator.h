// Merges the match records of a model's instances into aggregated detections:
// either the single best record (best-only mode) or every group of placements whose
// rectangles agree in size, position and orientation (full mode).
#pragma once

#include <cstdint>
#include <vector>

#include "OBContainers.h"
#include "OBMatchingDetailList.h"
#include "OBModelClass.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

// One placement of the model in the picture: a record of one instance's details.
struct AggregationNode {
  OBBox box;  // the instance outline's minimum-area rectangle, mapped by the record
  double score;
  int32_t instanceIndex;
  int32_t index;
};

struct AgregatorMember {
  int32_t instanceIndex;
  int32_t index;
};

class MatchHypAgregator {
 public:
  // One aggregated detection. bestMember stays -1 when no member scores above 0:
  // readers compare score with their threshold before they use it.
  struct AgregatorDetailsInstance {
    int32_t bestMember = -1;
    double score = 0.0;
    SimpleVector<AgregatorMember> members;
  };
  using ModelResults = GrowablePtrVector<AgregatorDetailsInstance>;

  MatchHypAgregator();
  ~MatchHypAgregator();
  MatchHypAgregator(const MatchHypAgregator&) = delete;
  MatchHypAgregator& operator=(const MatchHypAgregator&) = delete;

  // full 1: AggregateAll for every model, otherwise AggregateBest. results then holds
  // one vector per model, in the given order.
  void Aggregate(const std::vector<MatchingDetailList*>& matchingDetailLists, const std::vector<OBModel*>& models,
                 int32_t full);
  void AggregateBest(MatchingDetailsKMSF* const* md, int32_t n, const OBModel* model, ModelResults* result);
  void AggregateAll(MatchingDetailsKMSF* const* md, int32_t n, const OBModel* model, ModelResults* result);
  static bool ArePlacementsCompatible(const AggregationNode& a, const AggregationNode& b);

  GrowablePtrVector<ModelResults> results;

 private:
  void BuildNodes(MatchingDetailsKMSF* const* md, int32_t n, const OBModel* model);
  void PrepareWorkspace(int32_t nodeCount);
  int32_t LabelComponents();
  void Enqueue(int32_t node);
  int32_t Dequeue();

  SimpleVector<AggregationNode> nodes;
  GrowablePtrVector<SimpleVector<int32_t>> neighbours;
  SimpleVector<int32_t> componentOfNode;
  int32_t* queue = nullptr;
  int32_t queueCapacity = 0;
  int32_t queueHead = 0;
  int32_t queueTail = 0;
  int32_t queueSize = 0;
};

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
