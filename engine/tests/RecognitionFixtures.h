// Pictures, learned models and recognitions for the engine's recognition tests.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "EngineFixtures.h"
#include "ModelFixtures.h"
#include "TestData.h"
#include "KParameter.h"
#include "OBEngineParameters.h"
#include "Thrown.h"

namespace EngineTest {

using Kestrel::Orbiscan::Internal::OBRecognitionDetails;

// A data picture as stored (gray pictures stay gray); NULL when absent.
inline Image LoadPicture(const std::string& name) {
  const std::string path = KTest::DataFile(name);
  if (path.empty()) return nullptr;
  HKImage loaded = nullptr;
  if (KImageCreateFromFileA(path.c_str(), nullptr, &loaded) < 0) return nullptr;
  return Kestrel::Orbiscan::Internal::AdoptImage(loaded);
}

inline Image GrayImageOf(const cv::Mat& gray) {
  Image image = NewImage(kpfGrayscale, gray.cols, gray.rows);
  gray.copyTo(View(image.get()));
  return image;
}

inline cv::Mat GrayOf(const Kestrel::Images::KImage* image) {
  HKImage handle = nullptr;
  EXPECT_GE(KImageCreateFromImage(kpfGrayscale, 0, const_cast<HKObject>(image->GetHandle()), &handle), 0);
  Image gray = Kestrel::Orbiscan::Internal::AdoptImage(handle);
  return View(gray.get()).clone();
}

// One item learned from the whole picture (the frame outline); the model is the caller's.
inline ModelPtr LearnWhole(OBEngine* engine, Kestrel::Images::KImage* picture) {
  ModelPtr model = NewModel();
  uint32_t id = 0;
  int32_t status = 0;
  engine->UpdateModel(model.get(), picture, 1, nullptr, nullptr, &id, &status);
  EXPECT_EQ(1, status);
  return model;
}

// Models added to an engine come back to their creator unlocked when the engine
// goes: a shelf declared before the engine outlives it and frees them after it.
using ModelShelf = std::vector<ModelPtr>;

// Adds the model under id; the shelf keeps it.
inline void AddModel(OBEngine* engine, ModelPtr& model, uint32_t id, ModelShelf& shelf) {
  engine->AddModel(model.get(), id);
  shelf.push_back(std::move(model));
}

inline std::vector<KPointD> PointsOf(const Kestrel::Orbiscan::Internal::OBShape& shape) { return shape.Points(); }

// The largest distance between corresponding corners.
inline double CornerError(const std::vector<KPointD>& a, const std::vector<cv::Point2f>& b) {
  double worst = 1e300;
  if (a.size() != b.size()) return worst;
  worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::hypot(a[i].X - b[i].x, a[i].Y - b[i].y));
  return worst;
}

}  // namespace EngineTest

namespace EngineTest {

// A seeded picture of overlapping shapes of many grey levels: plenty of keypoints
// without any data file.
inline cv::Mat TexturedPicture(int width, int height, uint64_t seed) {
  cv::RNG rng(seed);
  cv::Mat picture(height, width, CV_8UC1, cv::Scalar(rng.uniform(60, 200)));
  for (int i = 0; i < width * height / 400; ++i) {
    const cv::Point c(rng.uniform(0, width), rng.uniform(0, height));
    const cv::Scalar level(rng.uniform(0, 256));
    if (i % 2)
      cv::circle(picture, c, rng.uniform(3, 18), level, cv::FILLED, cv::LINE_AA);
    else
      cv::rectangle(picture, c, c + cv::Point(rng.uniform(4, 30), rng.uniform(4, 30)), level, cv::FILLED);
  }
  cv::GaussianBlur(picture, picture, cv::Size(3, 3), 0.8);
  return picture;
}

inline Image MaskOf(const cv::Mat& mask) { return GrayImageOf(mask); }

}  // namespace EngineTest

namespace EngineTest {

// Sets one engine parameter through the parameter table, as callers do.
template <class T>
inline void SetParameter(OBEngine* engine, uint16_t id, T value) {
  ASSERT_EQ(0, KObjectSetParameter(engine->GetHandle(), KParameterIdMake(kpcValue, 0, id), &value)) << id;
}

}  // namespace EngineTest
