// The learned-box pictures of the shared data as the engine wrappers meet them: box.png
// learned through the learning part with the outline a user would draw (the picture
// inset by 5 pixels), generalised and added for recognition, and box_in_scene.png to
// find it in. The reference for where it lies is the SIFT and RANSAC mapping of the
// picture's corners into the scene.
#pragma once

#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "wxKImage.h"
#include "wxOBEngine.h"

namespace KGuiTest {

constexpr uint32_t kBoxModelId = 7;

struct BoxScene {
  // NULL when a picture is not in the data folder.
  static std::unique_ptr<BoxScene> Load();

  // Learns the box into a new model, generalises it and adds the result; returns the
  // engine's update status of the learned outline.
  int32_t LearnAndAdd();
  // The four corners of box.png mapped into the scene; empty without a homography.
  std::vector<cv::Point2f> ReferenceCorners() const;

  std::unique_ptr<Kestrel::Images::wxKImage> box, scene;
  // The models go after the engine that holds them (an added model is the engine's
  // until the engine lets it go).
  std::unique_ptr<Kestrel::Orbiscan::wxOBModel> learned, generalized;
  std::unique_ptr<Kestrel::Orbiscan::wxOBEngine> engine;
};

// The largest distance between an outline's vertices and the reference corners, in
// order; infinite when the counts differ.
double CornerDistance(const std::vector<KPointD>& outline, const std::vector<cv::Point2f>& reference);

std::vector<KPointD> PointsOf(const Kestrel::Orbiscan::wxOBShape& shape);

}  // namespace KGuiTest
