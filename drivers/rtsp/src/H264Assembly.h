// The H.264 decoder's record and its depacketising step, apart from decoding so the
// access units it builds can be looked at.
#pragma once

#include <stdint.h>

#include <vector>

#include "FrameBuffer.h"
#include "PictureDelivery.h"
#include "RtpDecoders.h"
#include "RtpNumbering.h"

struct H264Decoder {
  Kestrel::Rtsp::DecoderCore Core;
  int32_t PacketizationMode = 0;
  int32_t ProfileLevelId = 0;
  Kestrel::Rtsp::FrameBuffer ParameterSets;  // start code + set, for each set
  uint32_t KnownSps = 0;                     // bit i: the session or the stream gave SPS i
  Kestrel::Rtsp::FrameBuffer Fu;             // the FU-A NAL unit under assembly
  uint16_t FuNextSequence = 0;
  Kestrel::Rtsp::FrameBuffer AccessUnit;     // NAL units of one timestamp so far
  uint32_t AccessUnitTimestamp = 0;
  // Pictures are ordered by the numbers of their packets (extended), not by their
  // clock. A packet numbered at or before one taken already is late, a duplicate or a
  // forger's copy of a number the stream had: decoding it would hand out a second,
  // broken picture. A packet refused as not fitting takes no number, so the stream's
  // own packet of that number still fits after it.
  Kestrel::Rtsp::RtpNumbering Numbers;
  bool HaveTaken = false;
  int64_t LastTaken = 0;                     // of the packet taken last
  // What the packet taken last changed, while that can be put back: a second packet
  // of its number that fits as well takes its place, so a forger's copy sent just
  // before the stream's own packet does not shut it out. Not once it finished a
  // fragmented unit or a unit was decoded.
  struct TakenLast {
    bool Undoable = false;
    uint64_t Digest = 0;       // of its payload, to tell a copy of it
    int AccessUnitSize = 0;    // before it
    int FuSize = 0;
    uint16_t FuNextSequence = 0;
    int64_t AccessUnitFirst = 0;
  };
  TakenLast Last;
  // Packets of the unit being assembled numbered past the next one taken, held (as
  // copies) until that one comes: a forger's packets numbered just ahead of the
  // stream take numbers first, and the stream's own packets of those numbers come
  // after them. A few at most, and none past a packet of another unit.
  static constexpr int kHeldPackets = 3;
  struct HeldPacket {
    std::vector<uint32_t> Storage;  // aligned for the header
    uint32_t Length = 0;
    int64_t Number = 0;
  };
  std::vector<HeldPacket> Held;
  // The instant of the unit decoded last. Packets numbered after it that come back
  // to that instant, right after it or amid the next unit, are the stream's only when
  // its clock stepped back by one picture exactly; a forger's packets numbered just
  // after the stream's, with its clock, look the same. They are held (in number
  // order, a bounded run) until a packet of another instant tells: numbered within
  // the run, it is the stream's own, and the run was another's and goes; numbered
  // after it, the run was the stream's and goes on first.
  bool HaveClosed = false;
  uint32_t ClosedTimestamp = 0;
  static constexpr int kDoubtfulPackets = 64;
  std::vector<HeldPacket> Doubtful;
  int64_t AccessUnitFirst = 0;               // of the open unit's first packet
  bool HavePicture = false;                  // a picture of this stream was handed out
  int64_t PictureNumber = 0;                 // of the first packet of the last picture handed out
  uint32_t PictureTimestamp = 0;             // of the last picture handed out
  // The SSRC of the packets decoded so far. Another one is another sender, whose
  // parameter sets and references must not stay in the codec.
  bool HaveStream = false;
  uint32_t StreamSsrc = 0;
};

namespace Kestrel {
namespace Rtsp {

// Whether a packet's payload header agrees with the unit being assembled: a valid NAL
// unit header of a type this decoder takes, and, while a fragmented unit is open,
// the packet of its next number one of its fragments. 0, or -1 with why it does not;
// nothing changes either way.
KResult H264CheckPayload(const H264Decoder* d, const uint8_t* payload, int length, uint16_t sequence);
// The same, with the fragmented unit as it was: open or not, and the number of its
// next fragment.
KResult H264CheckPayloadAt(const H264Decoder* d, bool fuOpen, uint16_t fuNextSequence, const uint8_t* payload,
                           int length, uint16_t sequence);
// Appends the NAL units of one packet's payload (single, STAP-A or FU-A) to the
// access unit. 0 or -1 with the packet's failure; the decoder stays usable.
KResult H264AppendPayload(H264Decoder* d, const uint8_t* payload, int length, uint16_t sequence);

}  // namespace Rtsp
}  // namespace Kestrel
