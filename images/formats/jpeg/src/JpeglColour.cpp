/*
 * Decides how the components of a decoded lossless JPEG are to be read as colour, then turns the
 * sample planes into 8-bit rows. JpeglChooseColour works from header facts in the JpeglFrame
 * alone, and its answer goes to JpeglWriteRows together with the samples. Gray gives one byte a
 * pixel, the other supported kinds give R, G, B in that order.
 */
#include "JpeglCodec.h"

namespace Kestrel {
namespace Jpeg {

namespace {

inline uint8_t Clamp(int32_t v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

// JFIF's YCbCr to RGB in 16-bit fixed point, rounded the way baseline decoders do,
// so a lossless YCbCr file gives the colours a lossy one would.
constexpr int kScaleBits = 16;
constexpr int32_t kHalf = 1 << (kScaleBits - 1);
// Adding 0.5 before the cast rounds to nearest for positive x only, so the green line negates the
// result instead of passing a negative factor. Fix(1.40200) is 91881.
constexpr int32_t Fix(double x) { return (int32_t)(x * (1 << kScaleBits) + 0.5); }

}  // namespace

JpeglColour JpeglChooseColour(const JpeglFrame& frame) {
  if (frame.ComponentCount == 1) return JpeglColour::Gray;
  if (frame.ComponentCount != 3) return JpeglColour::Unsupported;
  // An Adobe marker outranks JFIF, and the guesses further down run only when neither was seen.
  if (frame.SawAdobe) {
    if (frame.AdobeTransform == 0) return JpeglColour::Rgb;
    if (frame.AdobeTransform == 1) return JpeglColour::YCbCr;
    return JpeglColour::Unsupported;
  }
  if (frame.SawJfif) return JpeglColour::YCbCr;
  // Nine-bit samples in three full-resolution components without a colour marker are
  // the reversible transform other lossless encoders write for RGB input.
  bool fullResolution = frame.Sampling[0] == 0x11 && frame.Sampling[1] == 0x11 && frame.Sampling[2] == 0x11;
  if (frame.Precision == 9 && fullResolution) return JpeglColour::ReversibleRgb;
  if (frame.Ids[0] == 'R' && frame.Ids[1] == 'G' && frame.Ids[2] == 'B') return JpeglColour::Rgb;
  return JpeglColour::YCbCr;
}

int JpeglWriteRows(const JpeglSamples& samples, JpeglColour colour, uint8_t* pRows, ptrdiff_t stride) {
  const JpeglFrame& f = samples.Frame;
  if (colour == JpeglColour::Unsupported) return kJpeglUnsupported;
  // The reversible form needs nine bits because its differences are stored with 0x100 added; the
  // other kinds put each result in one byte.
  if (colour == JpeglColour::ReversibleRgb ? f.Precision != 9 : f.Precision > 8) return kJpeglUnsupported;
  const int w = f.Width;
  for (int y = 0; y < f.Height; ++y) {
    uint8_t* out = pRows + (ptrdiff_t)y * stride;
    if (colour == JpeglColour::Gray) {
      const uint16_t* s = samples.Planes[0].data() + (size_t)y * samples.Stride[0];
      const int pt = f.PointTransform[0];
      for (int x = 0; x < w; ++x) out[x] = (uint8_t)(s[x] << pt);
      continue;
    }
    const uint16_t* s0 = samples.Planes[0].data() + (size_t)y * samples.Stride[0];
    const uint16_t* s1 = samples.Planes[1].data() + (size_t)y * samples.Stride[1];
    const uint16_t* s2 = samples.Planes[2].data() + (size_t)y * samples.Stride[2];
    const int p0 = f.PointTransform[0], p1 = f.PointTransform[1], p2 = f.PointTransform[2];
    switch (colour) {
      case JpeglColour::Rgb:
        for (int x = 0; x < w; ++x) {
          out[3 * x] = (uint8_t)(s0[x] << p0);
          out[3 * x + 1] = (uint8_t)(s1[x] << p1);
          out[3 * x + 2] = (uint8_t)(s2[x] << p2);
        }
        break;
      case JpeglColour::YCbCr:
        for (int x = 0; x < w; ++x) {
          int32_t yy = (uint8_t)(s0[x] << p0);
          int32_t cb = (int32_t)(uint8_t)(s1[x] << p1) - 128;
          int32_t cr = (int32_t)(uint8_t)(s2[x] << p2) - 128;
          // With a luma of 100 and a Cr sample of 255, cr is 127 and the red term 178, so the sum
          // of 278 is clamped to 255.
          out[3 * x] = Clamp(yy + ((Fix(1.40200) * cr + kHalf) >> kScaleBits));
          out[3 * x + 1] = Clamp(yy + ((-Fix(0.34414) * cb - Fix(0.71414) * cr + kHalf) >> kScaleBits));
          out[3 * x + 2] = Clamp(yy + ((Fix(1.77200) * cb + kHalf) >> kScaleBits));
        }
        break;
      default:  // reversible: luma-like sum and two offset differences from green
        for (int x = 0; x < w; ++x) {
          int32_t c0 = (int32_t)(s0[x] << p0), c1 = (int32_t)(s1[x] << p1), c2 = (int32_t)(s2[x] << p2);
          // R 200, G 100, B 50 arrive as c0 112, c1 206, c2 356: (562 - 512) >> 2 is 12, so g is
          // 100 and the differences give back 200 and 50.
          int32_t g = c0 - ((c1 + c2 - 0x200) >> 2);
          out[3 * x] = (uint8_t)(c2 - 0x100 + g);
          out[3 * x + 1] = (uint8_t)g;
          out[3 * x + 2] = (uint8_t)(c1 - 0x100 + g);
        }
        break;
    }
  }
  return 0;
}

}  // namespace Jpeg
}  // namespace Kestrel
