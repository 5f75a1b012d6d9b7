/*
 * Feeds hand-made match records to the aggregator and compares the detections it forms with
 * expected ones, in best-only mode (flag 0) and full mode (flag 1). Fill turns rows of Rec into
 * the details of one instance, Aggregate merges them for each model, and Read copies the outcome
 * into plain values that can be compared. Further tests check the pairwise placement limits on
 * single nodes, the reuse of result storage between runs, and the refusal of missing or mismatched
 * inputs.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ModelFixtures.h"
#include "OBHypAgregator.h"
#include "Thrown.h"

using namespace EngineTest;
using Kestrel::Orbiscan::Internal::AggregationNode;
using Kestrel::Orbiscan::Internal::MatchHypAgregator;
using Kestrel::Orbiscan::Internal::MatchingDetailList;
using Kestrel::Orbiscan::Internal::MatchingDetailsKMSF;
using Kestrel::Orbiscan::Internal::MatchRecord;

namespace {

// One match record: its score, whether it has keypoint pairs, and the shift of the
// instance's square outline (no rotation, scale 1).
struct Rec {
  double score;
  bool pairs;
  double shiftX;
};

// Names one match record by its instance in the model and its position among that instance's
// records.
struct Member {
  int32_t instance;
  int32_t index;
  bool operator==(const Member& o) const { return instance == o.instance && index == o.index; }
};

// The expected form of a merged detection. `bestMember` is a position in `members`, not an
// instance index, and is -1 when no member scores above 0.
struct Detection {
  double score;
  int32_t bestMember;
  std::vector<Member> members;
};

// Every record gets the same centre, angle and scale, so only shiftX sets the placements of one
// outline apart.
void Fill(MatchingDetailsKMSF* details, const std::vector<Rec>& records) {
  details->Clear();
  for (const Rec& r : records) {
    MatchRecord* record = details->AddRecord();
    record->SetTransform(0.0, 100.0, 100.0, 1.0, r.shiftX, 0.0);
    record->score = r.score;
    // Cleared first so that `r.pairs` alone decides whether the record has pairs.
    record->pairs.Clear();
    if (r.pairs) {
      Kestrel::Orbiscan::Internal::KeypointPair* pair = nullptr;
      record->pairs.Add(&pair);
      *pair = {0, 0};
    }
  }
}

// Copies everything out by value, so the expectations don't depend on storage that the aggregator
// reuses in its next run.
std::vector<Detection> Read(const MatchHypAgregator::ModelResults& result) {
  std::vector<Detection> out;
  for (int32_t i = 0; i < result.GetCount(); ++i) {
    const MatchHypAgregator::AgregatorDetailsInstance& d = *result.Get(i);
    Detection detection = {d.score, d.bestMember, {}};
    for (int32_t k = 0; k < d.members.GetCount(); ++k)
      detection.members.push_back({d.members.Get(k)->instanceIndex, d.members.Get(k)->index});
    out.push_back(detection);
  }
  return out;
}

TEST(Aggregation, RecordsMergeIntoDetections) {
  // Best-only yields at most one detection with a single member, and a score must exceed both 0
  // and the best so far, so the first of two 500s wins. In either mode the first record decides
  // for its whole instance: without pairs there, even a later 900 is ignored. Full mode groups all
  // records of the qualifying instances, and a group keeps its highest score, not a sum: 200 and
  // 700 give 700.
  const struct {
    const char* what;
    int32_t full;
    // In the chain row the shifts are 0, 15 and 30. Neighbours lie 15 apart and agree, the ends
    // lie 30 apart and don't, yet the middle record joins all three. The placement test below puts
    // the limit at 20 for a size of 100.
    std::vector<std::vector<Rec>> instances;
    std::vector<Detection> expected;
  } cases[] = {
      {"best-only: the first of two equal scores wins", 0,
       {{{500, true, 0}}, {{500, true, 0}}},
       {{500, 0, {{0, 0}}}}},
      {"best-only: nothing above 0", 0, {{{0, true, 0}, {0, true, 5}}, {{0, true, 0}}}, {}},
      {"best-only: an instance whose first record has no pairs is skipped", 0,
       {{{0, false, 0}, {900, true, 0}}, {{300, true, 0}, {450, true, 3}}},
       {{450, 0, {{1, 1}}}}},
      {"full: two agreeing placements are one detection", 1,
       {{{200, true, 0}}, {{700, true, 10}}},
       {{700, 1, {{0, 0}, {1, 0}}}}},
      {"full: a chain A-B-C is one component though A and C disagree", 1,
       {{{300, true, 0}, {100, true, 15}}, {{200, true, 30}}},
       {{300, 0, {{0, 0}, {0, 1}, {1, 0}}}}},
      {"full: placements far apart stay apart", 1,
       {{{300, true, 0}, {400, true, 50}}},
       {{300, 0, {{0, 0}}}, {400, 0, {{0, 1}}}}},
      {"full: every score 0 leaves no best member", 1, {{{0, true, 0}}, {{-5, true, 4}}}, {{0, -1, {{0, 0}, {1, 0}}}}},
      {"full: no qualifying instance", 1, {{{800, false, 0}}, {}}, {}},
  };
  for (const auto& c : cases) {
    ModelPtr model = NewModel();
    const int32_t n = static_cast<int32_t>(c.instances.size());
    // Only the outline is supplied, since these cases need no keypoint or texture template. The
    // model must have as many instances as the list has detail entries.
    for (int32_t j = 0; j < n; ++j) model->AddInstance(nullptr, nullptr, 0, NewSquare(100, 100, 100), nullptr);
    MatchingDetailList list(n);
    for (int32_t j = 0; j < n; ++j) Fill(list.instanceDetails[j], c.instances[static_cast<size_t>(j)]);
    MatchHypAgregator aggregator;
    aggregator.Aggregate({&list}, {model.get()}, c.full);
    ASSERT_EQ(1, aggregator.results.GetCount()) << c.what;
    const std::vector<Detection> found = Read(*aggregator.results.Get(0));
    // Stops before the loop, which indexes both lists by the same position.
    ASSERT_EQ(c.expected.size(), found.size()) << c.what;
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(c.expected[i].score, found[i].score) << c.what;
      EXPECT_EQ(c.expected[i].bestMember, found[i].bestMember) << c.what;
      EXPECT_TRUE(c.expected[i].members == found[i].members) << c.what;
    }
  }
}

TEST(Aggregation, ResultsFollowTheModelsAndReuseTheirStorage) {
  ModelPtr a = NewModel(), b = NewModel();
  a->AddInstance(nullptr, nullptr, 0, NewSquare(50, 50, 40), nullptr);
  b->AddInstance(nullptr, nullptr, 0, NewSquare(50, 50, 40), nullptr);
  MatchingDetailList la(1), lb(1);
  Fill(la.instanceDetails[0], {{10, true, 0}});
  // No pairs and a score of 0, so the second model gets an empty result rather than none. That
  // keeps result positions equal to model positions.
  Fill(lb.instanceDetails[0], {{0, false, 0}});
  MatchHypAgregator aggregator;
  aggregator.Aggregate({&la, &lb}, {a.get(), b.get()}, 0);
  ASSERT_EQ(2, aggregator.results.GetCount());
  EXPECT_EQ(1, aggregator.results.Get(0)->GetCount());
  EXPECT_EQ(0, aggregator.results.Get(1)->GetCount());
  const MatchHypAgregator::ModelResults* first = aggregator.results.Get(0);
  // A shorter run must drop the second result and empty the first, which still holds the detection
  // scored 10 from the run before.
  aggregator.Aggregate({&lb}, {b.get()}, 1);
  ASSERT_EQ(1, aggregator.results.GetCount());
  EXPECT_EQ(first, aggregator.results.Get(0)) << "the vector is kept for reuse";
  EXPECT_EQ(0, aggregator.results.Get(0)->GetCount());
}

// Builds a node that differs from others only in its placement; y and the values after the
// placement are fixed.
AggregationNode Node(double x, double width, double height, double angle) {
  return AggregationNode{{x, 0.0, width, height, angle}, 1.0, 0, 0};
}

TEST(Aggregation, PlacementsAgreeOnlyWithinTheLimits) {
  // All limits are strict. Areas may differ by less than 0.4 of the larger, so 0.6 fails and 0.61
  // passes; centres must be closer than 0.2 of the mean size, so 20 of 100 fails and 19 passes.
  // Angles are compared modulo a half turn: 0 and 3.0 differ by pi - 3.0 = 0.1416, while 0.2 and
  // 1.6 stay 1.4 apart.
  const struct {
    const char* what;
    AggregationNode a, b;
    bool compatible;
  } cases[] = {
      {"same size, 10 apart, angles 0.1 apart", Node(0, 100, 100, 0.0), Node(10, 100, 100, 0.1), true},
      {"area ratio 0.6 (difference 0.4)", Node(0, 100, 100, 0), Node(0, 60, 100, 0), false},
      {"area ratio 0.61", Node(0, 100, 100, 0), Node(0, 61, 100, 0), true},
      {"area ratio 0.61, the larger second", Node(0, 61, 100, 0), Node(0, 100, 100, 0), true},
      {"distance exactly 0.2 of the mean size", Node(0, 100, 100, 0), Node(20, 100, 100, 0), false},
      {"distance 0.19 of the mean size", Node(0, 100, 100, 0), Node(19, 100, 100, 0), true},
      {"angles 0 and 3.0 fold to 0.1416", Node(0, 100, 100, 0.0), Node(0, 100, 100, 3.0), true},
      {"angles 0.2 and 1.6 (0.223 of a half turn)", Node(0, 100, 100, 0.2), Node(0, 100, 100, 1.6), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.compatible, MatchHypAgregator::ArePlacementsCompatible(c.a, c.b)) << c.what;
    // Agreement has to be mutual, or the grouping would depend on the order of the records.
    EXPECT_EQ(c.compatible, MatchHypAgregator::ArePlacementsCompatible(c.b, c.a)) << c.what << " (swapped)";
  }
}

TEST(Aggregation, MissingInputsAreRefused) {
  ModelPtr model = NewModel();
  model->AddInstance(nullptr, nullptr, 0, NewSquare(10, 10, 10), nullptr);
  MatchingDetailList list(1);
  MatchHypAgregator aggregator;
  MatchHypAgregator::ModelResults* result = nullptr;
  // A real result to write to, so the null argument under test is the only thing wrong with each
  // call.
  aggregator.results.Add(&result);
  for (int32_t full : {0, 1}) {
    auto run = [&](MatchingDetailsKMSF* const* md, const OBModel* m) {
      return Catch([&] { full ? aggregator.AggregateAll(md, 1, m, result) : aggregator.AggregateBest(md, 1, m, result); });
    };
    Thrown t = run(nullptr, model.get());
    EXPECT_EQ(K_E_ARGUMENT_NULL, t.code);
    EXPECT_EQ(L"md is NULL", t.message);
    t = run(list.instanceDetails, nullptr);
    EXPECT_EQ(K_E_ARGUMENT_NULL, t.code);
    EXPECT_EQ(L"model is NULL", t.message);
  }
  // One detail list against no models: the two lists must be equally long.
  const Thrown t = Catch([&] { aggregator.Aggregate({&list}, {}, 1); });
  EXPECT_EQ(K_E_ARGUMENT, t.code);
  EXPECT_EQ(L"Invalid length of the input parameters", t.message);

  MatchingDetailList none(0);
  EXPECT_EQ(nullptr, none.instanceDetails);
  // Preset to -1 to show that a list without instances still writes a similarity of 0.
  int32_t similarity = -1;
  none.GetSimilarity(&similarity);
  EXPECT_EQ(0, similarity);
  EXPECT_EQ(L"pSimilarity is NULL", Catch([&] { list.GetSimilarity(nullptr); }).message);
}

}  // namespace
