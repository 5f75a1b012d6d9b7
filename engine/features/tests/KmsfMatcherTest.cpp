// The KMSF matcher: its interface, the exact descriptor distance in both forms, and
// the edge cases of matching, voting and scoring as one table.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "KmsfMatchFixtures.h"
#include "KmsfMatcher.h"
#include "Thrown.h"

using namespace Kestrel::Orbiscan::Internal;
using KmsfTest::Descriptor;
using KmsfTest::FillTemplate;
using KmsfTest::Keypoint;

namespace {

// Feeds hand-made keypoints through FtrMatcherKMSF and checks the records it returns, the state it
// keeps between steps, and the free functions for histograms, votes and descriptor distances.
// Whole matches go through Run, which fills both templates, sets the test side, matches, and hands
// back the matcher's own details object. The edge cases form one table of names and functions,
// which a parameterized test runs entry by entry. The tests after it cover the interface, the two
// forms of the distance and the choice between correspondence sets. Random data comes from fixed
// seeds, so expected values can be exact.
constexpr double kPi = 3.14159265358979323846;

// n keypoints on a grid of whole pixels with positive directions (so that no
// direction wraps in the rotation stage), each with its own descriptor.
std::vector<Keypoint> GridKeypoints(int n, uint32_t seed = 7) {
  // The fixed seed makes separate calls agree: GridKeypoints(9) equals the first nine of
  // GridKeypoints(12). Tests rely on this when they build the test and the model side by two calls
  // and expect identical keypoints.
  std::mt19937 rng(seed);
  std::vector<Keypoint> k;
  // For i = 8 this gives x = 20 + 13 = 33, y = 30 + 11 = 41, direction 0.25 + 0.3 = 0.55 and scale
  // 2 + 1 = 3. Directions stay between 0.25 and 0.65.
  for (int i = 0; i < n; ++i)
    k.push_back(Keypoint{static_cast<float>(20 + 13 * (i % 7)), static_cast<float>(30 + 11 * (i / 7)),
                         0.25f + 0.1f * (i % 5), 2.0f + 0.5f * (i % 3), KmsfTest::RandomDescriptor(rng)});
  return k;
}

// Test keypoints whose descriptors correspond to nothing in any model.
void AddUnmatched(std::vector<Keypoint>& k, int n) {
  // A seed other than the grid's default 7 starts a different random sequence, so these
  // descriptors do not repeat those of the model.
  std::mt19937 rng(99);
  for (int i = 0; i < n; ++i) k.push_back(Keypoint{5.0f * i, 7.0f * i, 1.0f, 2.0f, KmsfTest::RandomDescriptor(rng)});
}

// The returned reference points into m, so m must outlive it, and a later Run on the same matcher
// changes what it shows. The two templates die when this function returns.
const MatchingDetailsKMSF& Run(FtrMatcherKMSF& m, const std::vector<Keypoint>& test,
                               const std::vector<Keypoint>& model) {
  FtrTemplateKMSF t, mo;
  FillTemplate(t, test);
  FillTemplate(mo, model);
  // The test side has to be set before Match; without it the matcher yields just the empty record.
  m.SetTestTemplate(&t);
  IMatchingDetails* out = nullptr;
  m.Match(&mo, &out);
  // A fatal ASSERT cannot stand here, because gtest allows it only in functions returning void.
  EXPECT_EQ(out, &m.details);
  return m.details;
}

// Here "empty" means one record with no pairs and all values zero, not a count of 0. The count is
// asserted first because records[0] is dereferenced next; a failed ASSERT leaves this helper but
// not the calling test.
void ExpectOnlyTheEmptyRecord(const MatchingDetailsKMSF& d) {
  ASSERT_EQ(d.count, 1);
  const MatchRecord& r = *d.records[0];
  EXPECT_EQ(r.pairs.GetCount(), 0);
  for (double v : {r.centerX, r.centerY, r.angle, r.scale, r.shiftX, r.shiftY, r.score}) EXPECT_EQ(v, 0.0);
}

// Runs the two angle steps in their order, smoothing first and then the search, on a histogram
// that is zero except for the given bins. It returns the first candidate in radians and stores the
// number found in count.
double SmoothedAngleCandidate(const std::vector<std::pair<int, double>>& bins, int* count) {
  double h[kAngleBins] = {}, scratch[kAngleBins];
  for (const auto& b : bins) h[b.first] = b.second;
  SmoothAngleHistogram(h, scratch);
  SimpleVector<double> out;
  FindAngleCandidates(h, out);
  *count = out.GetCount();
  // With no candidate the result is 1e9, which is no possible angle, so the caller's comparison
  // fails instead of reading an element that is not there.
  return out.GetCount() > 0 ? *out.Get(0) : 1e9;
}

// A histogram with a flat top over the given bins: 0 elsewhere, 5 on the top.
std::vector<HistogramPeak> Extrema(std::initializer_list<int> top) {
  double h[kAngleBins] = {};
  for (int b : top) h[b] = 5.0;
  PeakList peaks;
  FindCircularExtrema(h, kAngleBins, peaks);
  std::vector<HistogramPeak> out;
  for (int i = 0; i < peaks.Count(); ++i) out.push_back(peaks[i]);
  return out;
}

// The comparison yields 0 or 1, so the sum is the number of entries of that kind.
int CountKind(const std::vector<HistogramPeak>& peaks, int kind) {
  int n = 0;
  for (const HistogramPeak& p : peaks) n += p.kind == kind;
  return n;
}

// Sets bytes of b so that its squared distance from a (all 0 there) is exactly d.
Descriptor AtDistance(Descriptor a, const std::vector<int>& differences) {
  // The descriptor is passed by value, so the caller's model keeps its bytes and just the returned
  // copy differs.
  for (size_t i = 0; i < differences.size(); ++i) a[i] = static_cast<uint8_t>(differences[i]);
  return a;
}

struct EdgeCase {
  // The name becomes part of the gtest name, so it must be unique in the table and use characters
  // gtest accepts there.
  const char* name;
  // The lambdas in the table capture nothing, so an entry builds what it needs itself. A failed
  // ASSERT inside one ends that entry alone.
  std::function<void()> check;
};

const EdgeCase kEdgeCases[] = {
    {"NineKeypointsOnEitherSideGiveTheEmptyRecord",
     [] {
       FtrMatcherKMSF m;
       // Nine is one below the matcher's minKeypoints of 10. The two calls show that the limit
       // holds for the model and for the test side separately.
       ExpectOnlyTheEmptyRecord(Run(m, GridKeypoints(12), GridKeypoints(9)));
       ExpectOnlyTheEmptyRecord(Run(m, GridKeypoints(9), GridKeypoints(12)));
       EXPECT_EQ(Run(m, GridKeypoints(10), GridKeypoints(10)).records[0]->pairs.GetCount(), 10) << "ten suffice";
     }},
    {"NullDetailsPointerThrowsAndLeavesTheEmptyRecord",
     [] {
       FtrMatcherKMSF m;
       // A successful match comes first so that there is a filled record to lose; on a fresh
       // matcher the final check would not show that the failing call had reset anything.
       Run(m, GridKeypoints(12), GridKeypoints(12));
       ASSERT_GT(m.details.records[0]->pairs.GetCount(), 0);
       FtrTemplateKMSF model;
       FillTemplate(model, GridKeypoints(12));
       const Thrown t = Catch([&] { m.Match(&model, nullptr); });
       EXPECT_EQ(t.code, -11);
       EXPECT_EQ(t.message, L"ppDetails is NULL");
       // The old result is already gone when the exception reaches the caller, so a failed call
       // cannot leave the previous match to be read as its own.
       ExpectOnlyTheEmptyRecord(m.details);
     }},
    {"NoTestTemplateOrNoModelGivesTheEmptyRecord",
     [] {
       FtrMatcherKMSF m;
       FtrTemplateKMSF model;
       FillTemplate(model, GridKeypoints(12));
       IMatchingDetails* out = nullptr;
       m.Match(&model, &out);
       ExpectOnlyTheEmptyRecord(m.details);
       // Fills the details again so that the null model in the next call has a result to replace.
       Run(m, GridKeypoints(12), GridKeypoints(12));
       m.Match(nullptr, &out);
       ExpectOnlyTheEmptyRecord(m.details);
       m.SetTestTemplate(nullptr);
       m.Match(&model, &out);
       ExpectOnlyTheEmptyRecord(m.details);
       Run(m, GridKeypoints(12), GridKeypoints(12));
       // A template without content is treated differently from a null model: null gives the empty
       // record quietly, while this one throws -11 and still leaves the empty record.
       FtrTemplateKMSF empty;
       const Thrown t = Catch([&] { m.Match(&empty, &out); });
       EXPECT_EQ(t.code, -11) << "the copy refuses a template without content";
       ExpectOnlyTheEmptyRecord(m.details);
     }},
    {"DistanceLimitAndWeights",
     [] {
       // 254^2 + 22^2 = 65000; 254^2 + 21^2 + 6^2 + 2^2 + 1 + 1 = 64999.
       std::vector<Keypoint> model = GridKeypoints(12);
       for (Keypoint& k : model) k.descriptor.fill(0), k.descriptor[127] = 0;
       std::mt19937 rng(3);
       // Only bytes 40 to 127 are random. They keep the model keypoints apart from one another,
       // while the leading bytes stay 0 as AtDistance needs.
       for (size_t i = 0; i < model.size(); ++i)
         for (int j = 40; j < 128; ++j) model[i].descriptor[j] = static_cast<uint8_t>(rng() & 255);
       std::vector<Keypoint> test = model;
       test[0].descriptor = AtDistance(model[0].descriptor, {254, 22});
       test[1].descriptor = AtDistance(model[1].descriptor, {254, 21, 6, 2, 1, 1});
       FtrMatcherKMSF m;
       Run(m, test, model);
       // The search stores the nearest distance even when it is too large to use. The limit is
       // applied afterwards and is strict: 64999 passes, 65000 does not.
       EXPECT_EQ(*m.bestDistance.Get(0), 65000);
       EXPECT_EQ(*m.bestDistance.Get(1), 64999);
       ASSERT_GT(m.baseSet.items.GetCount(), 1);
       EXPECT_EQ(m.baseSet.items.Get(0)->testIndex, 1) << "65000 gives no correspondence";
       // 507 is 64999 / 128 without its fraction (507.8), so even the farthest accepted distance
       // still weighs about 0.992.
       EXPECT_EQ(m.baseSet.items.Get(0)->weight, 1.0 - 507.0 / 65536.0);
       EXPECT_EQ(m.baseSet.items.Get(1)->weight, 1.0) << "distance 0";
       // The last table entry is 1/65536, so no weight reaches 0 at this end of the table.
       EXPECT_EQ(m.weightTable[65535], 1.0 - 65535.0 / 65536.0);
     }},
    {"TiesGoToTheLowerModelIndex",
     [] {
       std::vector<Keypoint> model = GridKeypoints(12);
       // Keypoints 4 and 9 now share a descriptor, and the test side is the model itself, so both
       // are at distance 0 from either index and index 4 must win.
       model[9].descriptor = model[4].descriptor;
       // Here the lower index receives the copy, which shows that the position in the model
       // decides and not which keypoint had the descriptor first. Index 5 below is the control
       // without a tie.
       model[2].descriptor = model[11].descriptor;
       FtrMatcherKMSF m;
       Run(m, model, model);
       EXPECT_EQ(*m.bestModelIndex.Get(9), 4);
       EXPECT_EQ(*m.bestModelIndex.Get(4), 4);
       EXPECT_EQ(*m.bestModelIndex.Get(11), 2);
       EXPECT_EQ(*m.bestModelIndex.Get(5), 5);
     }},
    {"FlatTopMaximumLiesInTheMiddleOfTheRun",
     [] {
       // The run from 10 to 13 has its midpoint at 11.5, and the expected position is the lower
       // bin, 11.
       const std::vector<HistogramPeak> peaks = Extrema({10, 11, 12, 13});
       ASSERT_EQ(CountKind(peaks, kPeakMaximum), 1);
       for (const HistogramPeak& p : peaks)
         if (p.kind == kPeakMaximum) EXPECT_EQ(p.position, 11);
     }},
    {"FlatTopAcrossTheEndWrapsToBinZero",
     [] {
       // Counted on past the end, the run covers 358 to 361 with its midpoint at 359.5. The
       // expected position is 360, which is bin 0, so the half goes upwards here, unlike in the
       // case above.
       const std::vector<HistogramPeak> peaks = Extrema({358, 359, 0, 1});
       ASSERT_EQ(CountKind(peaks, kPeakMaximum), 1);
       EXPECT_EQ(peaks.front().kind, kPeakMaximum);
       EXPECT_EQ(peaks.front().position, 0);
       EXPECT_EQ(CountKind(peaks, kFlatStartFromBelow), 0) << "the closing start entry is removed";
       EXPECT_EQ(CountKind(peaks, kPeakMinimum), 1) << "the flat floor between";
       double flat[kAngleBins];
       // A histogram of one constant value has neither a rise nor a fall, so the list must stay
       // empty instead of reporting one endless flat top.
       for (double& v : flat) v = 2.0;
       PeakList none;
       FindCircularExtrema(flat, kAngleBins, none);
       EXPECT_EQ(none.Count(), 0);
     }},
    {"HalfTurnIsMinusPiAndOneDegreeLessStaysPositive",
     [] {
       double h[kAngleBins] = {};
       // A difference of exactly half a turn puts the whole vote into bin 180, and the candidate
       // read back from that bin is -pi, not +pi.
       AddAngleVote(h, static_cast<float>(kPi), 0.0f, 1.0);
       EXPECT_EQ(h[180], 1.0);
       int n = 0;
       EXPECT_EQ(SmoothedAngleCandidate({{180, 1.0}}, &n), -kPi);
       EXPECT_EQ(n, 1);
       // Votes add up in h, and the loop below gathers every bin that is not 0, so the earlier
       // vote in bin 180 has to go first.
       std::fill(h, h + kAngleBins, 0.0);
       AddAngleVote(h, static_cast<float>(179 * kPi / 180), 0.0f, 1.0);
       // As a float, 179 degrees need not fall exactly on a bin, so the vote may be split between
       // neighbours. Whatever bins it reached are passed on, and the candidate must still come out
       // at 179 degrees.
       std::vector<std::pair<int, double>> bins;
       for (int b = 0; b < kAngleBins; ++b)
         if (h[b] != 0.0) bins.emplace_back(b, h[b]);
       EXPECT_NEAR(SmoothedAngleCandidate(bins, &n), 179 * kPi / 180, 1e-12);
       std::fill(h, h + kAngleBins, 0.0);
       AddAngleVote(h, -0.5f, 2.0f, 1.0);  // -143.2 degrees wraps to 216.8
       // The position is 216.7606, and a vote is shared by nearness: bin 217 gets the fraction
       // 0.7606 and bin 216 the remaining 0.2394.
       EXPECT_NEAR(h[216], 0.2394, 1e-4);
       EXPECT_NEAR(h[217], 0.7606, 1e-4);
     }},
    {"VoteWeightsFromTheResidual",
     [] {
       // The weight is multiplied by 1 / residual, but by no more than 10. A residual of 0
       // therefore gives 0.75 * 10 = 7.5, 0.5 gives 0.75 * 2 = 1.5, and 4 gives 0.75 / 4 = 0.1875.
       EXPECT_EQ(VoteWeight(0.75, 0.0), 7.5);
       EXPECT_EQ(VoteWeight(0.75, 0.5), 1.5);
       EXPECT_EQ(VoteWeight(0.75, 0.05), 7.5) << "capped at 10";
       EXPECT_EQ(VoteWeight(0.75, 4.0), 0.1875);
     }},
    {"ScaleBinsAndTheEdgesWithoutAVote",
     [] {
       struct Row {
         float test, model;
         int bin;        // -1: no vote
         double share;   // of the vote in that bin
       };
       // Equal scales fall on bin 100, and a step of 1 in the ratio of larger to smaller is 20
       // bins, upwards when the test scale is larger: 4/2 gives 120 and 1/2 gives 80. A ratio of
       // 6.04 lies at 200.8 and still votes fully in bin 200, while 6.05 lies at 201 and gives no
       // vote.
       const Row rows[] = {{4.0f, 2.0f, 120, 1.0}, {1.0f, 2.0f, 80, 1.0}, {3.0f, 3.0f, 100, 1.0},
                           {6.0f, 1.0f, 200, 1.0}, {6.04f, 1.0f, 200, 1.0}, {6.05f, 1.0f, -1, 0.0},
                           {7.0f, 1.0f, -1, 0.0},  {1.0f, 6.02f, 0, 1.4}, {1.0f, 6.06f, -1, 0.0}};
       for (const Row& r : rows) {
         // The one extra element catches a share written just past the last bin, which the check
         // on h[kScaleBins] then reports.
         double h[kScaleBins + 1] = {};
         AddScaleVote(h, r.test, r.model, 2.0);
         double total = 0.0;
         // Shares can be negative, so absolute values are summed; otherwise a positive and a
         // negative share could cancel and look like no vote.
         for (double v : h) total += std::fabs(v);
         if (r.bin < 0) {
           EXPECT_EQ(total, 0.0) << r.test << "/" << r.model;
           continue;
         }
         EXPECT_NEAR(h[r.bin], 2.0 * r.share, 1e-4) << r.test << "/" << r.model;
         EXPECT_EQ(h[kScaleBins], 0.0) << "nothing beyond bin 200";
       }
       double h[kScaleBins] = {};
       AddScaleVote(h, 1.0f, 6.02f, 1.0);
       // The ratio 6.02 lies at 100 - 20 * 5.02 = -0.4. Bin 0 gets 1 + 0.4 = 1.4 of the vote and
       // bin 1 gets -0.4, so the two still add up to one vote.
       EXPECT_NEAR(h[1], -0.4, 1e-4) << "a position just below 0 splits a negative share into bin 1";
       double peak[kScaleBins] = {};
       peak[80] = peak[100] = peak[120] = 1.0;
       // This reverses the mapping of the votes: bin 80 is 20 below the middle, so 1 / (1 + 20/20)
       // = 0.5, and bin 200 is 100 above it, so 1 + 100/20 = 6.
       EXPECT_EQ(ScaleFromBin(peak, 80), 0.5);
       EXPECT_EQ(ScaleFromBin(peak, 100), 1.0);
       EXPECT_EQ(ScaleFromBin(peak, 120), 2.0);
       EXPECT_EQ(ScaleFromBin(peak, 200), 6.0);
     }},
    {"LaterShiftPeaksMustExceedOne",
     [] {
       // The second peak is tried at exactly 1 and just above it, since the limit is strict and
       // 1.0 must not pass.
       for (const double second : {1.0, 1.0001}) {
         double h[21] = {};
         h[4] = 5.0;
         h[15] = second;
         SimpleVector<double> out;
         FindShiftCandidates(h, 21, 10, out);
         ASSERT_EQ(out.GetCount(), second > 1.0 ? 2 : 1) << second;
         // The argument 10 is the bin of shift 0, so bin 4 means 4 - 10 = -6 and bin 15 means 5.
         EXPECT_EQ(*out.Get(0), -6.0);
         if (out.GetCount() == 2) EXPECT_EQ(*out.Get(1), 5.0);
       }
       double small[21] = {};
       small[3] = 0.5;
       SimpleVector<double> out;
       FindShiftCandidates(small, 21, 10, out);
       EXPECT_EQ(out.GetCount(), 1) << "the first peak counts whatever its value";
     }},
    {"DuplicateModelKeypointsCountOnce",
     [] {
       // Five test keypoints correspond; with one duplicate four distinct model
       // keypoints remain and make a record, with two only three remain.
       const std::vector<Keypoint> model = GridKeypoints(12);
       for (const int duplicates : {1, 2}) {
         std::vector<Keypoint> test;
         // With one duplicate the test side holds model keypoints 0, 1, 2, 3 and 0 again; with two
         // it holds 0, 1, 2, 0 and 1, which leaves three distinct ones, below minMatches of 4.
         for (int i = 0; i < 5 - duplicates; ++i) test.push_back(model[i]);
         for (int i = 0; i < duplicates; ++i) test.push_back(model[i]);
         // Five keypoints alone would fail the minimum of ten per side, so seven without a
         // counterpart bring the test side to twelve.
         AddUnmatched(test, 7);
         FtrMatcherKMSF m;
         const MatchingDetailsKMSF& d = Run(m, test, model);
         if (duplicates == 2) {
           ExpectOnlyTheEmptyRecord(d);
           continue;
         }
         ASSERT_EQ(d.count, 1);
         const MatchRecord& r = *d.records[0];
         ASSERT_EQ(r.pairs.GetCount(), 4);
         for (int i = 0; i < 4; ++i) {
           EXPECT_EQ(r.pairs.Get(i)->testIndex, i) << "the earlier of equal residuals stays";
           EXPECT_EQ(r.pairs.Get(i)->modelIndex, i);
         }
         EXPECT_EQ(r.score, 453906.0) << "four perfect pairs of twelve: S * factor = 4 * 20 / 12";
       }
     }},
    {"PerfectMatchesGiveTheLargestScore",
     [] {
       // The score measures the matched share and not the number of pairs, so ten perfect pairs
       // score as high as forty.
       for (const int n : {10, 16, 40}) {
         FtrMatcherKMSF m;
         const MatchingDetailsKMSF& d = Run(m, GridKeypoints(n), GridKeypoints(n));
         ASSERT_EQ(d.count, 1) << n;
         EXPECT_EQ(d.records[0]->score, 1361706.0) << n;
         EXPECT_EQ(d.records[0]->pairs.GetCount(), n);
         EXPECT_EQ(d.records[0]->angle, 0.0);
         EXPECT_EQ(d.records[0]->scale, 1.0);
         EXPECT_EQ(d.records[0]->shiftX, 0.0);
         EXPECT_EQ(d.records[0]->shiftY, 0.0);
       }
       const std::vector<Keypoint> all = GridKeypoints(16);
       // Eight of sixteen keypoints have a counterpart, and the eight added ones keep both sides
       // at sixteen, so the score should be about half the largest.
       std::vector<Keypoint> half(all.begin(), all.begin() + 8);
       AddUnmatched(half, 8);
       FtrMatcherKMSF m;
       const double score = Run(m, half, GridKeypoints(16)).records[0]->score;
       EXPECT_NEAR(score, 1361706.0 / 2, 2.0);
     }},
    {"ReservedIsNotImplementedAndEndMatchingChangesNothing",
     [] {
       FtrMatcherKMSF m;
       const Thrown t = Catch([&] { m.Reserved(); });
       EXPECT_EQ(t.code, -5);
       EXPECT_EQ(t.message, L"Operation is not implemented");
       const MatchingDetailsKMSF& d = Run(m, GridKeypoints(12), GridKeypoints(12));
       // d refers to the matcher's live object, so a separate copy is needed; comparing d with
       // itself could not reveal a change made by EndMatching.
       const MatchingDetailsKMSF before(d);
       m.EndMatching();
       ASSERT_EQ(d.count, before.count);
       EXPECT_EQ(d.records[0]->score, before.records[0]->score);
       EXPECT_EQ(d.records[0]->pairs.GetCount(), before.records[0]->pairs.GetCount());
       const FtrTemplateKMSF* kept = nullptr;
       m.GetTestTemplate(&kept);
       EXPECT_EQ(kept->Count(), 12u);
     }},
};

// gtest finds this overload through the namespace of EdgeCase, so it has to stay beside the type.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class KmsfMatcherEdge : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(KmsfMatcherEdge, Holds) { GetParam().check(); }

// The generator turns each entry's name into the test name; without it gtest would number the
// cases, and inserting an entry would rename those after it.
INSTANTIATE_TEST_SUITE_P(Cases, KmsfMatcherEdge, ::testing::ValuesIn(kEdgeCases),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

}  // namespace

TEST(KmsfMatcher, IdentityAndOutPointers) {
  FtrMatcherKMSF m;
  // Both variables start at values other than the expected 2 and 0, so a getter that writes
  // nothing fails the check.
  uint32_t typeId = 0, version = 9;
  m.GetTypeId(&typeId);
  m.GetVersion(&version);
  EXPECT_EQ(typeId, 2u);
  EXPECT_EQ(version, 0u);
  EXPECT_EQ(m.positionTolerance, 50.0);
  EXPECT_EQ(m.directionTolerance, 0.6108652277777777);
  EXPECT_EQ(m.scaleTolerance, 1.7);
  EXPECT_EQ(m.minKeypoints, 10);
  EXPECT_EQ(m.minMatches, 4);
  EXPECT_EQ(m.tryAllCandidates, 0);
  struct Null {
    const wchar_t* message;
    std::function<void()> call;
  };
  const Null nulls[] = {{L"pTypeID is NULL", [&] { m.GetTypeId(nullptr); }},
                        {L"pVersion is NULL", [&] { m.GetVersion(nullptr); }},
                        {L"pTestTemplate is NULL", [&] { m.GetTestTemplate(nullptr); }}};
  for (const Null& n : nulls) {
    const Thrown t = Catch(n.call);
    EXPECT_EQ(t.code, -11);
    EXPECT_EQ(t.message, n.message);
  }
}

TEST(KmsfMatcher, SetTestTemplateKeepsItsOwnCopy) {
  FtrMatcherKMSF m;
  FtrTemplateKMSF t;
  FillTemplate(t, GridKeypoints(12));
  m.SetTestTemplate(&t);
  // Changes the caller's template after it was handed over; the matcher's first x must stay 20.
  t.X[0] = 1000.0f;
  const FtrTemplateKMSF* kept = nullptr;
  m.GetTestTemplate(&kept);
  EXPECT_EQ(kept, &m.testTemplate);
  EXPECT_EQ(kept->X[0], 20.0f);
  // The buffer for nearest distances has one element per test keypoint as soon as the test
  // template is set, before any Match.
  EXPECT_EQ(m.bestDistance.GetCount(), 12);
  EXPECT_EQ(m.testBox.x, 20);
  // The seven grid columns run from x = 20 to 98, and the box counts both end pixels: 98 - 20 + 1
  // = 79.
  EXPECT_EQ(m.testBox.width, 13 * 6 + 1);
  // Source and destination are the same object here, so the matcher must not clear its copy before
  // reading from it.
  m.SetTestTemplate(kept);
  EXPECT_EQ(m.testTemplate.Count(), 12u) << "handing back its own copy keeps it";
  m.SetTestTemplate(nullptr);
  EXPECT_EQ(m.testTemplate.Count(), 0u);
}

TEST(KmsfMatchDistance, Sse2AndScalarSumsAgreeExactly) {
  std::mt19937 rng(5);
  // The offset below runs from 1 to 16, and two descriptors of 128 bytes follow it, so the last
  // byte read has index 271 of 273.
  std::vector<uint8_t> bytes(16 + 2 * 128 + 1);
  for (int round = 0; round < 200; ++round) {
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng() & 255);
    // Odd offsets: the loads must not assume alignment.
    const uint8_t* a = bytes.data() + 1 + (round % 16);
    const uint8_t* b = a + 128;
    EXPECT_EQ(DescriptorDistanceSse2(a, b), DescriptorDistanceScalar(a, b));
  }
  Descriptor zeros{}, full;
  full.fill(255);
  // The largest possible sum is 128 * 65025 = 8323200. A single square already exceeds a signed
  // 16-bit value, so this fails if the vector form adds up in lanes that are too narrow.
  EXPECT_EQ(DescriptorDistanceSse2(zeros.data(), full.data()), 128u * 255 * 255);
  EXPECT_EQ(DescriptorDistanceScalar(full.data(), zeros.data()), 128u * 255 * 255);
  EXPECT_EQ(DescriptorDistanceSse2(full.data(), full.data()), 0u);
  Descriptor one{};
  one[127] = 3;
  EXPECT_EQ(DescriptorDistanceSse2(zeros.data(), one.data()), 9u) << "the last byte counts";
}

TEST(KmsfMatchDistance, NearestSearchAgreesInBothFormsTiesIncluded) {
  // Bytes from a small range make equal distances common, so the tie rule shows.
  std::mt19937 rng(17);
  // With 144 the step from row to row is larger than the 128 bytes compared, so stepping by the
  // descriptor size instead of the given length would read the wrong rows.
  for (const int length : {128, 144}) {
    const int testCount = 37, modelCount = 53;
    std::vector<uint8_t> test(static_cast<size_t>(testCount * length) + 1), model(static_cast<size_t>(modelCount * length) + 1);
    for (uint8_t& b : test) b = static_cast<uint8_t>(rng() % 3);
    for (uint8_t& b : model) b = static_cast<uint8_t>(rng() % 3);
    std::vector<int32_t> d1(testCount), i1(testCount), d2(testCount), i2(testCount);
    // One byte in: rows of 128 or 144 bytes from an odd address.
    FindNearestDescriptors(test.data() + 1, testCount, length, model.data() + 1, modelCount, length,
                           DescriptorDistanceSse2, d1.data(), i1.data());
    FindNearestDescriptors(test.data() + 1, testCount, length, model.data() + 1, modelCount, length,
                           DescriptorDistanceScalar, d2.data(), i2.data());
    EXPECT_EQ(d1, d2) << length;
    EXPECT_EQ(i1, i2) << length;
  }
  // Three equally near model descriptors: the first wins.
  std::vector<uint8_t> model(3 * 128, 0), test(128, 0);
  // Each model descriptor differs from the zero test descriptor in one byte by 4, at different
  // places, so all three distances are 4 * 4 = 16.
  model[5] = 4;
  model[128 + 6] = 4;
  model[256 + 7] = 4;
  int32_t d = -1, i = -1;
  for (const DescriptorDistanceFunction f : {DescriptorDistanceSse2, DescriptorDistanceScalar}) {
    FindNearestDescriptors(test.data(), 1, 128, model.data(), 3, 128, f, &d, &i);
    EXPECT_EQ(d, 16);
    EXPECT_EQ(i, 0);
  }
}

TEST(KmsfMatchDistance, UnusedComparisons) {
  Descriptor a{}, b{};
  b[100] = 7;
  // The third argument is the largest difference still accepted in a byte: a difference of 7
  // passes a limit of 7 and fails a limit of 6.
  EXPECT_EQ(DescriptorsDiffer(a.data(), b.data(), 7), 0);
  EXPECT_EQ(DescriptorsDiffer(a.data(), b.data(), 6), 1);
  EXPECT_EQ(DescriptorsDiffer(b.data(), a.data(), 6), 1) << "absolute difference";
  a.fill(255);
  b.fill(255);
  EXPECT_EQ(DescriptorDot(a.data(), b.data(), 128), 128u * 255 * 255);
  // The last argument is the number of bytes to multiply, so only the first three count here.
  EXPECT_EQ(DescriptorDot(a.data(), b.data(), 3), 3u * 255 * 255);
}

TEST(KmsfMatcher, KeepBestResidualPerCorrespondence) {
  CorrespondenceSet sets[3];
  // Rows are sets and columns are correspondences. Column 0 tests the smallest residual, column 1
  // has nothing below 1.0, and column 2 has equal values in sets 0 and 1.
  const double residuals[3][3] = {{0.5, 2.0, 0.3}, {0.2, 3.0, 0.3}, {0.1, 1.5, 0.9}};
  for (int s = 0; s < 3; ++s) {
    sets[s].items.SetCount(3);
    // Position k holds the same pair in all three sets, and only the residual differs, which is
    // what lets the sets be compared position by position.
    for (int k = 0; k < 3; ++k) *sets[s].items.Get(k) = Correspondence{k, k, 1.0, residuals[s][k], 0, 0, 0, 1};
  }
  sets[0].enabled = sets[1].enabled = 1;  // set 2 takes no part
  EXPECT_EQ(FtrMatcherKMSF::KeepBestResidualPerCorrespondence(sets, 3), 3);
  // -1 marks a correspondence that its set has lost. Set 2 has the smallest residual here, 0.1,
  // yet it neither wins nor keeps its value because it is not enabled.
  EXPECT_EQ(sets[0].items.Get(0)->residual, -1.0);
  EXPECT_EQ(sets[1].items.Get(0)->residual, 0.2) << "the smallest of the enabled sets";
  EXPECT_EQ(sets[2].items.Get(0)->residual, -1.0);
  for (int s = 0; s < 3; ++s) EXPECT_EQ(sets[s].items.Get(1)->residual, -1.0) << "1.0 or more keeps nothing";
  EXPECT_EQ(sets[0].items.Get(2)->residual, 0.3) << "the first of equal residuals";
  EXPECT_EQ(sets[1].items.Get(2)->residual, -1.0);
}
