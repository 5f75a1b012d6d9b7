// Pictures for the keypoint tests: toolkit images made from OpenCV matrices or read
// from the shared data, and drawn test patterns.
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "KImage.h"
#include "KImageClasses.h"
#include "KImageFile.h"
#include "OBImageHandles.h"
#include "OBOpenCv.h"

using TestImage = std::unique_ptr<Kestrel::Images::KImage>;

inline TestImage MakeImage(KPixelFormat format, uint32_t width, uint32_t height) {
  HKImage h = nullptr;
  const KResult r = KImageCreate(format, width, height, 0, 0.0f, 0.0f, &h);
  EXPECT_EQ(0, r) << std::hex << format;
  if (r < 0) return nullptr;
  return Kestrel::Orbiscan::Internal::AdoptImage(h);
}

inline cv::Mat View(const TestImage& image) { return Kestrel::Orbiscan::Internal::MatView(image.get()); }

// An 8-bit gray or three-channel picture with the matrix's pixels.
inline TestImage FromMat(const cv::Mat& m) {
  TestImage image = MakeImage(m.channels() == 1 ? kpfGrayscale : kpfRgb, m.cols, m.rows);
  if (image) m.copyTo(View(image));
  return image;
}

// A picture file through the image-format registry, or NULL.
inline TestImage ReadPicture(const std::string& path) {
  HKImage h = nullptr;
  if (KImageCreateFromFileA(path.c_str(), nullptr, &h) < 0) return nullptr;
  return Kestrel::Orbiscan::Internal::AdoptImage(h);
}

// A dark picture with a bright Gaussian blob of the given sigmas at (cx, cy).
inline cv::Mat BlobPicture(int width, int height, double cx, double cy, double sigmaX, double sigmaY,
                           double background = 20, double peak = 230) {
  cv::Mat m(height, width, CV_8UC1);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double dx = (x - cx) / sigmaX, dy = (y - cy) / sigmaY;
      m.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(background + (peak - background) * std::exp(-0.5 * (dx * dx + dy * dy)));
    }
  return m;
}
