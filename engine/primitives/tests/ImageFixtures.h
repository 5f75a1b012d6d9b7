// Small images for the tests, each owned by its wrapper.
#pragma once

#include <memory>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "KImage.h"
#include "KImageClasses.h"
#include "OBImageMedia.h"
#include "OBOpenCv.h"

using TestImage = std::unique_ptr<Kestrel::Images::KImage>;

// Stride 0 is the default; the tests that rely on it see rows padded to a multiple of four bytes.
// A failed creation is recorded and gives a null pointer, so the calling test goes on.
inline TestImage MakeImage(KPixelFormat format, uint32_t width, uint32_t height, uint32_t stride = 0) {
  HKImage h = nullptr;
  const KResult r = KImageCreate(format, width, height, stride, 0.0f, 0.0f, &h);
  EXPECT_EQ(0, r) << std::hex << format;
  if (r < 0) return nullptr;
  return TestImage(Kestrel::Images::KImage::FromHandle(h, true));
}

// A gray image filled with `value` (padding included).
inline TestImage MakeGray(uint32_t width, uint32_t height, uint8_t value = 0, uint32_t stride = 0) {
  TestImage image = MakeImage(kpfGrayscale, width, height, stride);
  const ::KImage* r = reinterpret_cast<const ::KImage*>(image->GetHandle());
  // The cast to size_t comes before the product, so large images do not wrap in 32 bits.
  memset(r->Planes[0], value, static_cast<size_t>(r->Stride) * r->Height);
  return image;
}

// The matrix shares the image's pixels, so the image must outlive it.
inline cv::Mat View(const TestImage& image) { return Kestrel::Orbiscan::Internal::MatView(image.get()); }
