/*
 * Merges the match records of each model's instances into detections: either the single
 * best-scoring record, or groups of records whose placements agree. Aggregate chooses between the
 * two by its full argument and stores one result per model, in list order. Grouping places each
 * instance's box once per record, links compatible boxes as neighbours and turns each connected
 * group into one detection. Nodes, neighbour lists, labels and queue are shared work members, so
 * PrepareWorkspace must run before BuildNodes, and all links must exist before LabelComponents.
 */
#include "OBHypAgregator.h"

#include <cmath>

#include "KException.h"
#include "OBErrors.h"
#include "OBGeometry.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Each model's result vector owns its aggregated instances through an allocator of its own.
class ModelResultsAllocator : public IAllocator<MatchHypAgregator::ModelResults> {
 public:
  MatchHypAgregator::ModelResults* Create() override {
    return new MatchHypAgregator::ModelResults(new DefaultAllocator<MatchHypAgregator::AgregatorDetailsInstance>());
  }
  void Destroy(MatchHypAgregator::ModelResults* p) override { delete p; }
};

// An instance takes part when it matched: its first record has keypoint pairs (the
// record of an instance that matched nothing has none).
bool Qualifies(const MatchingDetailsKMSF* details) {
  // Only the first record is tested; once it has a pair, all records of the instance take part.
  return details != nullptr && details->GetCount() >= 1 && details->GetRecord(0)->pairs.GetCount() >= 1;
}

void CheckArguments(MatchingDetailsKMSF* const* md, const OBModel* model) {
  if (!md) RaiseNull(L"md");
  if (!model) RaiseNull(L"model");
}

}  // namespace

MatchHypAgregator::MatchHypAgregator()
    : results(new ModelResultsAllocator()), neighbours(new DefaultAllocator<SimpleVector<int32_t>>()) {}

MatchHypAgregator::~MatchHypAgregator() { delete[] queue; }

void MatchHypAgregator::Aggregate(const std::vector<MatchingDetailList*>& matchingDetailLists,
                                  const std::vector<OBModel*>& models, int32_t full) {
  if (matchingDetailLists.size() != models.size())
    throw new KArgumentException(L"Invalid length of the input parameters");
  results.Clear();
  for (size_t i = 0; i < matchingDetailLists.size(); ++i) {
    ModelResults* result = nullptr;
    results.Add(&result);
    const MatchingDetailList* list = matchingDetailLists[i];
    if (!list) RaiseNull(L"md");
    // Only the value 1 selects grouping; with any other value a model gets at most one detection.
    if (full == 1)
      AggregateAll(list->instanceDetails, list->instanceCount, models[i], result);
    else
      AggregateBest(list->instanceDetails, list->instanceCount, models[i], result);
  }
}

void MatchHypAgregator::AggregateBest(MatchingDetailsKMSF* const* md, int32_t n, const OBModel* model,
                                      ModelResults* result) {
  result->Clear();
  CheckArguments(md, model);
  if (n < 1) return;
  // A score must be above 0 to win; if none is, winner keeps its -1 and the result stays empty.
  double best = 0.0;
  AgregatorMember winner = {-1, -1};
  for (int32_t j = 0; j < n; ++j) {
    if (!Qualifies(md[j])) continue;
    for (int32_t k = 0; k < md[j]->GetCount(); ++k) {
      // Strictly greater: of equal scores the first one found wins.
      if (md[j]->GetRecord(k)->score > best) {
        best = md[j]->GetRecord(k)->score;
        winner = {j, k};
      }
    }
  }
  if (winner.instanceIndex < 0) return;
  AgregatorDetailsInstance* detection = nullptr;
  result->Add(&detection);
  detection->members.Clear();
  detection->bestMember = 0;
  detection->score = best;
  AgregatorMember* member = nullptr;
  detection->members.Add(&member);
  *member = winner;
}

void MatchHypAgregator::AggregateAll(MatchingDetailsKMSF* const* md, int32_t n, const OBModel* model,
                                     ModelResults* result) {
  result->Clear();
  CheckArguments(md, model);
  int32_t nodeCount = 0;
  // Must count exactly what BuildNodes fills, one node per record of each qualifying instance: two
  // instances with 2 and 3 records give 5 nodes.
  for (int32_t j = 0; j < n; ++j)
    if (Qualifies(md[j])) nodeCount += md[j]->GetCount();
  if (nodeCount == 0) return;
  PrepareWorkspace(nodeCount);
  BuildNodes(md, n, model);

  // Each pair is tested once (5 nodes give 10 tests) but entered in both lists, since the
  // labelling may reach it from either end.
  for (int32_t a = 0; a < nodeCount; ++a)
    for (int32_t b = a + 1; b < nodeCount; ++b) {
      if (!ArePlacementsCompatible(*nodes.Get(a), *nodes.Get(b))) continue;
      int32_t* slot = nullptr;
      neighbours.Get(a)->Add(&slot);
      *slot = b;
      neighbours.Get(b)->Add(&slot);
      *slot = a;
    }
  if (neighbours.GetCount() == 0 || neighbours.GetCount() != componentOfNode.GetCount() ||
      neighbours.GetCount() > queueCapacity)
    throw new KArgumentException(L"Invalid length of the input parameters");

  const int32_t componentCount = LabelComponents();
  for (int32_t c = 0; c < componentCount; ++c) {
    AgregatorDetailsInstance* detection = nullptr;
    result->Add(&detection);
    // A group in which no score exceeds 0 keeps -1 and 0 here, though its members are still
    // listed.
    detection->bestMember = -1;
    detection->score = 0.0;
    detection->members.Clear();
  }
  for (int32_t i = 0; i < nodeCount; ++i) {
    const AggregationNode& node = *nodes.Get(i);
    AgregatorDetailsInstance* detection = result->Get(*componentOfNode.Get(i));
    if (node.score > detection->score) {
      detection->score = node.score;
      // The count before the Add is the position this member is about to get. Scores 5, 9, 9 leave
      // bestMember at 1, as an equal score does not replace it.
      detection->bestMember = detection->members.GetCount();
    }
    AgregatorMember* member = nullptr;
    detection->members.Add(&member);
    *member = {node.instanceIndex, node.index};
  }
}

void MatchHypAgregator::PrepareWorkspace(int32_t nodeCount) {
  nodes.SetCount(nodeCount);
  componentOfNode.SetCount(nodeCount);
  neighbours.Clear();
  for (int32_t i = 0; i < nodeCount; ++i) {
    SimpleVector<int32_t>* list = nullptr;
    neighbours.Add(&list);
    list->Clear();
  }
  // The ring is allocated anew only when the node count changes. Pointer and capacity are reset
  // first, so that a failed allocation leaves no freed array behind to be deleted again.
  if (queueCapacity != nodeCount) {
    delete[] queue;
    queue = nullptr;
    queueCapacity = 0;
    queue = new int32_t[static_cast<size_t>(nodeCount)];
    queueCapacity = nodeCount;
  }
  queueHead = queueTail = queueSize = 0;
}

void MatchHypAgregator::BuildNodes(MatchingDetailsKMSF* const* md, int32_t n, const OBModel* model) {
  int32_t next = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (!Qualifies(md[j])) continue;
    // The details follow the model's instances one to one.
    if (j >= model->GetInstanceCount()) throw new KArgumentException(L"Invalid length of the input parameters");
    const OBBox outline = model->GetInstance(j)->shape->GetMinAreaRect();
    for (int32_t k = 0; k < md[j]->GetCount(); ++k) {
      const MatchRecord& r = *md[j]->GetRecord(k);
      AggregationNode& node = *nodes.Get(next++);
      AffineTransformBox(r.angle, r.centerX, r.centerY, r.scale, r.shiftX, r.shiftY, &outline, &node.box);
      node.score = r.score;
      node.instanceIndex = j;
      node.index = k;
    }
  }
}

void MatchHypAgregator::Enqueue(int32_t node) {
  queue[queueTail] = node;
  queueTail = (queueTail + 1) % queueCapacity;
  ++queueSize;
}

int32_t MatchHypAgregator::Dequeue() {
  const int32_t node = queue[queueHead];
  queueHead = (queueHead + 1) % queueCapacity;
  --queueSize;
  return node;
}

// Breadth-first labelling of the connected groups; every node is queued once, so the
// ring of node-count entries never overflows.
int32_t MatchHypAgregator::LabelComponents() {
  const int32_t count = componentOfNode.GetCount();
  for (int32_t i = 0; i < count; ++i) *componentOfNode.Get(i) = -1;
  int32_t component = 0;
  // With four nodes and the links 0-2 and 2-3, nodes 0, 2 and 3 get component 0 and node 1 gets
  // component 1.
  for (int32_t i = 0; i < count; ++i) {
    if (*componentOfNode.Get(i) != -1) continue;
    *componentOfNode.Get(i) = component;
    Enqueue(i);
    while (queueSize > 0) {
      const SimpleVector<int32_t>& adjacent = *neighbours.Get(Dequeue());
      for (int32_t k = 0; k < adjacent.GetCount(); ++k) {
        const int32_t other = *adjacent.Get(k);
        // Nodes are labelled when queued, not when taken out, so one reachable through two
        // neighbours is not queued twice.
        if (*componentOfNode.Get(other) != -1) continue;
        *componentOfNode.Get(other) = component;
        Enqueue(other);
      }
    }
    ++component;
  }
  return component;
}

// Compares two placed boxes by area, centre distance and angle; all three tests must hold. The
// smaller area must exceed 60% of the larger: 100 against 70 gives 0.3 and passes, 100 against 50
// gives 0.5 and fails. The distance is taken relative to the root of the mean area, so the limit
// grows with the boxes. An angle gap above a quarter turn is folded, 170 degrees counting as 10,
// and the limit comes to 72 degrees.
bool MatchHypAgregator::ArePlacementsCompatible(const AggregationNode& a, const AggregationNode& b) {
  const double areaA = a.box.Width * a.box.Height, areaB = b.box.Width * b.box.Height;
  const double meanSize = std::sqrt((areaA + areaB) * 0.5);
  const double areaDifference = areaB <= areaA ? 1.0 - areaB / areaA : 1.0 - areaA / areaB;
  const double dx = b.box.CenterX - a.box.CenterX, dy = b.box.CenterY - a.box.CenterY;
  const double distance = std::sqrt(dx * dx + dy * dy);
  double d = std::fabs(b.box.Angle - a.box.Angle);
  if (d > kPi / 2) d = kPi - d;
  return areaDifference < 0.4 && distance / meanSize < 0.2 && 0.5 * (d / kPi) < 0.2;
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
