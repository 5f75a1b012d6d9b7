/* The NIST IHead format module (".pct"): a fixed header of ASCII fields and gray
   pixel rows, uncompressed or in the lossless compressed form; written uncompressed
   as 8-bit gray. */
#ifndef KIHEAD_H
#define KIHEAD_H

#include "KFormatModule.h"

K_EXTERN_C_BEGIN

typedef struct IHeadOptions {
  int32_t Reserved; /* 0; anything else cannot be written */
} IHeadOptions;

/* The header fields in file order. Id, Created and Parent are KAlloc blocks holding the
   field's bytes and a zero; release them with IHeadInfoFree. */
typedef struct IHeadInfo {
  int32_t HeaderSize;
  char* Id;
  char* Created;
  int32_t Width;
  int32_t Height;
  int32_t Depth;
  int32_t Density;
  int32_t Compression;
  int32_t CompressedLength;
  int32_t Align;
  int32_t UnitSize;
  int32_t SigBit;
  int32_t ByteOrder;
  int32_t PixelOffset;
  int32_t WhitePixel;
  int32_t Signed;
  int32_t ColumnMajor;
  int32_t BottomToTop;
  int32_t RightToLeft;
  char* Parent;
  int32_t ParentX;
  int32_t ParentY;
} IHeadInfo;

K_FORMAT_DECLARE_LOAD_MEMBERS(IHead, IHeadInfo)
K_FORMAT_DECLARE_SAVE_MEMBERS(IHead, IHeadOptions)
K_FORMAT_DECLARE_PRESET_MEMBERS(IHead)

KResult IHeadDecodeImage(HKStream hStream, uint32_t flags, IHeadInfo* pInfo, KBool bInfoOnly, HKImage* phImage);
void IHeadInfoFree(IHeadInfo* pInfo);

K_EXTERN_C_END

#endif /* KIHEAD_H */
