#include <opencv2/imgproc.hpp>

#include "OBGeometry.h"
#include "OBOpenCv.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

bool HsvPlanes::Init(int width, int height) {
  if (!Hsv32f.empty() && Hsv32f.cols == width && Hsv32f.rows == height) return true;
  Release();
  CvGuard([&] {
    Hue.create(height, width, CV_32FC1);
    Saturation.create(height, width, CV_32FC1);
    Value.create(height, width, CV_32FC1);
    Planes[0] = Hue;
    Planes[1] = Saturation;
    Planes[2] = Value;
    Hsv32f.create(height, width, CV_32FC3);
    Hsv8u.create(height, width, CV_8UC3);
  });
  return true;
}

bool HsvPlanes::Compute(const cv::Mat& image) {
  CvGuard([&] {
    cv::cvtColor(image, Hsv8u, cv::COLOR_BGR2HSV);
    Hsv8u.convertTo(Hsv32f, CV_32F, 1.0, 0.0);
    // Split into the existing planes so that Planes[] keeps sharing them.
    cv::Mat planes[3] = {Hue, Saturation, Value};
    cv::split(Hsv32f, planes);
  });
  return true;
}

void HsvPlanes::Release() {
  if (Hue.empty()) return;
  Hue.release();
  Saturation.release();
  Value.release();
  Hsv32f.release();
  Hsv8u.release();
  // The plane views would otherwise keep the released pixels alive and in use.
  for (cv::Mat& plane : Planes) plane.release();
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
