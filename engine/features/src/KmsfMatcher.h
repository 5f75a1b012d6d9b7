// The KMSF matcher: pairs every test keypoint with its nearest model keypoint by
// descriptor, then estimates a similarity transform (rotation about the centre of
// the model keypoints, uniform scale, shift in x and y) one parameter at a time by
// weighted histogram voting, and groups the correspondences that fit a transform
// best into scored match records.
#pragma once

#include <cstdint>
#include <memory>

#include "KmsfMatchDistance.h"
#include "KmsfMatchVoting.h"
#include "KmsfMatchingDetails.h"
#include "KmsfTemplate.h"
#include "OBContainers.h"
#include "OBFeatureInterfaces.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

// One test keypoint and its nearest model keypoint. x, y, direction and scale start
// as the model keypoint's and are moved by each stage of the transform.
struct Correspondence {
  int32_t testIndex;
  int32_t modelIndex;
  double weight;    // falls with the descriptor distance
  double residual;  // squared, normalised errors of the stages so far
  float x;
  float y;
  float direction;
  float scale;
};

// The correspondences after the stages applied so far, and that transform.
struct CorrespondenceSet {
  SimpleVector<Correspondence> items;
  double centerX = 0;
  double centerY = 0;
  double angle = 0;
  double scale = 1;
  double shiftX = 0;
  double shiftY = 0;
  int32_t enabled = 0;  // read by KeepBestResidualPerCorrespondence only

  // Items and the six transform values; not the flag.
  void CopyFrom(const CorrespondenceSet& other);
};

// The hypothesis under which a correspondence fitted best.
struct CorrespondenceFit {
  double residual;
  int32_t hypothesisIndex;
  double centerX;
  double centerY;
  double angle;
  double scale;
  double shiftX;
  double shiftY;
};

// The positions of a template's keypoints, truncated toward zero. 64-bit: the
// coordinates may come from a stored model, and widths and ranges must not wrap.
struct KeypointBox {
  int64_t x;
  int64_t y;
  int64_t width;
  int64_t height;
};

class FtrMatcherKMSF : public IMatcher {
 public:
  struct MatchHyp {
    int32_t hypothesisIndex = -1;
    SimpleVector<int32_t> members;  // correspondence indices
  };

  FtrMatcherKMSF();
  ~FtrMatcherKMSF() override;
  FtrMatcherKMSF(const FtrMatcherKMSF&) = delete;
  FtrMatcherKMSF& operator=(const FtrMatcherKMSF&) = delete;

  void GetTypeId(uint32_t* pTypeID) const override;
  void GetVersion(uint32_t* pVersion) const override;
  void SetTestTemplate(const IFtrTemplate* pTestTemplate) override;
  void Match(const IFtrTemplate* pModelTemplate, IMatchingDetails** ppDetails) override;
  void EndMatching() override {}
  void Reserved() override;
  virtual void GetTestTemplate(const FtrTemplateKMSF** pTestTemplate) const;

  void SetDefaultParameters();
  // The descriptor distance in use: SSE2 by default; the scalar twin serves tests
  // and benchmarks, and gives the same sums.
  void SetDescriptorDistance(DescriptorDistanceFunction distance) { distance_ = distance; }

  // Not used by Match.
  static int32_t KeepBestResidualPerCorrespondence(CorrespondenceSet* sets, int32_t setCount);

  // A shift histogram longer than this (twice the span of the positions, plus one)
  // yields no hypothesis: the positions cannot belong to one picture.
  static constexpr int64_t kMaxShiftBins = int64_t(1) << 20;

  MatchingDetailsKMSF details;

  double positionTolerance;
  double directionTolerance;
  double scaleTolerance;
  int32_t minKeypoints;
  int32_t minMatches;
  int32_t tryAllCandidates;

  FtrTemplateKMSF testTemplate;
  FtrTemplateKMSF modelTemplate;
  SimpleVector<int32_t> bestDistance;
  SimpleVector<int32_t> bestModelIndex;
  double angleHistogram[kAngleBins];
  double angleScratch[kAngleBins];
  double scaleHistogram[kScaleBins];
  double scaleScratch[kScaleBins];
  SimpleVector<double> angleCandidates;
  SimpleVector<double> scaleCandidates;
  SimpleVector<double> shiftXCandidates;
  SimpleVector<double> shiftYCandidates;
  SimpleVector<double> shiftXHistogram;
  SimpleVector<double> shiftXScratch;
  SimpleVector<double> shiftYHistogram;
  SimpleVector<double> shiftYScratch;
  int32_t shiftXRange = 0;
  int32_t shiftYRange = 0;
  KeypointBox testBox{0, 0, 0, 0};
  CorrespondenceSet baseSet;
  CorrespondenceSet rotatedSet;
  CorrespondenceSet scaledSet;
  CorrespondenceSet shiftedXSet;
  CorrespondenceSet shiftedYSet;
  // Grows to exactly the size asked for.
  std::unique_ptr<CorrespondenceFit[]> bestFits;
  int32_t bestFitsCapacity = 0;
  GrowablePtrVector<MatchHyp> hypotheses;
  std::unique_ptr<double[]> weightTable;  // 65536 entries, 1 - i / 65536

 private:
  void FindNearestModelKeypoints();
  void BuildCorrespondences();
  void ResetBestFits();
  void VoteAngle();
  void VoteScale(const CorrespondenceSet& set);
  // Sizes and clears the histogram of one axis for the set's positions; false when
  // the histogram would be absurdly long.
  bool PrepareShiftHistogram(const CorrespondenceSet& set, bool alongX);
  void VoteShift(const CorrespondenceSet& set, bool alongX);
  void FindShiftCandidatesFor(bool alongX);
  void ApplyRotation(CorrespondenceSet& set) const;
  void ApplyScale(CorrespondenceSet& set) const;
  void ApplyShift(CorrespondenceSet& set, bool alongX) const;
  void KeepBestFits(const CorrespondenceSet& set, int32_t hypothesisIndex);
  void EvaluateHypotheses();
  void CollectHypotheses();
  MatchHyp* HypothesisFor(int32_t hypothesisIndex);
  int32_t RemoveDuplicateModelMatches(const MatchHyp& hypothesis);
  int32_t TriedCount(int32_t candidates) const;

  DescriptorDistanceFunction distance_ = DescriptorDistanceSse2;
  // Per model keypoint, the member that claims it while duplicates are removed.
  SimpleVector<int32_t> modelClaims_;
};

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
