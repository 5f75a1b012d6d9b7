// The main road on real pictures: a model learned from box.png is found again in
// box_in_scene.png where an independent SIFT pipeline puts the box, and is not found
// in pictures without it.
#include <cstdio>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>

#include "RecognitionFixtures.h"

namespace EngineTest {
namespace {

// The model picture's corners mapped by SIFT + ratio test + RANSAC homography.
std::vector<cv::Point2f> SiftCorners(const cv::Mat& model, const cv::Mat& scene) {
  cv::Ptr<cv::SIFT> sift = cv::SIFT::create();
  std::vector<cv::KeyPoint> k1, k2;
  cv::Mat d1, d2;
  sift->detectAndCompute(model, cv::noArray(), k1, d1);
  sift->detectAndCompute(scene, cv::noArray(), k2, d2);
  cv::BFMatcher matcher(cv::NORM_L2);
  std::vector<std::vector<cv::DMatch>> knn;
  matcher.knnMatch(d1, d2, knn, 2);
  std::vector<cv::Point2f> from, to;
  for (const auto& m : knn)
    if (m.size() == 2 && m[0].distance < 0.75f * m[1].distance) {
      from.push_back(k1[m[0].queryIdx].pt);
      to.push_back(k2[m[0].trainIdx].pt);
    }
  const cv::Mat h = cv::findHomography(from, to, cv::RANSAC, 3.0);
  const float r = static_cast<float>(model.cols - 1), b = static_cast<float>(model.rows - 1);
  std::vector<cv::Point2f> corners = {{0, 0}, {r, 0}, {r, b}, {0, b}}, mapped;
  if (h.empty()) return mapped;
  cv::perspectiveTransform(corners, mapped, h);
  return mapped;
}

TEST(RecognitionRealPictures, BoxIsFoundInItsSceneWhereSiftPutsIt) {
  Image box = LoadPicture("box.png"), scene = LoadPicture("box_in_scene.png");
  if (!box || !scene) GTEST_SKIP() << "box.png or box_in_scene.png not in the test data";
  EnginePtr engine = NewEngine();
  ModelPtr model = LearnWhole(engine.get(), box.get());
  AddModel(engine.get(), model, 7);
  KBool recognised = K_FALSE;
  engine->Recognize(scene.get(), nullptr, &recognised);
  ASSERT_TRUE(recognised);
  ASSERT_GE(engine->GetRecognitionDetailsCount(), 1);
  const OBRecognitionDetails* best = engine->GetRecognitionDetails(0);
  EXPECT_EQ(7u, best->modelId);
  const std::vector<cv::Point2f> sift = SiftCorners(GrayOf(box.get()), GrayOf(scene.get()));
  ASSERT_EQ(4u, sift.size());
  const double diagonal = std::hypot(sift[0].x - sift[2].x, sift[0].y - sift[2].y);
  const double error = CornerError(PointsOf(best->shape), sift);
  std::printf("box in scene: score %.1f, type %d, corner error %.1f px of diagonal %.1f\n", best->score,
              best->transformType, error, diagonal);
  EXPECT_LT(error, 0.05 * diagonal);
}

TEST(RecognitionRealPictures, BoxIsNotFoundInPicturesWithoutIt) {
  Image box = LoadPicture("box.png");
  if (!box) GTEST_SKIP() << "box.png not in the test data";
  EnginePtr engine = NewEngine();
  ModelPtr model = LearnWhole(engine.get(), box.get());
  AddModel(engine.get(), model, 1);
  for (const char* name : {"home.jpg", "building.jpg", "baboon.jpg"}) {
    Image other = LoadPicture(name);
    if (!other) continue;
    KBool recognised = K_TRUE;
    engine->Recognize(other.get(), nullptr, &recognised);
    double top = 0;
    for (int32_t i = 0; i < engine->GetRecognitionDetailsCount(); ++i)
      top = std::max(top, engine->GetRecognitionDetails(i)->score);
    std::printf("%s: %d results, best score %.1f\n", name, engine->GetRecognitionDetailsCount(), top);
    EXPECT_FALSE(recognised) << name;
  }
}

}  // namespace
}  // namespace EngineTest
