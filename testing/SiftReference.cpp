/*
 * Matches SIFT descriptors between two pictures, fits a homography to the matches that survive and
 * sends the model's corners through it; a stage left with too little returns the empty result.
 */
#include "SiftReference.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>

namespace KTest {

std::vector<cv::Point2f> SiftMappedCorners(const cv::Mat& model, const cv::Mat& scene) {
  cv::Ptr<cv::SIFT> sift = cv::SIFT::create();
  std::vector<cv::KeyPoint> modelPoints, scenePoints;
  cv::Mat modelDescriptors, sceneDescriptors;
  sift->detectAndCompute(model, cv::noArray(), modelPoints, modelDescriptors);
  sift->detectAndCompute(scene, cv::noArray(), scenePoints, sceneDescriptors);
  std::vector<cv::Point2f> mapped;
  if (modelDescriptors.empty() || sceneDescriptors.empty()) return mapped;
  cv::BFMatcher matcher(cv::NORM_L2);
  std::vector<std::vector<cv::DMatch>> knn;
  matcher.knnMatch(modelDescriptors, sceneDescriptors, knn, 2);
  std::vector<cv::Point2f> from, to;
  // A match counts only when clearly nearer than the runner-up: distances 140 and 200 pass (140 <
  // 150), 160 and 200 do not. A one-descriptor scene offers no runner-up.
  for (const auto& pair : knn)
    if (pair.size() == 2 && pair[0].distance < 0.75f * pair[1].distance) {
      from.push_back(modelPoints[pair[0].queryIdx].pt);
      to.push_back(scenePoints[pair[0].trainIdx].pt);
    }
  // Each pair fixes two of a homography's eight degrees of freedom, so four is the least.
  if (from.size() < 4) return mapped;
  const cv::Mat homography = cv::findHomography(from, to, cv::RANSAC, 3.0);
  if (homography.empty()) return mapped;
  const float right = static_cast<float>(model.cols - 1), bottom = static_cast<float>(model.rows - 1);
  const std::vector<cv::Point2f> corners = {{0, 0}, {right, 0}, {right, bottom}, {0, bottom}};
  cv::perspectiveTransform(corners, mapped, homography);
  return mapped;
}

}  // namespace KTest
