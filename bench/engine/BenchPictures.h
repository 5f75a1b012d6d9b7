// The pictures the engine's benchmarks share: data files as gray matrices, images
// over them, and the frames with the box turned and scaled on home.jpg.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "OBEngineClass.h"
#include "OBImageHandles.h"
#include "OBOpenCv.h"

namespace EngineBench {

using Kestrel::Orbiscan::Internal::CreateImageWrapper;
using Kestrel::Orbiscan::Internal::ImagePtr;
using Kestrel::Orbiscan::Internal::MatView;

inline std::string DataFile(const char* name) {
  const char* dir = std::getenv("KESTREL_TEST_DATA");
  return std::string(dir ? dir : KESTREL_DEFAULT_DATA_DIR) + "/" + name;
}

inline cv::Mat Gray(const char* name) { return cv::imread(DataFile(name), cv::IMREAD_GRAYSCALE); }

inline ImagePtr ImageOf(const cv::Mat& gray) {
  ImagePtr image = CreateImageWrapper(kpfGrayscale, static_cast<uint32_t>(gray.cols),
                                      static_cast<uint32_t>(gray.rows), 0, 0.0f, 0.0f);
  gray.copyTo(MatView(image.get()));
  return image;
}

// The box turned by 0, 40, 130 and 250 degrees at scale 0.9 on home.jpg, 640 x 480.
inline std::vector<cv::Mat> Frames() {
  const cv::Mat box = Gray("box.png");
  cv::Mat home;
  cv::resize(Gray("home.jpg"), home, cv::Size(640, 480), 0, 0, cv::INTER_AREA);
  std::vector<cv::Mat> frames;
  for (double degrees : {0.0, 40.0, 130.0, 250.0}) {
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(box.cols / 2.0f, box.rows / 2.0f), degrees, 0.9);
    m.at<double>(0, 2) += 320 - box.cols / 2.0;
    m.at<double>(1, 2) += 240 - box.rows / 2.0;
    cv::Mat warped, mask, frame = home.clone();
    cv::warpAffine(box, warped, m, home.size());
    cv::warpAffine(cv::Mat(box.size(), CV_8UC1, cv::Scalar(255)), mask, m, home.size(), cv::INTER_NEAREST);
    warped.copyTo(frame, mask);
    frames.push_back(frame);
  }
  return frames;
}

inline bool HaveData() { return !Gray("box.png").empty() && !Gray("home.jpg").empty(); }

}  // namespace EngineBench
