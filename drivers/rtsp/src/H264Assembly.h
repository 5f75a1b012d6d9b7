// The H.264 decoder's record and its depacketising step, apart from decoding so the
// access units it builds can be looked at.
#pragma once

#include <stdint.h>

#include "FrameBuffer.h"
#include "PictureDelivery.h"
#include "RtpDecoders.h"

struct H264Decoder {
  Kestrel::Rtsp::DecoderCore Core;
  int32_t PacketizationMode = 0;
  int32_t ProfileLevelId = 0;
  Kestrel::Rtsp::FrameBuffer ParameterSets;  // start code + set, for each set
  Kestrel::Rtsp::FrameBuffer Fu;             // the FU-A NAL unit under assembly
  uint16_t FuNextSequence = 0;
  Kestrel::Rtsp::FrameBuffer AccessUnit;     // NAL units of one timestamp so far
  uint32_t AccessUnitTimestamp = 0;
  // Timestamps of the access units decoded last: a packet of one of them is late, a
  // duplicate or a stray, and decoding it again would hand out a second, broken
  // picture for the same instant.
  static constexpr int kDecodedKept = 8;
  uint32_t Decoded[kDecodedKept] = {};
  int DecodedCount = 0;
  bool HavePicture = false;                  // a picture of this stream was handed out
  uint32_t PictureTimestamp = 0;             // of the last picture handed out
  // The SSRC of the packets decoded so far. Another one is another sender, whose
  // parameter sets and references must not stay in the codec.
  bool HaveStream = false;
  uint32_t StreamSsrc = 0;
};

namespace Kestrel {
namespace Rtsp {

// Appends the NAL units of one packet's payload (single, STAP-A or FU-A) to the
// access unit. 0 or -1 with the packet's failure; the decoder stays usable.
KResult H264AppendPayload(H264Decoder* d, const uint8_t* payload, int length, uint16_t sequence);

}  // namespace Rtsp
}  // namespace Kestrel
