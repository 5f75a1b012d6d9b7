// The JPEG headers RTP/JPEG (RFC 2435) leaves out of its payload, rebuilt in front of
// the scan data: quantisation tables from Q, the frame and scan headers and the
// standard Huffman tables.
#pragma once

#include <stdint.h>

#include "FrameBuffer.h"

namespace Kestrel {
namespace Rtsp {

// The luminance then chrominance table for Q 0..127 (ITU-T T.81 Annex K tables scaled
// as RFC 2435 gives), in the zigzag order DQT stores them in.
void JpegQuantTablesForQ(int q, uint8_t tables[128]);

struct JpegFrameHeader {
  int Type = 0;            // RTP/JPEG type: 0 is 4:2:2, 1 is 4:2:0 (+64 with restart markers)
  int Width = 0, Height = 0;
  int RestartInterval = 0; // 0: no DRI segment
  const uint8_t* Luma = nullptr;
  int LumaBytes = 64;      // 128: 16-bit entries
  const uint8_t* Chroma = nullptr;
  int ChromaBytes = 64;
};

// The most scan data a frame of this RTP/JPEG type and size can hold: every
// coefficient of every block coded with the longest codes of the standard Huffman
// tables, every byte stuffed, a restart marker after every MCU. Fragments beyond it
// are no frame's of that header.
int64_t JpegMaxScanBytes(int type, int width, int height);

// SOI, DQT (two), DRI when needed, SOF0, the four DHT segments and SOS.
bool JpegWriteHeaders(const JpegFrameHeader& header, FrameBuffer* out);

}  // namespace Rtsp
}  // namespace Kestrel
