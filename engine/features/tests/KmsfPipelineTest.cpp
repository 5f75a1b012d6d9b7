// The keypoint pipeline on pictures whose keypoints are known: blobs, pictures too
// small or too flat for any, symmetric patterns, and the order of its result.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KmsfPipeline.h"
#include "KmsfTestImages.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

struct MatrixDeleter {
  void operator()(FloatMatrix* m) const { FreeFloatMatrix(m); }
};
using Matrix = std::unique_ptr<FloatMatrix, MatrixDeleter>;

// The picture as the extractor hands it over: bytes / 255.
Matrix UnitMatrix(const cv::Mat& gray) {
  Matrix m(CreateFloatMatrix(gray.rows, gray.cols));
  for (int r = 0; r < gray.rows; ++r)
    for (int c = 0; c < gray.cols; ++c) m->rowPtr[r][c] = gray.at<uint8_t>(r, c) / 255.0f;
  return m;
}

std::vector<Keypoint> Detect(KeypointPipeline& p, const cv::Mat& gray) {
  Matrix m = UnitMatrix(gray);
  std::vector<Keypoint> out;
  for (Keypoint* k = p.Run(*m); k != nullptr; k = k->previous) out.push_back(*k);
  return out;
}

}  // namespace

TEST(KmsfPipeline, PicturesWithoutStructureGiveNoKeypoints) {
  const struct {
    int width, height;
    uint8_t value;
  } cases[] = {{64, 64, 0}, {64, 64, 128}, {64, 48, 255}, {13, 13, 90}};
  for (const auto& c : cases) {
    KeypointPipeline p;
    EXPECT_TRUE(Detect(p, cv::Mat(c.height, c.width, CV_8UC1, cv::Scalar(c.value))).empty())
        << c.width << "x" << c.height << " of " << int(c.value);
  }
}

TEST(KmsfPipeline, OctavesStopBelowThirteenPixels) {
  const struct {
    int width, height, octaves;
  } cases[] = {{12, 12, 0}, {12, 400, 0}, {400, 12, 0}, {13, 13, 1}, {25, 25, 1}, {26, 26, 2}, {640, 480, 6}};
  for (const auto& c : cases) {
    KeypointPipeline p;
    p.Prepare(c.width, c.height);
    EXPECT_EQ(p.OctaveCount(), c.octaves) << c.width << "x" << c.height;
  }
  // A 12-pixel picture is not even filtered: a blob in it still gives nothing.
  KeypointPipeline p;
  EXPECT_TRUE(Detect(p, BlobPicture(12, 12, 6, 6, 2, 2)).empty());
}

// One blob: keypoints at its centre whose scale follows the blob's sigma.
TEST(KmsfPipeline, BlobGivesKeypointsAtItsCentreWithItsScale) {
  for (double sigma : {3.0, 6.0, 12.0}) {
    const int side = static_cast<int>(sigma * 12) + 32;
    const double centre = side / 2.0 + 0.3;
    KeypointPipeline p;
    const std::vector<Keypoint> found = Detect(p, BlobPicture(side, side, centre, centre, sigma, sigma));
    ASSERT_FALSE(found.empty()) << sigma;
    const Keypoint* best = nullptr;
    for (const Keypoint& k : found) {
      const double d = std::hypot(k.x - centre, k.y - centre);
      if (d < 2.0 && (best == nullptr || std::fabs(k.scale - sigma) < std::fabs(best->scale - sigma))) best = &k;
    }
    ASSERT_NE(best, nullptr) << "no keypoint at the centre for sigma " << sigma;
    EXPECT_NEAR(best->scale, sigma, 0.2 * sigma);
    for (const Keypoint& k : found) {
      EXPECT_LT(std::hypot(k.x - centre, k.y - centre), 0.25 * sigma + 1.5) << sigma;
    }
  }
}

// An elongated blob is the same turned by half a turn: its two dominant directions
// are opposite, at one position.
TEST(KmsfPipeline, PointSymmetricPatternGivesOppositeDirectionsAtOnePosition) {
  KeypointPipeline p;
  const std::vector<Keypoint> found = Detect(p, BlobPicture(96, 96, 48, 48, 7, 3.5));
  bool pair = false;
  for (size_t i = 0; i < found.size(); ++i)
    for (size_t j = 0; j < found.size(); ++j) {
      if (found[i].x != found[j].x || found[i].y != found[j].y) continue;
      const double turn = std::remainder(found[i].angle - found[j].angle, 2 * M_PI);
      if (std::fabs(std::fabs(turn) - M_PI) < 0.1) pair = true;
    }
  EXPECT_TRUE(pair) << found.size() << " keypoints";
}

TEST(KmsfPipeline, ExtremumAcceptsEqualNeighboursAndEdgeTestRejectsAPlateau) {
  Matrix plateau(CreateFloatMatrix(8, 8));
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) plateau->rowPtr[r][c] = 5.0f;
  KeypointPipeline p;
  EXPECT_TRUE(p.IsLocalExtremum(5.0f, *plateau, 4, 4));
  EXPECT_FALSE(p.PassesEdgeTest(*plateau, 4, 4));
  plateau->rowPtr[3][5] = 5.5f;
  EXPECT_FALSE(p.IsLocalExtremum(5.0f, *plateau, 4, 4));
  // A round peak passes the edge test, a ridge does not.
  Matrix peak(CreateFloatMatrix(8, 8)), ridge(CreateFloatMatrix(8, 8));
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      peak->rowPtr[r][c] = -float((r - 4) * (r - 4) + (c - 4) * (c - 4));
      ridge->rowPtr[r][c] = -float((r - 4) * (r - 4)) - 0.01f * float((c - 4) * (c - 4));
    }
  EXPECT_TRUE(p.PassesEdgeTest(*peak, 4, 4));
  EXPECT_FALSE(p.PassesEdgeTest(*ridge, 4, 4));
}

// The result is the keypoint detected last; its previous links end at the pool's
// first record, and a second detection reuses the pool from its start.
TEST(KmsfPipeline, ResultRunsFromTheLastKeypointBackToTheFirst) {
  cv::Mat picture(120, 160, CV_8UC1, cv::Scalar(30));
  for (int i = 0; i < 6; ++i) {
    const cv::Mat blob = BlobPicture(160, 120, 20 + 24 * i, 30 + 10 * i, 2.0 + i, 2.0 + i, 0, 200);
    picture = cv::max(picture, blob);
  }
  KeypointPipeline p;
  Matrix m = UnitMatrix(picture);
  Keypoint* last = p.Run(*m);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->next->previous, last) << "the record after the result is the free one";
  int count = 0;
  Keypoint* first = last;
  for (Keypoint* k = last; k != nullptr; k = k->previous, ++count) first = k;
  EXPECT_EQ(first->previous, nullptr);
  // Octaves are searched in increasing order, so scales grow along the detection.
  EXPECT_GE(last->scale, first->scale);

  Matrix again = UnitMatrix(picture);
  Keypoint* second = p.Run(*again);
  ASSERT_EQ(second, last) << "the same picture fills the same records";
  int secondCount = 0;
  for (Keypoint* k = second; k != nullptr; k = k->previous) ++secondCount;
  EXPECT_EQ(secondCount, count);
}

TEST(KmsfPipeline, PoolGrowsBeyondItsFirstThousandRecords) {
  // A field of small blobs gives more keypoints than the 1001 preallocated records.
  cv::Mat picture(240, 240, CV_8UC1, cv::Scalar(0));
  for (int y = 6; y < 240; y += 8)
    for (int x = 6; x < 240; x += 8) cv::circle(picture, {x, y}, 2, cv::Scalar(180 + (x * 7 + y * 3) % 70), -1);
  KeypointPipeline p;
  const std::vector<Keypoint> found = Detect(p, picture);
  EXPECT_GT(found.size(), 1001u);
  for (const Keypoint& k : found) {
    ASSERT_TRUE(std::isfinite(k.x) && std::isfinite(k.y) && std::isfinite(k.scale));
    ASSERT_GE(k.angle, -3.1416f);
    ASSERT_LE(k.angle, 3.1416f);
  }
}

TEST(KmsfPipeline, SizeChangeRestoresTheDefaults) {
  KeypointPipeline p;
  p.Prepare(64, 64);
  p.params.intervals = 3;
  p.params.edgeRatio = 2.0f;
  p.Prepare(64, 64);
  EXPECT_EQ(p.params.intervals, 3) << "the same size keeps what was set";
  p.Prepare(80, 64);
  EXPECT_EQ(p.params.intervals, 4);
  EXPECT_EQ(p.params.edgeRatio, 10.0f);
}

TEST(KmsfPipeline, DescriptorsAreUnitVectorsClampedAndQuantised) {
  KeypointPipeline p;
  const std::vector<Keypoint> found = Detect(p, BlobPicture(96, 96, 40, 52, 5, 5));
  ASSERT_FALSE(found.empty());
  for (const Keypoint& k : found) {
    double sum = 0;
    int nonZero = 0;
    for (int i = 0; i < 128; ++i) {
      sum += double(k.descriptor[i]) * k.descriptor[i];
      nonZero += k.descriptor[i] != 0;
      // The clamp at 0.2 before the second normalisation bounds every byte.
      ASSERT_LE(k.descriptor[i], 255);
    }
    EXPECT_GT(nonZero, 4);
    // Quantised at 512 per unit: the byte vector's length is about 512.
    EXPECT_NEAR(std::sqrt(sum), 512.0, 40.0);
  }
}

TEST(NormalizeVector, UnitLengthAndZeroStaysZero) {
  float v[4] = {3, 0, 4, 0};
  NormalizeVector(v, 4);
  EXPECT_FLOAT_EQ(v[0], 0.6f);
  EXPECT_FLOAT_EQ(v[2], 0.8f);
  float z[3] = {0, 0, 0};
  NormalizeVector(z, 3);
  EXPECT_EQ(z[0], 0.0f);
  EXPECT_EQ(z[2], 0.0f);
}
