// Engines and images for the engine's tests, each released by its owner.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "KImageFile.h"
#include "KPixelFormat.h"
#include "OBEngineClass.h"
#include "OBImageHandles.h"
#include "OBOpenCv.h"

namespace EngineTest {

using Kestrel::Orbiscan::Internal::OBEngine;
using Image = std::unique_ptr<Kestrel::Images::KImage>;

struct FreeHandle {
  void operator()(Kestrel::KNativeObject* object) const { KObjectFree(object->GetHandle()); }
};
using EnginePtr = std::unique_ptr<OBEngine, FreeHandle>;

inline EnginePtr NewEngine() { return EnginePtr(new OBEngine()); }

inline Image NewImage(KPixelFormat format, int width, int height) {
  return Kestrel::Orbiscan::Internal::CreateImageWrapper(format, static_cast<uint32_t>(width),
                                                         static_cast<uint32_t>(height), 0, 0.0f, 0.0f);
}

inline cv::Mat View(const Kestrel::Images::KImage* image) { return Kestrel::Orbiscan::Internal::MatView(image); }

// An RGB image holding a copy of an 8-bit 3-channel matrix.
inline Image RgbImageOf(const cv::Mat& rgb) {
  Image image = NewImage(kpfRgb, rgb.cols, rgb.rows);
  rgb.copyTo(View(image.get()));
  return image;
}

// A picture of the shared data as RGB, resized; empty when the file cannot be read.
inline cv::Mat LoadRgb(const std::string& path, int width, int height) {
  HKImage loaded = nullptr, rgb = nullptr;
  if (KImageCreateFromFileA(path.c_str(), nullptr, &loaded) < 0) return cv::Mat();
  Image file = Kestrel::Orbiscan::Internal::AdoptImage(loaded);
  if (KImageCreateFromImage(kpfRgb, 0, file->GetHandle(), &rgb) < 0) return cv::Mat();
  Image converted = Kestrel::Orbiscan::Internal::AdoptImage(rgb);
  cv::Mat out;
  cv::resize(View(converted.get()), out, cv::Size(width, height), 0, 0, cv::INTER_AREA);
  return out;
}

}  // namespace EngineTest
