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
  // Judge a unit built more than one way: Probe alone, Trial following the units Core
  // is given. Opened when first needed, closed after kTrialIdleUnits units built one
  // way only.
  Kestrel::Rtsp::DecoderCore Probe, Trial;
  static constexpr int kTrialIdleUnits = 300;
  int TrialIdleUnits = 0;
  int32_t PacketizationMode = 0;
  int32_t ProfileLevelId = 0;
  Kestrel::Rtsp::FrameBuffer ParameterSets;  // start code + set, for each set
  uint32_t KnownSps = 0;                     // bit i: the session or the stream gave SPS i
  Kestrel::Rtsp::FrameBuffer Fu;             // the FU-A NAL unit under assembly
  uint16_t FuNextSequence = 0;
  Kestrel::Rtsp::FrameBuffer AccessUnit;     // the unit being built, NAL units start coded
  // Pictures are ordered by the numbers of their packets (extended), not by their
  // clock. The open unit is one timestamp's packets up to its marker packet, every
  // distinct packet of each number kept (up to kCopies: the stream's own among a
  // forger's copies, sent before it or after it) until the unit closes; a packet of
  // its timestamp numbered past the marker packet is not of it (a forger's, numbered
  // where the next unit begins). Once the marker packet is in, the unit is built in
  // number order from the packets that fit it, of each number first those after which
  // the next number's packets fit, then as they came. Where that leaves a number more
  // than one packet, each build in turn (the first of each number, then the second
  // where there is one, and so on) is decoded in the trial codecs first, and only one
  // they decode whole goes on to Core, so a forged build never sits among its
  // references. A picture no build decodes whole waits for further packets of its
  // numbers until a packet of a later unit comes, and is dropped then: never handed out
  // damaged. A packet numbered at or before the last unit closed is late, a duplicate
  // or a forger's copy: decoding it would hand out a second, broken picture. So is
  // one of another timestamp numbered at or before the open unit's last (its marker
  // packet's once that came): the stream numbers its units one after another. A unit
  // back on the timestamp closed last is the stream's only when its clock stepped
  // back by one picture exactly, and a forger's numbered just after the stream's
  // looks the same: it is not decoded at its marker packet but once a packet of
  // another timestamp comes numbered after it, and one numbered among or before its
  // packets drops it instead, without closing its numbers. A packet back on the
  // timestamp closed last while a unit of another one is open is dropped.
  Kestrel::Rtsp::RtpNumbering Numbers;
  static constexpr int kCopies = 4;
  struct UnitPacket {
    int64_t Number = 0;
    uint32_t At = 0, Length = 0;  // its payload in UnitBytes
    bool Marker = false;
  };
  std::vector<UnitPacket> UnitPackets;       // by number, those of one number as they came
  Kestrel::Rtsp::FrameBuffer UnitBytes;
  bool UnitOpen = false;
  bool UnitMarked = false;                   // its marker packet (or a copy) came: it may be whole
  int64_t UnitEnd = 0;                       // the lowest number of a marker packet; none is of it after
  bool UnitDecoded = false;                  // given to the codec once
  uint32_t AccessUnitTimestamp = 0;
  int64_t AccessUnitFirst = 0;               // of the open unit's first packet
  bool HaveClosed = false;
  int64_t ClosedLast = 0;                    // the highest number of the last unit closed
  uint32_t ClosedTimestamp = 0;              // and its instant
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

// A fragmented unit as a packet is judged against: open or not, its NAL header, and
// the number of its next fragment.
struct H264FuState {
  bool Open = false;
  uint8_t Nal = 0;
  uint16_t Next = 0;
};
H264FuState H264FuStateOf(const H264Decoder* d);
// The fragmented unit once the packet, which fits it, is appended.
H264FuState H264FuStateAfter(const H264FuState& fu, const uint8_t* payload, int length, uint16_t sequence);

// Whether a packet's payload header agrees with the unit being assembled: a valid NAL
// unit header of a type this decoder takes, and, while a fragmented unit is open,
// the packet of its next number one of its fragments. 0, or -1 with why it does not;
// nothing changes either way.
KResult H264CheckPayload(const H264Decoder* d, const uint8_t* payload, int length, uint16_t sequence);
// The same, against the fragmented unit fu.
KResult H264CheckPayloadAt(const H264Decoder* d, const H264FuState& fu, const uint8_t* payload, int length,
                           uint16_t sequence);
// Builds the open unit into AccessUnit, of each number the copy-th packet that fits
// (ranked as the decoder ranks them); false when that is not whole, *more when another
// copy builds it otherwise.
bool H264BuildUnit(H264Decoder* d, int copy, bool* more);
// Appends the NAL units of one packet's payload (single, STAP-A or FU-A) to the
// access unit. 0 or -1 with the packet's failure; the decoder stays usable.
KResult H264AppendPayload(H264Decoder* d, const uint8_t* payload, int length, uint16_t sequence);

}  // namespace Rtsp
}  // namespace Kestrel
