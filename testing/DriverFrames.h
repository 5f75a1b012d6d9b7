// What driver tests read back from a capture entry: the image copied out row by row
// (then freed), and the text of the calling thread's last error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KError.h"
#include "KImage.h"
#include "KObject.h"

namespace KTest {

struct CapturedFrame {
  int result = 0;
  bool present = false;
  KPixelFormat format = 0;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;  // rows without padding
};

// The frame a GetFrame entry gave: its result and, when it made one, the image.
inline CapturedFrame TakeFrame(int result, HKObject image) {
  CapturedFrame frame;
  frame.result = result;
  if (!image) return frame;
  frame.present = true;
  uint32_t stride = 0;
  void* pixels = nullptr;
  KImageGetPixelFormat(image, &frame.format);
  KImageGetWidth(image, &frame.width);
  KImageGetHeight(image, &frame.height);
  KImageGetStride(image, &stride);
  KImageGetPixels(image, &pixels);
  size_t row = frame.width * (frame.format == kpfRgb ? 3u : 1u);
  for (uint32_t y = 0; y < frame.height; y++) {
    const uint8_t* p = static_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * stride;
    frame.pixels.insert(frame.pixels.end(), p, p + row);
  }
  KObjectFree(image);
  return frame;
}

inline std::wstring LastErrorText() {
  KChar text[1024] = L"";
  HKError error = KErrorGetLast();
  if (error) KErrorGetMessageW(error, text);
  return text;
}

}  // namespace KTest
