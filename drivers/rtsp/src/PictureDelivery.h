// What both depacketisers share: the decoder set-up, decoding one assembled frame and
// delivering the picture as a packed RGB image.
#pragma once

#include <stdint.h>

#include "KObject.h"
#include "KTypes.h"

struct AVCodecContext;
struct AVFrame;
struct AVCodec;
struct SwsContext;

namespace Kestrel {
namespace Rtsp {

// What the scaler was made for: a picture of another size, format, matrix or range
// needs a new one.
struct ScalerKey {
  int Width = 0, Height = 0, Format = -1, Colorspace = -1, Range = -1;
  bool operator==(const ScalerKey& o) const {
    return Width == o.Width && Height == o.Height && Format == o.Format && Colorspace == o.Colorspace &&
           Range == o.Range;
  }
};

struct DecoderCore {
  const AVCodec* Codec = nullptr;
  AVCodecContext* Context = nullptr;
  AVFrame* Frame = nullptr;
  SwsContext* Scaler = nullptr;  // kept while ScalerKey stays
  ScalerKey Key;
  AVFrame* Rgb = nullptr;        // the converted picture, padded as libswscale writes it
};

// Finds the decoder (missingText when absent), allocates context and picture, lets
// configure set codec options, and opens it ("Could not open codec").
KResult OpenDecoderCore(DecoderCore* core, int codecId, const wchar_t* missingText,
                        const uint8_t* extradata, int extradataLength);
void CloseDecoderCore(DecoderCore* core);

// Decodes one whole frame (data needs AV_INPUT_BUFFER_PADDING_SIZE readable bytes past
// length, zero) and delivers any picture it yields.
KResult DecodeAndDeliver(DecoderCore* core, const uint8_t* data, int length, HKObject* phFrameImage,
                         int32_t* pGotPicture);

}  // namespace Rtsp
}  // namespace Kestrel
