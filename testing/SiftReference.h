// Where an independent pipeline puts a learned picture in a scene: OpenCV's SIFT
// keypoints, Lowe's ratio test and a RANSAC homography. Tests of recognition (the
// engine's and the GUI layer's) check the outlines they get against these corners.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace KTest {

// The four corners of `model` (top-left, top-right, bottom-right, bottom-left, at pixel
// centres) mapped into `scene`; empty when no homography is found. Both pictures are
// 8-bit grey.
std::vector<cv::Point2f> SiftMappedCorners(const cv::Mat& model, const cv::Mat& scene);

}  // namespace KTest
