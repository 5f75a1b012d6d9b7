// The RTP/JPEG decoder's record and its assembling step, apart from decoding so the
// rebuilt images can be looked at. Each fragment carries its offset in the frame's
// scan data, so frames are assembled by offset within their timestamp whatever order
// the packets arrive in, a few frames at a time. Frames are ordered by the numbers of
// their packets, not by their clock: finishing a frame abandons those numbered before
// it still open, and a packet numbered at or before the last packet of a finished
// frame is late. A lost fragment costs its own frame only. Every packet of a frame
// carries the same type, Q and size: one that does not agree with the frame's first
// packet is not of it, and is refused without harm to the frame. Every distinct packet
// of a place in the scan is kept, up to kCopies (the camera's own among a forger's
// copies that agree with the frame): the frame is whole once a chain of them runs
// from offset 0 to a marker packet's end, and is built with the first kept at each
// place; when the decoder reports damage, with the second where a place has more, and
// so on. A frame that no build decodes whole is opened again, for further packets,
// until a later frame finishes; it is never handed out damaged. A frame holds only the
// bytes its fragments brought, put in order when it is built, so a fragment far out
// costs no more than one near the start; how far out it may lie is bounded by the
// largest scan its header's size allows.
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
  static constexpr int kCopies = 4;
  bool Used = false;
  uint32_t Timestamp = 0;
  int64_t First = 0, Last = 0;           // the lowest and the highest number of its packets
  uint64_t Key = 0;                      // type, Q, width and height of its first packet
  bool HaveHeader = false;               // an offset 0 packet came
  bool HaveEnd = false;                  // a marker packet came
  struct Fragment {
    uint32_t At = 0, Length = 0;  // what followed its main header, in Data
    uint32_t ScanAt = 0;          // where its scan bytes begin in that: past a first packet's tables
    uint64_t Key = 0;     // of its packet: before the first packet comes, any is kept
    bool Last = false;    // of the marker packet
    // Of a first packet: the frame header it gives, its tables in Data (TablesIn) or
    // the standard ones of its Q.
    JpegFrameHeader Header;
    bool TablesIn = false, SharedTable = false;
  };
  std::vector<uint8_t> Data;             // the fragments' bytes, as they came
  std::multimap<uint32_t, Fragment> Fragments;  // by offset in the scan, those of one offset as they came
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
  // The frame finished last, kept to be built otherwise or opened again, and what was
  // finished before it.
  Kestrel::Rtsp::JpegOpenFrame Built;
  int BuiltCopy = 0;
  bool BuiltMore = false;              // a place of it holds more than BuiltCopy + 1
  bool HadFinished = false;
  uint32_t HadFinishedTimestamp = 0;
  int64_t HadFinishedLast = 0;
  uint32_t PictureTimestamp = 0;       // of the last picture handed out
};

namespace Kestrel {
namespace Rtsp {

// Adds one packet to its frame; *pComplete is set when that finished the frame, which
// is then in d->Image with its headers and EOI, built with the first fragment kept at
// each place.
KResult JpegAssemblePacket(JpegRtpDecoder* d, const RtpPacketHeader* packet, int32_t length, bool* pComplete);
// The frame finished last into d->Image, built with the next fragment kept at each
// place where there are more; false when no other build of it is whole.
bool JpegBuildAgain(JpegRtpDecoder* d);
// The frame finished last, no build of which decoded whole, is open again for further
// packets, as though it had not been finished.
void JpegReopen(JpegRtpDecoder* d);

}  // namespace Rtsp
}  // namespace Kestrel
