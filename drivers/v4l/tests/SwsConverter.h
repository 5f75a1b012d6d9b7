// libswscale converting the same captured layouts to R, G, B, as the outside
// reference for the driver's own conversions: full-range BT.601, chroma taken from
// the nearest sample so that both sides see the same chroma per pixel.
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <vector>

namespace V4lTest {

class SwsConverter {
 public:
  // `planar`: planar with V before U; else packed Y0 U Y1 V. `fast`: swscale's own
  // default path (limited range, its SIMD code) instead of the exact reference, for
  // timing against what a caller would normally get.
  SwsConverter(uint32_t width, uint32_t height, bool planar, bool fast = false)
      : width_(width), height_(height), planar_(planar) {
    int flags = fast ? SWS_FAST_BILINEAR : SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
    context_ = sws_getContext(int(width), int(height), planar ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUYV422, int(width),
                              int(height), AV_PIX_FMT_RGB24, flags, nullptr, nullptr, nullptr);
    if (!context_ || fast) return;
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    sws_setColorspaceDetails(context_, bt601, 1, bt601, 1, 0, 1 << 16, 1 << 16);
  }
  ~SwsConverter() { sws_freeContext(context_); }
  SwsConverter(const SwsConverter&) = delete;
  SwsConverter& operator=(const SwsConverter&) = delete;

  bool Ready() const { return context_ != nullptr; }

  // A frame laid out as the device delivers it, rows of `stride` bytes.
  void Convert(const uint8_t* src, size_t stride, uint8_t* rgb) const {
    const uint8_t* planes[4] = {src, nullptr, nullptr, nullptr};
    int strides[4] = {int(stride), 0, 0, 0};
    if (planar_) {
      size_t chromaStride = stride / 2;
      const uint8_t* vPlane = src + stride * height_;
      const uint8_t* uPlane = vPlane + chromaStride * (height_ / 2);
      planes[1] = uPlane;
      planes[2] = vPlane;
      strides[1] = strides[2] = int(chromaStride);
    }
    uint8_t* out[4] = {rgb, nullptr, nullptr, nullptr};
    int outStrides[4] = {int(width_ * 3), 0, 0, 0};
    sws_scale(context_, planes, strides, 0, int(height_), out, outStrides);
  }

 private:
  uint32_t width_, height_;
  bool planar_;
  SwsContext* context_ = nullptr;
};

}  // namespace V4lTest
