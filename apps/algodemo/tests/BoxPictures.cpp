/*
 * Gives the tests their pictures and outlines, and measures how far a found outline lies from a
 * separately computed SIFT result. The reference corners are computed on first use and kept for
 * the rest of the run.
 */
#include "BoxPictures.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <opencv2/imgcodecs.hpp>

#include "SiftReference.h"
#include "TestData.h"

namespace AlgoTest {

std::unique_ptr<Kestrel::Images::wxKImage> LoadPicture(const char* name) {
  const std::string path = KTest::DataFile(name);
  if (path.empty()) return nullptr;
  return std::unique_ptr<Kestrel::Images::wxKImage>(
      Kestrel::Images::wxKImage::FromFile(wxString::FromUTF8(path.c_str())));
}

std::vector<wxPoint> Rectangle(int left, int top, int right, int bottom) {
  return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

std::vector<wxPoint> InsetOutline(const Kestrel::Images::wxKImage& image, int inset) {
  // The last pixel is at width - 1, so a 100 x 80 picture with an inset of 5 gives corners from
  // (5, 5) to (94, 74).
  const int right = static_cast<int>(image.GetWidth()) - 1 - inset;
  const int bottom = static_cast<int>(image.GetHeight()) - 1 - inset;
  return Rectangle(inset, inset, right, bottom);
}

double DistanceToSceneReference(const std::vector<wxPoint>& outline) {
  // The reference is worked out once: SIFT over both pictures takes a while.
  static const std::vector<cv::Point2f> reference = [] {
    const cv::Mat model = cv::imread(KTest::DataFile("box.png"), cv::IMREAD_GRAYSCALE);
    const cv::Mat scene = cv::imread(KTest::DataFile("box_in_scene.png"), cv::IMREAD_GRAYSCALE);
    // An unreadable picture leaves the reference empty for the whole run, and every distance is
    // then infinite.
    if (model.empty() || scene.empty()) return std::vector<cv::Point2f>();
    return KTest::SiftMappedCorners(model, scene);
  }();
  if (reference.size() != 4 || outline.size() != 4) return std::numeric_limits<double>::infinity();
  double worst = 0;
  for (size_t i = 0; i < 4; ++i)
    worst = std::max(worst, std::hypot<double>(outline[i].x - reference[i].x, outline[i].y - reference[i].y));
  return worst;
}

}  // namespace AlgoTest
