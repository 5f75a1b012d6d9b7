// The matcher on real pictures: the box learned from box.png is found in
// box_in_scene.png where SIFT, the ratio test and a RANSAC homography put it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>

#include "KmsfExtractor.h"
#include "KmsfMatcher.h"
#include "KmsfTestImages.h"
#include "OBImageMedia.h"
#include "TestData.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

void Extract(const TestImage& picture, FtrTemplateKMSF& out) {
  FtrExtracorKMSF extractor;
  ImageMedia media(picture.get());
  int32_t extracted = 0;
  extractor.Extract(&media, &out, &extracted);
  ASSERT_EQ(extracted, 1);
}

// Where SIFT puts the model's corners in the scene: nearest two neighbours by L2,
// the ratio test at 0.75, and a RANSAC homography with a 3 px threshold.
std::vector<cv::Point2f> SiftCorners(const cv::Mat& model, const cv::Mat& scene,
                                     const std::vector<cv::Point2f>& corners) {
  cv::Ptr<cv::SIFT> sift = cv::SIFT::create();
  std::vector<cv::KeyPoint> km, ks;
  cv::Mat dm, ds;
  sift->detectAndCompute(model, cv::noArray(), km, dm);
  sift->detectAndCompute(scene, cv::noArray(), ks, ds);
  std::vector<std::vector<cv::DMatch>> knn;
  cv::BFMatcher(cv::NORM_L2).knnMatch(dm, ds, knn, 2);
  std::vector<cv::Point2f> from, to;
  for (const auto& m : knn)
    if (m.size() == 2 && m[0].distance < 0.75f * m[1].distance) {
      from.push_back(km[m[0].queryIdx].pt);
      to.push_back(ks[m[0].trainIdx].pt);
    }
  const cv::Mat H = cv::findHomography(from, to, cv::RANSAC, 3);
  std::vector<cv::Point2f> mapped;
  if (!H.empty()) cv::perspectiveTransform(corners, mapped, H);
  return mapped;
}

// A model point in the test picture by a record's similarity.
void MapModelPoint(const MatchRecord& r, double x, double y, double* px, double* py) {
  const double c = std::cos(r.angle), s = std::sin(r.angle), dx = x - r.centerX, dy = y - r.centerY;
  *px = r.scale * (dx * c - dy * s + r.centerX) + r.shiftX;
  *py = r.scale * (dx * s + dy * c + r.centerY) + r.shiftY;
}

}  // namespace

TEST(KmsfMatcherRealPictures, BoxLandsWhereSiftPutsIt) {
  KTEST_REQUIRE_DATA(boxPath, "box.png");
  KTEST_REQUIRE_DATA(scenePath, "box_in_scene.png");
  const TestImage box = ReadPicture(boxPath), scene = ReadPicture(scenePath);
  ASSERT_TRUE(box && scene);
  FtrTemplateKMSF boxTemplate, sceneTemplate;
  Extract(box, boxTemplate);
  Extract(scene, sceneTemplate);

  FtrMatcherKMSF matcher;
  matcher.SetTestTemplate(&sceneTemplate);
  IMatchingDetails* out = nullptr;
  matcher.Match(&boxTemplate, &out);
  const MatchingDetailsKMSF& details = matcher.details;
  const MatchRecord* best = details.records[0];
  for (int32_t i = 1; i < details.count; ++i)
    if (details.records[i]->score > best->score) best = details.records[i];
  std::printf("box %u keypoints, scene %u; best record: score %.0f, %d pairs, angle %.3f, scale %.3f\n",
              boxTemplate.Count(), sceneTemplate.Count(), best->score, best->pairs.GetCount(), best->angle,
              best->scale);
  ASSERT_GT(best->pairs.GetCount(), 0) << "the box was not found";

  // The similarity must fit the pairs it was built from.
  double pairErrors = 0.0;
  for (int32_t i = 0; i < best->pairs.GetCount(); ++i) {
    const KeypointPair& p = *best->pairs.Get(i);
    double px, py;
    MapModelPoint(*best, boxTemplate.X[p.modelIndex], boxTemplate.Y[p.modelIndex], &px, &py);
    pairErrors += std::hypot(px - sceneTemplate.X[p.testIndex], py - sceneTemplate.Y[p.testIndex]);
  }
  const double meanPairError = pairErrors / best->pairs.GetCount();
  std::printf("mean distance of the record's pairs from its similarity: %.2f px\n", meanPairError);
  EXPECT_LT(meanPairError, 3.0);

  const cv::Mat boxView = View(box), sceneView = View(scene);
  const float w = static_cast<float>(boxView.cols), h = static_cast<float>(boxView.rows);
  const std::vector<cv::Point2f> corners = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  const std::vector<cv::Point2f> sift = SiftCorners(boxView, sceneView, corners);
  ASSERT_EQ(sift.size(), 4u);
  const double diagonal = std::max(cv::norm(sift[0] - sift[2]), cv::norm(sift[1] - sift[3]));
  // The box stands in the scene with some perspective (its top edge is shorter
  // than its bottom, about 8 %), which no similarity follows: the best similarity through the
  // four SIFT corners alone misses one by 8 px, and the matcher's similarity follows
  // its keypoints, which lie towards the right of the box. So every corner within
  // 8 % of the diagonal and the corners on average within 4 %.
  double total = 0.0;
  for (size_t i = 0; i < corners.size(); ++i) {
    double px, py;
    MapModelPoint(*best, corners[i].x, corners[i].y, &px, &py);
    const double off = std::hypot(px - sift[i].x, py - sift[i].y);
    total += off;
    std::printf("corner %zu: matcher (%.1f, %.1f), SIFT (%.1f, %.1f), %.1f px apart of a %.0f px diagonal\n", i, px,
                py, sift[i].x, sift[i].y, off, diagonal);
    EXPECT_LT(off, 0.08 * diagonal) << "corner " << i;
  }
  EXPECT_LT(total / 4, 0.04 * diagonal);
}
