// The RTP/JPEG decoder's record and its assembling step, apart from decoding so the
// rebuilt images can be looked at. Each fragment carries its offset in the frame's
// scan data, so frames are assembled by offset within their timestamp whatever order
// the packets arrive in, a few frames at a time; a frame is finished once its first
// packet, its marker packet and every byte between have come. Frames are ordered by
// the numbers of their packets, not by their clock: finishing a frame abandons those
// numbered before it still open, and a packet numbered at or before the last packet
// of a finished frame is late. A lost fragment costs its own frame only. Every packet
// of a frame carries the same type, Q and size: one that does not agree with the
// frame's first packet is not of it (a forger's copy of the number, say), and is
// refused without harm to the frame. A
// frame holds only the bytes its fragments brought, put in order when it is finished,
// so a fragment far out costs no more than one near the start; how far out it may lie
// is bounded by the largest scan its header's size allows.
#pragma once

#include <stdint.h>

#include <map>
#include <vector>

#include "FrameBuffer.h"
#include "JpegHeaders.h"
#include "PictureDelivery.h"
#include "RtpDecoders.h"
#include "RtpNumbering.h"

namespace Kestrel {
namespace Rtsp {

struct JpegOpenFrame {
  bool Used = false;
  uint32_t Timestamp = 0;
  int64_t First = 0, Last = 0;           // the lowest and the highest number of its packets
  uint64_t Key = 0;                      // type, Q, width and height of its first packet
  bool HaveHeader = false;               // the offset 0 packet came
  JpegFrameHeader Header;                // its tables point into Tables
  uint8_t Tables[256] = {};
  bool HaveEnd = false;                  // the marker packet came
  uint32_t End = 0;                      // the scan's size, from the marker packet
  struct Fragment {
    uint32_t At = 0;      // where in Data
    uint32_t Length = 0;
    uint64_t Key = 0;     // of its packet: before the first packet comes, any is kept
    bool Last = false;    // of the marker packet
  };
  std::vector<uint8_t> Data;             // the fragments' bytes, as they came
  std::map<uint32_t, Fragment> Fragments;  // by offset in the scan
};

}  // namespace Rtsp
}  // namespace Kestrel

struct JpegRtpDecoder {
  Kestrel::Rtsp::DecoderCore Core;
  int32_t LastWidth = 0, LastHeight = 0;
  uint8_t QuantTables[256][128] = {};  // per Q below 128, built on first use
  bool QuantTableBuilt[256] = {};
  static constexpr int kOpenFrames = 4;
  Kestrel::Rtsp::JpegOpenFrame Open[kOpenFrames];
  Kestrel::Rtsp::RtpNumbering Numbers;
  bool HaveFinished = false;           // a frame was finished: packets numbered before its last are late
  uint32_t FinishedTimestamp = 0;
  int64_t FinishedLast = 0;            // the number of its last packet
  // The stream the frames are of: "older" means something within one stream only, so
  // packets of another SSRC (a stranger's followed before it) start afresh.
  bool HaveStream = false;
  uint32_t StreamSsrc = 0;
  Kestrel::Rtsp::FrameBuffer Image;    // the last frame finished, headers to EOI
  uint32_t PictureTimestamp = 0;       // of the last picture handed out
};

namespace Kestrel {
namespace Rtsp {

// Adds one packet to its frame; *pComplete is set when that finished the frame, which
// is then in d->Image with its headers and EOI.
KResult JpegAssemblePacket(JpegRtpDecoder* d, const RtpPacketHeader* packet, int32_t length, bool* pComplete);

}  // namespace Rtsp
}  // namespace Kestrel
