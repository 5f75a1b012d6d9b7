// Pictures, learned models and recognitions for the engine's recognition tests.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "EngineFixtures.h"
#include "ModelFixtures.h"
#include "TestData.h"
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

// Adds the model under id (the engine then owns it).
inline void AddModel(OBEngine* engine, ModelPtr& model, uint32_t id) {
  engine->AddModel(model.get(), id);
  model.release();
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
