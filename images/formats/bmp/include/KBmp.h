/* The BMP format module: device-independent bitmaps of every header generation
   (header-less, OS/2 1.x and 2.x, Windows 3, 4 and 5), uncompressed, bit fields and
   run-length encoded, read; Windows bitmaps with 40- or 108-byte headers written. */
#ifndef KBMP_H
#define KBMP_H

#include "KFormatModule.h"

K_EXTERN_C_BEGIN

/* HeaderKind values. */
#define K_BMP_HEADER_NONE 1  /* header-less device-dependent form */
#define K_BMP_HEADER_OS2_1 2
#define K_BMP_HEADER_WIN3 3
#define K_BMP_HEADER_WIN4 4
#define K_BMP_HEADER_WIN5 5
#define K_BMP_HEADER_OS2_2 22

/* Compression kinds. */
#define K_BMP_COMPRESSION_NONE 0
#define K_BMP_COMPRESSION_RLE8 1
#define K_BMP_COMPRESSION_RLE4 2
#define K_BMP_COMPRESSION_BITFIELDS 3
#define K_BMP_COMPRESSION_HUFFMAN1D 4
#define K_BMP_COMPRESSION_JPEG 5
#define K_BMP_COMPRESSION_RLE24 6
#define K_BMP_COMPRESSION_PNG 7

/* What the headers say. Palette holds the palette bytes as the file stores them (3 or 4
   per entry) and belongs to the caller: release it with BmpInfoFree. */
typedef struct BmpInfo {
  uint32_t HeaderKind;
  uint32_t FileSize;
  uint32_t Reserved1;
  uint32_t Reserved2;
  uint32_t DataOffset;
  uint32_t HeaderSize;
  KBool BottomUp;
  uint32_t Width;
  uint32_t Height;
  uint32_t RowStride;
  uint32_t ImageSize;
  uint32_t Planes;
  uint32_t BitCount;
  uint32_t Compression;
  uint32_t XPelsPerMeter;
  uint32_t YPelsPerMeter;
  uint32_t ColorsUsed;
  uint32_t ColorsImportant;
  uint32_t Units;
  uint16_t Reserved;
  uint32_t Halftoning;
  uint32_t HalftoneSize1;
  uint32_t HalftoneSize2;
  uint32_t ColorEncoding;
  uint32_t RedMask;
  uint32_t GreenMask;
  uint32_t BlueMask;
  uint32_t AlphaMask;
  uint32_t ColorSpaceType;
  int32_t Endpoints[9];
  uint32_t GammaRed;
  uint32_t GammaGreen;
  uint32_t GammaBlue;
  uint32_t Intent;
  uint32_t Reserved5;
  uint32_t PaletteSize;
  uint8_t* Palette;
} BmpInfo;

/* Output layout codes of BmpOptions.BitCount. */
#define K_BMP_WRITE_1 1             /* 1-bit indexed */
#define K_BMP_WRITE_4 2             /* 4-bit indexed */
#define K_BMP_WRITE_8 3             /* 8-bit indexed */
#define K_BMP_WRITE_16_555 7
#define K_BMP_WRITE_16_555_FIELDS 8
#define K_BMP_WRITE_16_565_FIELDS 9
#define K_BMP_WRITE_16_1555_FIELDS 10
#define K_BMP_WRITE_24 11
#define K_BMP_WRITE_32 12
#define K_BMP_WRITE_32_FIELDS 13
#define K_BMP_WRITE_32_ALPHA 14

typedef struct BmpOptions {
  uint32_t BitCount;  /* an output layout code above */
  KBool BottomUp;     /* 1: last row first, positive height; 0: top-down, negative height */
} BmpOptions;

/* Reads one image (or with bInfoOnly only its headers) at the stream's position. */
KResult BmpDecodeImage(HKStream hStream, uint32_t flags, BmpInfo* pInfo, KBool bInfoOnly, HKImage* phImage);
void BmpInfoFree(BmpInfo* pInfo);

K_FORMAT_DECLARE_LOAD_MEMBERS(Bmp, BmpInfo)
K_FORMAT_DECLARE_SAVE_MEMBERS(Bmp, BmpOptions)
K_FORMAT_DECLARE_PRESET_MEMBERS(Bmp)

K_EXTERN_C_END

#endif /* KBMP_H */
