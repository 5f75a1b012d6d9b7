// Pictures and helpers for the associative-memory tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "AssocMemory.h"
#include "KImage.h"
#include "KImageClasses.h"
#include "KImageFile.h"
#include "OBOpenCv.h"
#include "TestData.h"

namespace AmTest {

// A gray copy of a picture of the shared data, or an empty matrix when it is missing.
inline cv::Mat LoadGray(const std::string& name) {
  // A missing picture, a failed load and a failed conversion all end in an empty matrix, which
  // lets callers skip their test.
  const std::string path = KTest::DataFile(name);
  if (path.empty()) return cv::Mat();
  HKImage loaded = nullptr, gray = nullptr;
  if (KImageCreateFromFileA(path.c_str(), nullptr, &loaded) < 0) return cv::Mat();
  const KResult r = KImageCreateFromImage(kpfGrayscale, 0, loaded, &gray);
  // Freed before the conversion result is looked at, so that the loaded image is released on both
  // paths.
  KObjectFree(loaded);
  if (r < 0) return cv::Mat();
  std::unique_ptr<Kestrel::Images::KImage> image(Kestrel::Images::KImage::FromHandle(gray, true));
  // The clone owns its pixels. It is needed because the image is destroyed on return.
  return Kestrel::Orbiscan::Internal::MatView(image.get()).clone();
}

// A deterministic textured picture: smooth blobs of several sizes, so that windows
// differ from each other at every level of the memory.
inline cv::Mat Texture(int width, int height, unsigned seed) {
  cv::Mat m(height, width, CV_8UC1);
  // Unsigned arithmetic wraps by definition, so a seed gives the same picture on every platform
  // with 32-bit unsigned.
  unsigned s = seed * 2654435761u + 1;
  std::vector<float> fx(6), fy(6), ph(6);
  for (int k = 0; k < 6; ++k) {
    s = s * 1103515245u + 12345u;
    // Frequencies run from 0.02 to 0.13 radians per pixel, which are waves of about 314 down to 48
    // pixels.
    fx[k] = 0.02f + (s >> 16) % 100 / 900.0f;
    s = s * 1103515245u + 12345u;
    fy[k] = 0.02f + (s >> 16) % 100 / 900.0f;
    s = s * 1103515245u + 12345u;
    ph[k] = (s >> 16) % 628 / 100.0f;
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float v = 0;
      for (int k = 0; k < 6; ++k) v += std::sin(fx[k] * x + ph[k]) * std::cos(fy[k] * y - ph[k]);
      // Six products of sine and cosine sum to at most 6 either way, so values stay between 8 and
      // 248 and don't clip.
      m.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(128 + 20 * v);
    }
  return m;
}

// Throws when the memory has no root; tests rely on that.
inline std::vector<uint8_t> Blob(const Kestrel::Orbiscan::Internal::AssociativeMemory& memory) {
  std::vector<uint8_t> b(memory.GetSize());
  uint32_t n = 0;
  memory.Serialize(b.data(), static_cast<uint32_t>(b.size()), &n);
  b.resize(n);
  return b;
}

// Writes the low byte first whatever the host's byte order: 0xffffff00 becomes 00 ff ff ff. The
// four bytes must already exist in the vector.
inline void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutU64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint64_t GetU64(const std::vector<uint8_t>& b, size_t at) {
  uint64_t v = 0;
  // Widened before the shift, since shifting a promoted int by 32 or more is undefined.
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(b[at + i]) << (8 * i);
  return v;
}
inline uint32_t GetU32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return v;
}

}  // namespace AmTest
