// Marker segments shared by the lossless JPEG coder and the WSQ codestream: SOI/EOI,
// the JFIF APP0 segment, the lossless frame (SOF3) and scan (SOS) headers, Huffman
// table and comment segments, and skipping a segment. Fields are big-endian (T.81).
// Writers append through the buffer writers (block, capacity, current length);
// readers consume through the buffer readers (cursor, end). Marker codes are passed
// in, so WSQ uses the table and comment routines with its own codes.
#pragma once

#include <stdint.h>

namespace Kestrel {
namespace Codec {

constexpr uint16_t kMarkerSoi = 0xFFD8;
constexpr uint16_t kMarkerEoi = 0xFFD9;
constexpr uint16_t kMarkerApp0 = 0xFFE0;
constexpr uint16_t kMarkerApp14 = 0xFFEE;
constexpr uint16_t kMarkerCom = 0xFFFE;
constexpr uint16_t kMarkerSof3 = 0xFFC3;
constexpr uint16_t kMarkerDht = 0xFFC4;
constexpr uint16_t kMarkerSos = 0xFFDA;
constexpr uint16_t kMarkerDri = 0xFFDD;

struct JfifHeader {
  uint16_t Version;    // 0x0102
  char Identifier[5];  // "JFIF" and a zero byte
  uint8_t Units;       // 0 none, 1 dots per inch
  uint16_t XDensity;
  uint16_t YDensity;
  uint8_t XThumbnail;  // thumbnails are not supported: 0
  uint8_t YThumbnail;
};

struct JpeglFrameHeader {
  uint8_t P;  // sample precision
  uint16_t Y;
  uint16_t X;
  uint8_t Nf;
  uint8_t C[4];
  uint8_t HV[4];  // horizontal factor in the high nibble, vertical in the low one
  uint8_t Tq[4];
};

struct JpeglScanHeader {
  uint8_t Ns;
  uint8_t Cs[4];
  uint8_t Tda[4];  // Td in the high nibble, Ta in the low one
  uint8_t Ss;      // predictor selection value
  uint8_t Se;
  uint8_t Ahl;     // Ah in the high nibble, point transform Al in the low one
};

// Marker codes are written with BufferPutUInt16.
int MarkerWrite(uint16_t marker, uint8_t* block, int32_t capacity, int32_t* pLength);

// When neither density is -1: the units and both densities; else units and densities 0.
// -2 when the record cannot be allocated; the caller frees it.
int JfifHeaderCreate(JfifHeader** ppHeader, int units, int xDensity, int yDensity);
int JfifHeaderWrite(const JfifHeader* header, uint8_t* block, int32_t capacity, int32_t* pLength);
// Adobe APP14 segment (version 100, no flags): transform 0 declares the components as
// they are (RGB for three), 1 as YCbCr.
int AdobeMarkerWrite(uint8_t transform, uint8_t* block, int32_t capacity, int32_t* pLength);
int JpeglFrameHeaderWrite(const JpeglFrameHeader* header, uint8_t* block, int32_t capacity, int32_t* pLength);
int JpeglScanHeaderWrite(const JpeglScanHeader* header, uint8_t* block, int32_t capacity, int32_t* pLength);
// One table per segment; bits holds the 16 counts of lengths 1 to 16.
int HuffmanTableWrite(uint16_t marker, uint8_t tableId, const uint8_t* bits, const uint8_t* values,
                      uint8_t* block, int32_t capacity, int32_t* pLength);
// Refuses (-3) a text too long for the 16-bit segment length.
int CommentWrite(uint16_t marker, const char* text, int32_t length, uint8_t* block, int32_t capacity,
                 int32_t* pLength);

// One table of a DHT segment whose marker was consumed. With readLength the segment
// length is read first and *pBytesLeft = Lh - 2; otherwise *pBytesLeft is what the
// previous table left. *ppBits gets 16 counts, *ppValues maxValues + 1 zero-filled bytes.
int HuffmanTableRead(uint8_t* pTableId, uint8_t** ppBits, uint8_t** ppValues, int maxValues,
                     const uint8_t** cursor, const uint8_t* end, int readLength, int* pBytesLeft);
// A COM segment after its marker: the text with a zero byte after it.
int CommentRead(char** ppText, const uint8_t** cursor, const uint8_t* end);
// Steps over a segment after its marker: its length and the bytes it announces.
int MarkerSegmentSkip(uint16_t marker, const uint8_t** cursor, const uint8_t* end);

}  // namespace Codec
}  // namespace Kestrel
