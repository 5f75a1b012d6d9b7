// Pictures and helpers shared by the lossless codec tests.
#pragma once

#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <random>
#include <string>

#include "JpeglCodec.h"
#include "PeerTools.h"

namespace JpeglTest {

using namespace Kestrel::Jpeg;

using PeerTools::Bytes;
using PeerTools::Raw;

// Uniform has no branch of its own in MakeImage: it keeps the starting value 77 in every sample.
enum class Kind { Natural, Noise, Uniform };

// The same arguments give the same picture, since the generator is seeded on each call. Samples
// are interleaved by pixel, without row padding.
inline Raw MakeImage(Kind kind, int width, int height, int channels, unsigned seed = 1) {
  Raw raw;
  raw.Width = width;
  raw.Height = height;
  raw.Channels = channels;
  raw.Pixels.resize((size_t)width * height * channels);
  std::mt19937 rng(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) {
        int v = 77;
        if (kind == Kind::Noise) v = (int)(rng() & 0xFF);
        // The channel number shifts the phase of the sine, so channels differ. The 16-pixel
        // checkerboard adds 0 or 40 and the grain 0 to 6, so values stay between 68 and 234 and
        // the mask never wraps one into a false edge.
        if (kind == Kind::Natural)  // smooth shading, edges and a little grain
          v = (int)(128 + 60 * std::sin(x * 0.05 + c) * std::cos(y * 0.07) + ((x / 16 + y / 16) % 2) * 40 +
                    (int)(rng() % 7)) & 0xFF;
        raw.Pixels[((size_t)y * width + x) * channels + c] = (uint8_t)v;
      }
  return raw;
}

// Encode gives every component the same predictor and point transform.
struct EncodeSettings {
  int Predictor = 1;
  int PointTransform = 0;
  int RestartRows = 0;
  int Ppi = -1;
  const char* Comment = nullptr;
};

// Runs the encoder over a copy of the pixels (it shifts its planes in place).
inline int Encode(const Raw& raw, const EncodeSettings& s, Bytes* pOut) {
  // Zeroed memory, so the fields not set below start as zero or null. The structure and its planes
  // are released together by JpeglImageDataFree.
  JpeglImageData* data = static_cast<JpeglImageData*>(calloc(1, sizeof(JpeglImageData)));
  data->Width = raw.Width;
  data->Height = raw.Height;
  data->PixelDepth = 8 * raw.Channels;
  data->Ppi = s.Ppi;
  data->ComponentCount = raw.Channels;
  data->ComponentDepth = 8;
  size_t count = (size_t)raw.Width * raw.Height;
  for (int c = 0; c < raw.Channels; ++c) {
    data->HorzSampling[c] = data->VertSampling[c] = 1;
    data->SampleWidth[c] = raw.Width;
    data->SampleHeight[c] = raw.Height;
    data->PointTransform[c] = (uint8_t)s.PointTransform;
    data->Predictor[c] = (uint8_t)s.Predictor;
    data->Planes[c] = static_cast<uint8_t*>(malloc(count));
    // Splits interleaved pixels into planes: with three channels, sample k of plane 1 comes from
    // byte 3k + 1.
    for (size_t k = 0; k < count; ++k) data->Planes[c][k] = raw.Pixels[k * raw.Channels + c];
  }
  uint8_t* block = nullptr;
  int32_t length = 0;
  int r = JpeglEncodeMemoryEx(&block, &length, data, s.Comment, s.RestartRows);
  // On failure *pOut keeps its old content. The block is freed either way, which does nothing if
  // it is still null.
  if (r == 0) pOut->assign(block, block + length);
  free(block);
  JpeglImageDataFree(data, 1);
  return r;
}

inline Bytes Encode(const Raw& raw, const EncodeSettings& s) {
  Bytes out;
  int r = Encode(raw, s, &out);
  // Records the failure without stopping the test, and the caller gets an empty file.
  if (r != 0) ADD_FAILURE() << "encoder failed with " << r;
  return out;
}

// Our decoder with the colour rules, as 8-bit gray or RGB.
inline int Decode(const Bytes& file, Raw* pRaw) {
  JpeglSamples samples;
  int r = JpeglDecodeMemory(file.data(), file.size(), &samples);
  if (r != 0) return r;
  JpeglColour colour = JpeglChooseColour(samples.Frame);
  pRaw->Width = samples.Frame.Width;
  pRaw->Height = samples.Frame.Height;
  // Any choice other than Gray is written as three channels. The pixel buffer must have its full
  // size before JpeglWriteRows, which gets only a pointer and a row stride in bytes.
  pRaw->Channels = colour == JpeglColour::Gray ? 1 : 3;
  pRaw->Pixels.assign((size_t)pRaw->Width * pRaw->Height * pRaw->Channels, 0);
  return JpeglWriteRows(samples, colour, pRaw->Pixels.data(), (ptrdiff_t)pRaw->Width * pRaw->Channels);
}

// Pixels with the low bits that a point transform drops cleared.
inline Bytes Truncated(const Bytes& pixels, int pt) {
  Bytes out(pixels);
  // For pt = 2 the value 183 becomes 45 and then 180.
  for (uint8_t& b : out) b = (uint8_t)((b >> pt) << pt);
  return out;
}

}  // namespace JpeglTest
