// Pixel comparison for the decoding tests: frame images as packed RGB rows, PPM files,
// and PSNR.
#pragma once

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "KImage.h"

namespace RtpTest {

struct Rgb {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;  // width x 3 bytes a row, no padding
};

inline Rgb FromImage(HKObject image) {
  Rgb out;
  uint32_t w = 0, h = 0, stride = 0;
  void* pixels = nullptr;
  KImageGetWidth(image, &w);
  KImageGetHeight(image, &h);
  KImageGetStride(image, &stride);
  KImageGetPixels(image, &pixels);
  out.Width = (int)w;
  out.Height = (int)h;
  out.Pixels.resize((size_t)w * 3 * h);
  for (uint32_t y = 0; y < h; ++y) memcpy(&out.Pixels[(size_t)y * w * 3], (uint8_t*)pixels + (size_t)y * stride, w * 3);
  return out;
}

// A binary PPM (P6, maxval 255) as djpeg writes it.
inline Rgb FromPpm(const std::string& bytes) {
  Rgb out;
  int maxval = 0, consumed = 0;
  if (sscanf(bytes.c_str(), "P6 %d %d %d%n", &out.Width, &out.Height, &maxval, &consumed) != 3 || maxval != 255)
    return Rgb();
  size_t size = (size_t)out.Width * 3 * out.Height;
  if (bytes.size() < (size_t)consumed + 1 + size) return Rgb();
  out.Pixels.assign(bytes.begin() + consumed + 1, bytes.begin() + consumed + 1 + size);
  return out;
}

// Peak signal-to-noise ratio in dB; 0 for different sizes, 99 for equal pictures.
inline double Psnr(const Rgb& a, const Rgb& b) {
  if (a.Width != b.Width || a.Height != b.Height || a.Pixels.size() != b.Pixels.size() || a.Pixels.empty()) return 0;
  double sum = 0;
  for (size_t i = 0; i < a.Pixels.size(); ++i) {
    double d = (double)a.Pixels[i] - b.Pixels[i];
    sum += d * d;
  }
  if (sum == 0) return 99;
  return 10 * log10(255.0 * 255.0 / (sum / a.Pixels.size()));
}

}  // namespace RtpTest
