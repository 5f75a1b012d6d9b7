// The RTP/JPEG decoder's record and its assembling step, apart from decoding so the
// rebuilt images can be looked at.
#pragma once

#include <stdint.h>

#include "FrameBuffer.h"
#include "PictureDelivery.h"
#include "RtpDecoders.h"

struct JpegRtpDecoder {
  Kestrel::Rtsp::DecoderCore Core;
  int32_t LastWidth = 0, LastHeight = 0;
  uint8_t QuantTables[256][128] = {};  // per Q below 128, built on first use
  bool QuantTableBuilt[256] = {};
  Kestrel::Rtsp::FrameBuffer Image;    // the JPEG image under assembly
  bool Assembling = false;
  uint32_t NextOffset = 0;             // fragment offset the next packet must carry
  uint32_t Timestamp = 0;
};

namespace Kestrel {
namespace Rtsp {

// Adds one packet to the image under assembly; *pComplete is set when the marker
// packet finished an image with no hole, which is then in d->Image with its EOI.
KResult JpegAssemblePacket(JpegRtpDecoder* d, const RtpPacketHeader* packet, int32_t length, bool* pComplete);

}  // namespace Rtsp
}  // namespace Kestrel
