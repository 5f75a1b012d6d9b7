// One image file directory as the TIFF reader reads it, and the steps from the
// directory to the image.
#pragma once

#include "KTiff.h"

namespace Kestrel {
namespace Tiff {

// Everything a directory says. Info owns its buffers until they are handed to the
// caller (or released with the directory).
struct TiffDirectory {
  TiffInfo Info;
  bool WidthGiven = false, HeightGiven = false, PhotometricGiven = false;
  bool NewSubfileTypeGiven = false, TileWidthGiven = false, TileLengthGiven = false;
  bool ByteCountsGiven = false, TileOffsets = false;

  TiffDirectory();
  ~TiffDirectory();
  TiffDirectory(const TiffDirectory&) = delete;
  TiffDirectory& operator=(const TiffDirectory&) = delete;
};

// Sets Info to its cleared values (Threshholding 1, PageNumber 0xFFFFFFFF, all else 0).
void TiffClearInfo(TiffInfo* pInfo);

// Reads the directory at the absolute position `position` into d. withInfo reads the
// fields only the information record keeps; keepUnknown collects unrecognised entries.
KResult TiffReadDirectory(TiffFileState* pState, int64_t position, bool withInfo, bool keepUnknown, TiffDirectory& d);

// The layout checks that hold for information-only reads too.
KResult TiffCheckLayout(TiffDirectory& d);

// Checks what this reader decodes, creates the image and fills it from the chunks.
KResult TiffDecodePixels(TiffFileState* pState, uint32_t flags, TiffDirectory& d, HKImage* phImage);

// Whether text is a DateTime of the form "YYYY:MM:DD HH:MM:SS".
bool TiffIsDateTime(const char* text);

// Bytes of one value of a field type (0 for unknown types).
uint32_t TiffTypeSize(uint32_t type);

}  // namespace Tiff
}  // namespace Kestrel
