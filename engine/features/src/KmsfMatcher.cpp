/*
 * Finds the rotation, scale and shift that carry a model's keypoints onto a test picture's, and
 * scores the pairs that agree. SetTestTemplate comes first; Match then copies the model, pairs
 * keypoints by descriptor and works through angle, scale, x shift and y shift, where a stage
 * copies the set before it, moves the copy and adds the misfit to its residuals. Every
 * correspondence remembers the hypothesis with its lowest residual, and those groups become the
 * match records. The templates, histograms, sets and result are members that the next Match
 * overwrites, so one matcher can run one match at a time.
 */
#include "KmsfMatcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "KException.h"
#include "OBErrors.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kWeightTableSize = 65536;
// Distances from 65000 up give no correspondence.
constexpr int32_t kDistanceLimit = 65000;
// Coordinates are clamped here before boxes are formed: far beyond any picture, yet
// sums and differences of such values stay far inside 64 bits.
constexpr double kCoordinateClamp = 1099511627776.0;  // 2^40

// The keypoint arrays of a template, read directly.
struct KeypointArrays {
  // The pointers are borrowed from the template and go stale once it is freed or refilled, so
  // methods take a fresh view instead of keeping one.
  const float* x;
  const float* y;
  const float* direction;
  const float* scale;
  const uint8_t* descriptors;
  int32_t count;
  int32_t length;
};

KeypointArrays ArraysOf(const FtrTemplateKMSF& t) {
  return KeypointArrays{t.X, t.Y, t.direction, t.scale, t.descriptors, static_cast<int32_t>(t.Count()),
                        static_cast<int32_t>(t.DescriptorLength())};
}

// Truncation toward zero that is defined for every float: NaN gives 0 and values far
// outside any picture are clamped.
int64_t TruncateCoordinate(float v) {
  // NaN must be caught here: std::min below would answer kCoordinateClamp for it, and one such
  // keypoint would stretch the box to 2^40.
  if (!(v == v)) return 0;
  const double d = std::max(-kCoordinateClamp, std::min(kCoordinateClamp, static_cast<double>(v)));
  return static_cast<int64_t>(d);
}

// The stride is in bytes, so one loop serves both packed float arrays and the x and y members
// inside an array of Correspondence.
KeypointBox BoxOfPoints(int32_t n, const float* xs, const float* ys, size_t stride) {
  if (n <= 0) return KeypointBox{0, 0, 0, 0};
  int64_t minX = std::numeric_limits<int64_t>::max(), minY = minX;
  int64_t maxX = std::numeric_limits<int64_t>::min(), maxY = maxX;
  for (int32_t i = 0; i < n; ++i) {
    const int64_t x = TruncateCoordinate(*reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(xs) + i * stride));
    const int64_t y = TruncateCoordinate(*reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(ys) + i * stride));
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  // Sizes count both end pixels: truncated x values from 3 to 7 give a width of 5, and a single
  // point gives 1.
  return KeypointBox{minX, minY, maxX - minX + 1, maxY - minY + 1};
}

KeypointBox ComputeKeypointBox(const KeypointArrays& k) { return BoxOfPoints(k.count, k.x, k.y, sizeof(float)); }

KeypointBox ComputeCorrespondenceBox(const CorrespondenceSet& set) {
  const int32_t n = set.items.GetCount();
  if (n == 0) return KeypointBox{0, 0, 0, 0};
  const Correspondence* first = set.items.Get(0);
  // Stepping from one x to the next by sizeof(Correspondence) needs the items to lie in one
  // contiguous block.
  return BoxOfPoints(n, &first->x, &first->y, sizeof(Correspondence));
}

// Copies a template's blob into one of the matcher's own templates. A template of
// this class is copied directly; any other is read back through its blob, which
// checks that its sizes agree before anything is taken from it.
void CopyTemplate(const IFtrTemplate* source, FtrTemplateKMSF& destination) {
  if (source == &destination) return;
  if (const auto* kmsf = dynamic_cast<const FtrTemplateKMSF*>(source)) {
    destination.CopyFrom(*kmsf);
    return;
  }
  const uint8_t* buffer = nullptr;
  uint32_t size = 0;
  source->GetBuffer(&buffer);
  source->GetSize(&size);
  if (buffer == nullptr) RaiseNull(L"bin");
  uint32_t used = 0;
  destination.Deserialize(buffer, size, &used);
}

// Adds the empty record however Match ends. The details reserve their first record
// when the matcher is built, so this never allocates and cannot throw.
class ResultRecordGuard {
 public:
  explicit ResultRecordGuard(MatchingDetailsKMSF& details) : details_(details) {}
  // Adds nothing when CollectHypotheses has left records, and runs on early returns and exceptions
  // alike.
  ~ResultRecordGuard() { details_.EnsureResultRecord(); }

 private:
  MatchingDetailsKMSF& details_;
};

}  // namespace

void CorrespondenceSet::CopyFrom(const CorrespondenceSet& other) {
  const int32_t n = other.items.GetCount();
  items.SetCount(n);
  // Correspondence holds only numbers, so a byte copy is complete; a member that owns memory would
  // need an item-by-item copy here.
  if (n > 0) std::memcpy(items.Get(0), other.items.Get(0), sizeof(Correspondence) * static_cast<size_t>(n));
  centerX = other.centerX;
  centerY = other.centerY;
  angle = other.angle;
  scale = other.scale;
  shiftX = other.shiftX;
  shiftY = other.shiftY;
}

FtrMatcherKMSF::FtrMatcherKMSF()
    : hypotheses(new DefaultAllocator<MatchHyp>()), weightTable(new double[kWeightTableSize]) {
  for (int32_t i = 0; i < kWeightTableSize; ++i) weightTable[i] = (8388608.0 - 128.0 * i) / 8388608.0;
  std::fill(angleHistogram, angleHistogram + kAngleBins, 0.0);
  std::fill(scaleHistogram, scaleHistogram + kScaleBins, 0.0);
  details.ReserveFirstRecord();
  SetDefaultParameters();
}

FtrMatcherKMSF::~FtrMatcherKMSF() = default;

// The tolerances divide the errors in ApplyRotation, ApplyScale and ApplyShift, so an error equal
// to its tolerance adds 1 to the residual. CollectHypotheses accepts a total of 1 at most: 30
// pixels off in x and 40 in y use that up alone (0.36 + 0.64).
void FtrMatcherKMSF::SetDefaultParameters() {
  positionTolerance = 50.0;
  // 35 degrees, with pi taken as 3.1415926.
  directionTolerance = 35.0 * 3.1415926 / 180.0;
  // Must stay above 1, since ApplyScale divides by this value less 1. A ratio of 1.35 costs (0.35
  // / 0.7) squared, or 0.25.
  scaleTolerance = 1.7;
  minKeypoints = 10;
  // Counted after RemoveDuplicateModelMatches, not on the raw group.
  minMatches = 4;
  tryAllCandidates = 0;
}

void FtrMatcherKMSF::GetTypeId(uint32_t* pTypeID) const {
  if (pTypeID == nullptr) RaiseNull(L"pTypeID");
  *pTypeID = kMatcherKmsfTypeId;
}

void FtrMatcherKMSF::GetVersion(uint32_t* pVersion) const {
  if (pVersion == nullptr) RaiseNull(L"pVersion");
  *pVersion = kMatcherKmsfVersion;
}

void FtrMatcherKMSF::GetTestTemplate(const FtrTemplateKMSF** pTestTemplate) const {
  if (pTestTemplate == nullptr) RaiseNull(L"pTestTemplate");
  *pTestTemplate = &testTemplate;
}

void FtrMatcherKMSF::Reserved() { throw new KNotImplementedException(); }

// Must run before Match. With null the matcher is left without a test template, and Match then
// gives just the empty record.
void FtrMatcherKMSF::SetTestTemplate(const IFtrTemplate* pTestTemplate) {
  if (pTestTemplate == &testTemplate) return;  // already held; emptying it first would lose it
  // Freed before the copy, so if the copy fails the previous test keypoints are gone as well.
  testTemplate.Free();
  if (pTestTemplate == nullptr) return;
  CopyTemplate(pTestTemplate, testTemplate);
  const KeypointArrays test = ArraysOf(testTemplate);
  // The test positions never move during matching, so their box is worked out once here and used
  // by PrepareShiftHistogram for every hypothesis.
  testBox = ComputeKeypointBox(test);
  // FindNearestDescriptors writes one entry per test keypoint through raw pointers, so both arrays
  // need this size before Match.
  bestDistance.SetCount(test.count);
  bestModelIndex.SetCount(test.count);
}

void FtrMatcherKMSF::Match(const IFtrTemplate* pModelTemplate, IMatchingDetails** ppDetails) {
  // Declared first, so it is destroyed last and sees the final number of records.
  ResultRecordGuard guard(details);
  // Without this an early return would hand out the records of the previous match, because the
  // guard adds the empty record only when there is none.
  details.Clear();
  if (ppDetails == nullptr) RaiseNull(L"ppDetails");
  *ppDetails = &details;
  if (pModelTemplate == nullptr || testTemplate.header == nullptr) return;
  CopyTemplate(pModelTemplate, modelTemplate);
  const KeypointArrays test = ArraysOf(testTemplate), model = ArraysOf(modelTemplate);
  if (model.count < minKeypoints || test.count < minKeypoints) return;
  // The distance reads 128 bytes of every descriptor; a stored template with shorter
  // descriptors would be read past its end, so it cannot be compared.
  if (model.length < static_cast<int32_t>(kKmsfDescriptorLength) || test.length < static_cast<int32_t>(kKmsfDescriptorLength)) return;
  // The calls from here on pass their results through members, so their order is fixed: distances,
  // correspondences, best fits sized to those, then the angle candidates.
  FindNearestModelKeypoints();
  BuildCorrespondences();
  if (baseSet.items.GetCount() == 0) return;
  ResetBestFits();
  VoteAngle();
  SmoothAngleHistogram(angleHistogram, angleScratch);
  FindAngleCandidates(angleHistogram, angleCandidates);
  const KeypointBox modelBox = ComputeKeypointBox(model);
  // The rotation centre is the middle of the model box in whole pixels: x 10 and width 5 give 10 +
  // 2 = 12. It is set after BuildCorrespondences, which zeroes it, and before EvaluateHypotheses
  // copies baseSet.
  baseSet.centerX = static_cast<double>(modelBox.x + modelBox.width / 2);
  baseSet.centerY = static_cast<double>(modelBox.y + modelBox.height / 2);
  EvaluateHypotheses();
  CollectHypotheses();
}

void FtrMatcherKMSF::FindNearestModelKeypoints() {
  const KeypointArrays test = ArraysOf(testTemplate), model = ArraysOf(modelTemplate);
  FindNearestDescriptors(test.descriptors, test.count, test.length, model.descriptors, model.count, model.length,
                         distance_, bestDistance.Get(0), bestModelIndex.Get(0));
}

// The position k of an item in baseSet identifies the correspondence from here on: the later sets
// keep the order, and bestFits and the hypothesis members are indexed by it. It differs from the
// test index once a keypoint is skipped; if only tests 0 and 2 have a match, k = 1 means test 2.
void FtrMatcherKMSF::BuildCorrespondences() {
  const KeypointArrays test = ArraysOf(testTemplate), model = ArraysOf(modelTemplate);
  baseSet.items.Clear();
  baseSet.centerX = baseSet.centerY = baseSet.angle = baseSet.shiftX = baseSet.shiftY = 0.0;
  baseSet.scale = 1.0;
  for (int32_t i = 0; i < test.count; ++i) {
    const int32_t d = *bestDistance.Get(i);
    if (d >= kDistanceLimit) continue;
    const int32_t m = *bestModelIndex.Get(i);
    Correspondence* c = nullptr;
    // The weight varies little: a distance of 64000 reads entry 64000 >> 7 = 500, about 0.992,
    // against 1 for distance 0.
    baseSet.items.Add(&c);
    *c = Correspondence{i, m, weightTable[d >> 7], 0.0, model.x[m], model.y[m], model.direction[m], model.scale[m]};
  }
}

// The huge starting residual lets the first finite one replace it. A correspondence that no
// hypothesis reached keeps it and fails the limit in CollectHypotheses, so the index -1 is not
// used there.
void FtrMatcherKMSF::ResetBestFits() {
  const int32_t n = baseSet.items.GetCount();
  if (bestFitsCapacity < n) {
    bestFits.reset(new CorrespondenceFit[static_cast<size_t>(n)]);
    bestFitsCapacity = n;
  }
  for (int32_t k = 0; k < n; ++k)
    bestFits[k] = CorrespondenceFit{std::numeric_limits<double>::max(), -1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
}

void FtrMatcherKMSF::VoteAngle() {
  std::fill(angleHistogram, angleHistogram + kAngleBins, 0.0);
  const float* testDirection = testTemplate.direction;
  for (int32_t k = 0; k < baseSet.items.GetCount(); ++k) {
    const Correspondence& c = *baseSet.items.Get(k);
    AddAngleVote(angleHistogram, c.direction, testDirection[c.testIndex], c.weight);
  }
}

// Unlike VoteAngle, this vote is weighted through VoteWeight with the residual so far, here the
// direction misfit that ApplyRotation added.
void FtrMatcherKMSF::VoteScale(const CorrespondenceSet& set) {
  std::fill(scaleHistogram, scaleHistogram + kScaleBins, 0.0);
  const float* testScale = testTemplate.scale;
  for (int32_t k = 0; k < set.items.GetCount(); ++k) {
    const Correspondence& c = *set.items.Get(k);
    AddScaleVote(scaleHistogram, testScale[c.testIndex], c.scale, VoteWeight(c.weight, c.residual));
  }
}

bool FtrMatcherKMSF::PrepareShiftHistogram(const CorrespondenceSet& set, bool alongX) {
  const KeypointBox b = ComputeCorrespondenceBox(set);
  const int64_t testStart = alongX ? testBox.x : testBox.y, testSize = alongX ? testBox.width : testBox.height;
  const int64_t start = alongX ? b.x : b.y, size = alongX ? b.width : b.height;
  const int64_t right = std::max(testStart + testSize, start + size);
  // The range spans both boxes together, which bounds the shift between any two of their points. A
  // test box from 0 with size 100 and a set box from 50 with size 100 give a range of 150 and 301
  // bins.
  const int64_t range = right - std::min(testStart, start);
  const int64_t bins = 2 * range + 1;
  // The largest range let through is 524287, so the narrowing to int32_t below loses nothing.
  if (range < 0 || bins > kMaxShiftBins) return false;
  SimpleVector<double>& histogram = alongX ? shiftXHistogram : shiftYHistogram;
  SimpleVector<double>& scratch = alongX ? shiftXScratch : shiftYScratch;
  const int32_t n = static_cast<int32_t>(bins);
  // One spare bin past the end takes the share of a vote into the last bin.
  histogram.SetCount(n + 1);
  std::fill(histogram.Get(0), histogram.Get(0) + n + 1, 0.0);
  // The count goes back to n so that smoothing and the candidate search leave out the spare bin.
  // This relies on a smaller SetCount keeping the storage.
  histogram.SetCount(n);
  // The scratch has room for half a smoothing window beyond both ends of the histogram.
  scratch.SetCount(n + 2 * kShiftSmoothingHalfWidth);
  std::fill(scratch.Get(0), scratch.Get(0) + scratch.GetCount(), 0.0);
  (alongX ? shiftXRange : shiftYRange) = static_cast<int32_t>(range);
  return true;
}

// PrepareShiftHistogram must have succeeded for the same set and axis: the histogram's length and
// the range used here come from it.
void FtrMatcherKMSF::VoteShift(const CorrespondenceSet& set, bool alongX) {
  SimpleVector<double>& histogram = alongX ? shiftXHistogram : shiftYHistogram;
  const int32_t range = alongX ? shiftXRange : shiftYRange;
  const float* testPosition = alongX ? testTemplate.X : testTemplate.Y;
  for (int32_t k = 0; k < set.items.GetCount(); ++k) {
    const Correspondence& c = *set.items.Get(k);
    AddShiftVote(histogram.Get(0), histogram.GetCount(), testPosition[c.testIndex], alongX ? c.x : c.y, range,
                 VoteWeight(c.weight, c.residual));
  }
}

void FtrMatcherKMSF::FindShiftCandidatesFor(bool alongX) {
  SimpleVector<double>& histogram = alongX ? shiftXHistogram : shiftYHistogram;
  SimpleVector<double>& scratch = alongX ? shiftXScratch : shiftYScratch;
  const int32_t n = histogram.GetCount();
  SmoothShiftHistogram(histogram.Get(0), scratch.Get(0), n, kShiftSmoothingHalfWidth);
  FindShiftCandidates(histogram.Get(0), n, alongX ? shiftXRange : shiftYRange,
                      alongX ? shiftXCandidates : shiftYCandidates);
}

// Turns the positions by the angle about the centre, takes the same angle off the directions, and
// starts the residual with the direction misfit.
void FtrMatcherKMSF::ApplyRotation(CorrespondenceSet& set) const {
  const double cx = std::trunc(set.centerX), cy = std::trunc(set.centerY);
  const double c = std::cos(set.angle), s = std::sin(set.angle);
  const float fcx = static_cast<float>(cx), fcy = static_cast<float>(cy);
  const float* testDirection = testTemplate.direction;
  for (int32_t k = 0; k < set.items.GetCount(); ++k) {
    Correspondence& p = *set.items.Get(k);
    // The offset from the centre loses its fraction before it is turned, so even at angle 0 a
    // point at 10.7 with centre 4 ends at 10.
    const double dx = std::trunc(p.x - fcx), dy = std::trunc(p.y - fcy);
    p.x = static_cast<float>((dx * c - dy * s) + cx);
    p.y = static_cast<float>((dx * s + dy * c) + cy);
    double d = static_cast<double>(p.direction) - set.angle;
    // One correction is enough as long as the direction and the angle each stay within one full
    // turn.
    if (d < 0.0) d += kTwoPi;
    if (d > kTwoPi) d -= kTwoPi;
    p.direction = static_cast<float>(d);
    double e = std::fabs(d - testDirection[p.testIndex]);
    if (e >= kTwoPi) e -= kTwoPi;
    // Takes the shorter way round the circle: 350 degrees apart counts as 10.
    if (e > kPi) e = kTwoPi - e;
    const double r = e / directionTolerance;
    p.residual += r * r;
  }
}

// Scales about the origin, not the rotation centre; the shift stages make up for the displacement
// this causes.
void FtrMatcherKMSF::ApplyScale(CorrespondenceSet& set) const {
  const float s = static_cast<float>(set.scale);
  const float* testScale = testTemplate.scale;
  for (int32_t k = 0; k < set.items.GetCount(); ++k) {
    Correspondence& p = *set.items.Get(k);
    p.x *= s;
    p.y *= s;
    p.scale *= s;
    float ratio = testScale[p.testIndex] / p.scale;
    // Too large and too small cost the same: a test scale of 2 against 4 gives 0.5, turned into 2,
    // which adds (1 / 0.7) squared, about 2.04, and so rules the pair out.
    if (ratio < 1.0f) ratio = 1.0f / ratio;
    const double e = (ratio - 1.0f) / (scaleTolerance - 1.0);
    p.residual += e * e;
  }
}

// Moves one axis and adds its misfit. After the y call the residual is the sum of four squares:
// direction, scale, x and y.
void FtrMatcherKMSF::ApplyShift(CorrespondenceSet& set, bool alongX) const {
  const float shift = static_cast<float>(alongX ? set.shiftX : set.shiftY);
  const float* testPosition = alongX ? testTemplate.X : testTemplate.Y;
  for (int32_t k = 0; k < set.items.GetCount(); ++k) {
    Correspondence& p = *set.items.Get(k);
    float& v = alongX ? p.x : p.y;
    v = v + shift;
    const double e = std::fabs(static_cast<double>(v) - testPosition[p.testIndex]) / positionTolerance;
    p.residual += e * e;
  }
}

// Expects a set that has been through every stage. The whole transform is stored with the fit
// because the next candidate overwrites the set.
void FtrMatcherKMSF::KeepBestFits(const CorrespondenceSet& set, int32_t hypothesisIndex) {
  for (int32_t k = 0; k < set.items.GetCount(); ++k) {
    const double r = set.items.Get(k)->residual;
    CorrespondenceFit& fit = bestFits[k];
    // On a tie the earlier hypothesis stays. A residual that is infinite or NaN fails this test,
    // so it never becomes a fit.
    if (fit.residual > r)
      fit = CorrespondenceFit{r, hypothesisIndex, set.centerX, set.centerY, set.angle, set.scale, set.shiftX, set.shiftY};
  }
}

// With tryAllCandidates at 0 only the first candidate of a stage is followed, so a match evaluates
// one hypothesis at most; otherwise the combinations of the four lists multiply.
int32_t FtrMatcherKMSF::TriedCount(int32_t candidates) const {
  if (candidates == 0) return 0;
  return tryAllCandidates != 0 ? candidates : 1;
}

// Walks a tree of candidates, one loop per parameter. A candidate list is refilled only outside
// the loop that walks it, so the inner stages cannot change the bounds of an outer loop.
void FtrMatcherKMSF::EvaluateHypotheses() {
  int32_t hypothesis = 0;
  for (int32_t ia = 0; ia < TriedCount(angleCandidates.GetCount()); ++ia) {
    // The Apply methods change positions and add to residuals in place, so every candidate must
    // start from a fresh copy of the stage above it.
    rotatedSet.CopyFrom(baseSet);
    rotatedSet.angle = *angleCandidates.Get(ia);
    ApplyRotation(rotatedSet);
    VoteScale(rotatedSet);
    SmoothScaleHistogram(scaleHistogram, scaleScratch);
    FindScaleCandidates(scaleHistogram, scaleCandidates);
    for (int32_t is = 0; is < TriedCount(scaleCandidates.GetCount()); ++is) {
      scaledSet.CopyFrom(rotatedSet);
      scaledSet.scale = *scaleCandidates.Get(is);
      ApplyScale(scaledSet);
      if (!PrepareShiftHistogram(scaledSet, true)) continue;
      VoteShift(scaledSet, true);
      FindShiftCandidatesFor(true);
      for (int32_t ix = 0; ix < TriedCount(shiftXCandidates.GetCount()); ++ix) {
        shiftedXSet.CopyFrom(scaledSet);
        shiftedXSet.shiftX = *shiftXCandidates.Get(ix);
        ApplyShift(shiftedXSet, true);
        if (!PrepareShiftHistogram(shiftedXSet, false)) continue;
        VoteShift(shiftedXSet, false);
        FindShiftCandidatesFor(false);
        for (int32_t iy = 0; iy < TriedCount(shiftYCandidates.GetCount()); ++iy) {
          shiftedYSet.CopyFrom(shiftedXSet);
          shiftedYSet.shiftY = *shiftYCandidates.Get(iy);
          ApplyShift(shiftedYSet, false);
          KeepBestFits(shiftedYSet, hypothesis);
          // Only a complete transform takes a number, so branches skipped above leave no gaps.
          ++hypothesis;
        }
      }
    }
  }
}

FtrMatcherKMSF::MatchHyp* FtrMatcherKMSF::HypothesisFor(int32_t hypothesisIndex) {
  for (int32_t i = 0; i < hypotheses.GetCount(); ++i)
    if (hypotheses.Get(i)->hypothesisIndex == hypothesisIndex) return hypotheses.Get(i);
  MatchHyp* h = nullptr;
  hypotheses.Add(&h);
  h->hypothesisIndex = hypothesisIndex;
  // Cleared here so that no member of an earlier match can remain, whether the slot is new or
  // reused.
  h->members.Clear();
  return h;
}

// Leaves each model keypoint to the member with the lowest residual and returns how many members
// remain. Losers are marked with residual -1 in bestFits, a value no sum of squares can have. With
// residuals 0.3 and then 0.2 on one model keypoint, the second takes over the claim and the count
// stays 1.
int32_t FtrMatcherKMSF::RemoveDuplicateModelMatches(const MatchHyp& hypothesis) {
  const int32_t modelCount = static_cast<int32_t>(modelTemplate.Count());
  modelClaims_.SetCount(modelCount);
  // Claims start afresh for every hypothesis, so two hypotheses may both use the same model
  // keypoint.
  std::fill(modelClaims_.Get(0), modelClaims_.Get(0) + modelCount, -1);
  int32_t kept = 0;
  for (int32_t i = 0; i < hypothesis.members.GetCount(); ++i) {
    const int32_t k = *hypothesis.members.Get(i);
    CorrespondenceFit& fit = bestFits[k];
    if (fit.residual == -1.0) continue;
    int32_t& claim = *modelClaims_.Get(baseSet.items.Get(k)->modelIndex);
    if (claim < 0) {
      claim = k;
      ++kept;
    } else if (bestFits[claim].residual > fit.residual) {
      bestFits[claim].residual = -1.0;
      claim = k;
    } else {
      // On equal residuals the earlier member keeps the claim.
      fit.residual = -1.0;
    }
  }
  return kept;
}

void FtrMatcherKMSF::CollectHypotheses() {
  const int32_t modelCount = static_cast<int32_t>(modelTemplate.Count());
  // Relates the score to the model's size: 40 keypoints give 0.5, and 10 or fewer give 2.
  const double factor = 20.0 / std::max(modelCount, 10);
  details.Clear();
  hypotheses.Clear();
  for (int32_t k = 0; k < baseSet.items.GetCount(); ++k) {
    const CorrespondenceFit& fit = bestFits[k];
    // Written as a negation so that NaN would be refused too.
    if (!(fit.residual <= 1.0)) continue;
    MatchHyp* h = HypothesisFor(fit.hypothesisIndex);
    int32_t* member = nullptr;
    h->members.Add(&member);
    *member = k;
  }
  for (int32_t i = 0; i < hypotheses.GetCount(); ++i) {
    const MatchHyp& h = *hypotheses.Get(i);
    // This call also sets the -1 marks that the loop over the members below skips by.
    if (RemoveDuplicateModelMatches(h) < minMatches) continue;
    MatchRecord* record = details.AddRecord();
    // All members of a hypothesis carry the same transform, and removing a duplicate changes only
    // its residual, so the first member serves even if it was dropped.
    const CorrespondenceFit& t = bestFits[*h.members.Get(0)];
    record->SetTransform(t.angle, t.centerX, t.centerY, t.scale, t.shiftX, t.shiftY);
    record->pairs.Clear();
    double sum = 0.0;
    for (int32_t m = 0; m < h.members.GetCount(); ++m) {
      const int32_t k = *h.members.Get(m);
      if (bestFits[k].residual == -1.0) continue;
      const Correspondence& c = *baseSet.items.Get(k);
      KeypointPair* pair = nullptr;
      record->pairs.Add(&pair);
      *pair = KeypointPair{c.testIndex, c.modelIndex};
      // A perfect fit counts with its full weight, one at the limit with nothing.
      sum += (1.0 - bestFits[k].residual) * c.weight;
    }
    // A model of 40 keypoints and a sum of 10 give q = 25532 and a score of 340426, as the
    // division below drops the fraction. With one pair per model keypoint at most, sum * factor
    // cannot pass 20, so q stays near 102128 and q * 10000 fits in 32 bits.
    const int32_t q = static_cast<int32_t>((((sum * factor) * 20.0) * 60 / 235.0) * 1000.0 + 0.5);
    record->score = static_cast<double>((q * 10000) / 750);
  }
}

// For each correspondence the enabled set with the lowest residual keeps it, provided that is
// below 1; the other sets, disabled ones included, get -1. The return value is the length of the
// first set, not the number kept, and items beyond that length are left alone.
int32_t FtrMatcherKMSF::KeepBestResidualPerCorrespondence(CorrespondenceSet* sets, int32_t setCount) {
  if (sets == nullptr || setCount <= 0) return 0;
  const int32_t n = sets[0].items.GetCount();
  for (int32_t k = 0; k < n; ++k) {
    int32_t best = -1;
    for (int32_t s = 0; s < setCount; ++s) {
      if (sets[s].enabled == 0 || k >= sets[s].items.GetCount()) continue;
      if (best < 0 || sets[s].items.Get(k)->residual < sets[best].items.Get(k)->residual) best = s;
    }
    const bool keep = best >= 0 && sets[best].items.Get(k)->residual < 1.0;
    for (int32_t s = 0; s < setCount; ++s) {
      if (k >= sets[s].items.GetCount()) continue;
      if (s != best || !keep) sets[s].items.Get(k)->residual = -1.0;
    }
  }
  return n;
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
