/*
 * Builds and parses JPEG-style marker segments on top of the buffer readers and writers. The fixed
 * headers are put together in a local array and appended in one call, while table and comment
 * segments are appended piece by piece and the length is reset on failure. Readers start after the
 * marker, work on a copy of the cursor, and move the caller's cursor only once the whole segment
 * or table has been accepted.
 */
#include "JpegMarkers.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "BufferIo.h"

namespace Kestrel {
namespace Codec {

// Each writer returns the first failure; TRY keeps that short.
#define TRY(expr)                 \
  do {                            \
    int try_r_ = (expr);          \
    if (try_r_ < 0) return try_r_; \
  } while (0)

int MarkerWrite(uint16_t marker, uint8_t* block, int32_t capacity, int32_t* pLength) {
  return BufferPutUInt16(marker, block, capacity, pLength);
}

int JfifHeaderCreate(JfifHeader** ppHeader, int units, int xDensity, int yDensity) {
  *ppHeader = nullptr;
  // Zeroed memory supplies the units, densities and thumbnail sizes that are not set below.
  JfifHeader* header = static_cast<JfifHeader*>(calloc(1, sizeof(JfifHeader)));
  if (!header) return -2;
  header->Version = 0x0102;
  memcpy(header->Identifier, "JFIF", 5);
  if (xDensity != -1 && yDensity != -1) {
    header->Units = (uint8_t)units;
    header->XDensity = (uint16_t)xDensity;
    header->YDensity = (uint16_t)yDensity;
  }
  *ppHeader = header;
  return 0;
}

int JfifHeaderWrite(const JfifHeader* header, uint8_t* block, int32_t capacity, int32_t* pLength) {
  if (memcmp(header->Identifier, "JFIF", 5) != 0) return -2;
  // The segment length is fixed at 16 and leaves no room for thumbnail pixels.
  if (header->XThumbnail || header->YThumbnail) return -3;
  // Everything at once, so a block without room gets nothing.
  uint8_t bytes[18] = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0,
                       (uint8_t)(header->Version >> 8), (uint8_t)header->Version, header->Units,
                       (uint8_t)(header->XDensity >> 8), (uint8_t)header->XDensity,
                       (uint8_t)(header->YDensity >> 8), (uint8_t)header->YDensity,
                       header->XThumbnail, header->YThumbnail};
  return BufferPutBytes(bytes, 18, block, capacity, pLength);
}

int AdobeMarkerWrite(uint8_t transform, uint8_t* block, int32_t capacity, int32_t* pLength) {
  // The length 14 counts itself (2), the name (5), the version (2), the flags (4) and the
  // transform (1), but not the marker.
  const uint8_t bytes[16] = {0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0x00, 0x64, 0, 0, 0, 0, transform};
  return BufferPutBytes(bytes, 16, block, capacity, pLength);
}

int JpeglFrameHeaderWrite(const JpeglFrameHeader* header, uint8_t* block, int32_t capacity, int32_t* pLength) {
  if (header->Nf > 4) return -2;
  uint8_t bytes[10 + 3 * 4];
  int n = 0;
  // Length, precision, height, width and count take 8 bytes, and each component 3 more: 17 for
  // three components, 19 with the marker.
  uint16_t lf = (uint16_t)(8 + 3 * header->Nf);
  bytes[n++] = 0xFF;
  bytes[n++] = 0xC3;
  bytes[n++] = (uint8_t)(lf >> 8);
  bytes[n++] = (uint8_t)lf;
  bytes[n++] = header->P;
  bytes[n++] = (uint8_t)(header->Y >> 8);
  bytes[n++] = (uint8_t)header->Y;
  bytes[n++] = (uint8_t)(header->X >> 8);
  bytes[n++] = (uint8_t)header->X;
  bytes[n++] = header->Nf;
  for (int i = 0; i < header->Nf; ++i) {
    bytes[n++] = header->C[i];
    bytes[n++] = header->HV[i];
    bytes[n++] = header->Tq[i];
  }
  return BufferPutBytes(bytes, n, block, capacity, pLength);
}

int JpeglScanHeaderWrite(const JpeglScanHeader* header, uint8_t* block, int32_t capacity, int32_t* pLength) {
  if (header->Ns > 4) return -2;
  uint8_t bytes[8 + 2 * 4];
  int n = 0;
  // Length, count and the three closing parameters take 6 bytes, and each component 2 more: 8 for
  // one component.
  uint16_t ls = (uint16_t)(6 + 2 * header->Ns);
  bytes[n++] = 0xFF;
  bytes[n++] = 0xDA;
  bytes[n++] = (uint8_t)(ls >> 8);
  bytes[n++] = (uint8_t)ls;
  bytes[n++] = header->Ns;
  for (int i = 0; i < header->Ns; ++i) {
    bytes[n++] = header->Cs[i];
    bytes[n++] = header->Tda[i];
  }
  bytes[n++] = header->Ss;
  bytes[n++] = header->Se;
  bytes[n++] = header->Ahl;
  return BufferPutBytes(bytes, n, block, capacity, pLength);
}

int HuffmanTableWrite(uint16_t marker, uint8_t tableId, const uint8_t* bits, const uint8_t* values,
                      uint8_t* block, int32_t capacity, int32_t* pLength) {
  int32_t count = 0;
  for (int i = 0; i < 16; ++i) count += bits[i];
  // The start is kept to undo a partly appended segment. The length field covers itself (2), the
  // table id (1), the 16 counts and the values, so 12 values give 31.
  int32_t start = *pLength;
  int r = 0;
  if ((r = BufferPutUInt16(marker, block, capacity, pLength)) < 0 ||
      (r = BufferPutUInt16((uint16_t)(19 + count), block, capacity, pLength)) < 0 ||
      (r = BufferPutByte(tableId, block, capacity, pLength)) < 0 ||
      (r = BufferPutBytes(bits, 16, block, capacity, pLength)) < 0 ||
      (r = BufferPutBytes(values, count, block, capacity, pLength)) < 0) {
    *pLength = start;
    return r;
  }
  return 0;
}

int CommentWrite(uint16_t marker, const char* text, int32_t length, uint8_t* block, int32_t capacity,
                 int32_t* pLength) {
  // The segment length counts itself: more than 65533 text bytes would wrap it.
  if (length < 0 || length > 65533) return -3;
  // Only length bytes of text are written, without a terminating zero; CommentRead adds its own.
  int32_t start = *pLength;
  int r = 0;
  if ((r = BufferPutUInt16(marker, block, capacity, pLength)) < 0 ||
      (r = BufferPutUInt16((uint16_t)(length + 2), block, capacity, pLength)) < 0 ||
      (r = BufferPutBytes(reinterpret_cast<const uint8_t*>(text), length, block, capacity, pLength)) < 0) {
    *pLength = start;
    return r;
  }
  return 0;
}

// To read several tables of one segment, call with readLength set first, then without it while
// *pBytesLeft is above zero. A length of 31 leaves 29 bytes; a table with 12 values uses 1 + 16 +
// 12 = 29 and brings it to 0.
int HuffmanTableRead(uint8_t* pTableId, uint8_t** ppBits, uint8_t** ppValues, int maxValues,
                     const uint8_t** cursor, const uint8_t* end, int readLength, int* pBytesLeft) {
  *ppBits = nullptr;
  *ppValues = nullptr;
  const uint8_t* p = *cursor;
  int bytesLeft = *pBytesLeft;
  if (readLength) {
    uint16_t lh;
    TRY(BufferGetUInt16(&lh, &p, end));
    // A length field below 3 leaves no byte for the table id and is refused by the next test.
    bytesLeft = (int)lh - 2;
  }
  if (bytesLeft < 1) return -2;
  uint8_t tableId;
  TRY(BufferGetByte(&tableId, &p, end));
  uint8_t* bits = static_cast<uint8_t*>(malloc(16));
  if (!bits) return -3;
  int r = BufferGetBytes(&bits, 16, &p, end);
  if (r < 0) {
    free(bits);
    return r;
  }
  int n = 0;
  for (int i = 0; i < 16; ++i) n += bits[i];
  // The limit is the size of the values array allocated below, so the read cannot run past it.
  if (n > maxValues + 1) {
    free(bits);
    return -4;
  }
  // A table that runs past its own segment is corrupt, whatever follows it.
  if (1 + 16 + n > bytesLeft) {
    free(bits);
    return -6;
  }
  uint8_t* values = static_cast<uint8_t*>(calloc((size_t)maxValues + 1, 1));
  if (!values) {
    free(bits);
    return -5;
  }
  if ((r = BufferGetBytes(&values, n, &p, end)) < 0) {
    free(bits);
    free(values);
    return r;
  }
  *pTableId = tableId;
  *ppBits = bits;
  *ppValues = values;
  *pBytesLeft = bytesLeft - (1 + 16 + n);
  *cursor = p;
  return 0;
}

int CommentRead(char** ppText, const uint8_t** cursor, const uint8_t* end) {
  *ppText = nullptr;
  const uint8_t* p = *cursor;
  uint16_t lc;
  TRY(BufferGetUInt16(&lc, &p, end));
  if (lc < 2) return -2;
  // The text has lc - 2 bytes; the extra one stays zero and ends it, so lc = 2 gives an empty
  // string.
  uint8_t* text = static_cast<uint8_t*>(calloc((size_t)lc - 1, 1));
  if (!text) return -2;
  int r = BufferGetBytes(&text, lc - 2, &p, end);
  if (r < 0) {
    free(text);
    return r;
  }
  *ppText = reinterpret_cast<char*>(text);
  *cursor = p;
  return 0;
}

// The marker value plays no part. A length of 16 moves the cursor past its own 2 bytes and 14
// more.
int MarkerSegmentSkip(uint16_t /*marker*/, const uint8_t** cursor, const uint8_t* end) {
  const uint8_t* p = *cursor;
  uint16_t length;
  TRY(BufferGetUInt16(&length, &p, end));
  // A length below 2 cannot count itself; a segment may end exactly at the end.
  if (length < 2 || end - p < (ptrdiff_t)(length - 2)) return -2;
  *cursor = p + (length - 2);
  return 0;
}

}  // namespace Codec
}  // namespace Kestrel
