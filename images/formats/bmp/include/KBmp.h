/** @file
    The BMP format module: device-independent bitmaps of every header generation
    (header-less, OS/2 1.x and 2.x, Windows 3, 4 and 5), uncompressed, bit fields and
    run-length encoded, read; Windows bitmaps with 40- or 108-byte headers written.
    The members follow the family of KFormatModule.h.

    Decode failures: K_E_FORMAT for a damaged or foreign file, K_E_END_OF_STREAM when it
    ends early, K_E_NOT_SUPPORTED or K_E_NOT_IMPLEMENTED for a compression or layout
    the module does not read, K_E_OVERFLOW for sizes beyond the image limits.

    File names: bytes (UTF-8 or not) unchanged for the A members, through the locale
    for the W members (KFormatModule.h). */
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

/** Reads one image at the stream's position, or with bInfoOnly only its headers (then
    *phImage is NULL); the core of the load members.
    pInfo may be NULL. The new *phImage is the caller's: release it with KObjectFree.
    Results: K_OK, K_E_ARGUMENT_NULL, the decode failures above, the stream's failures. */
KResult BmpDecodeImage(HKStream hStream, uint32_t flags, BmpInfo* pInfo, KBool bInfoOnly, HKImage* phImage);

/** Releases the palette a load left in *pInfo and empties the record's palette fields;
    NULL is ignored. The record itself stays the caller's. */
void BmpInfoFree(BmpInfo* pInfo);

/** Reads one BMP image at the stream's position; the stream stays open, positioned after it. Fills
    *pInfo with what the headers say when pInfo is not NULL (release its buffers with BmpInfoFree).
    flags: 0. The new *phImage is the caller's: release it with KObjectFree. Results: K_OK,
    K_E_ARGUMENT_NULL, the decode failures above, the stream's failures. */
KResult BmpLoadImageFromStreamEx(HKStream hStream, uint32_t flags, BmpInfo* pInfo, HKImage* phImage);

/** BmpLoadImageFromStreamEx without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult BmpLoadImageFromStream(HKStream hStream, HKImage* phImage);

/** Reads one BMP image from the bufferLength bytes at pBuffer (only read; they stay the caller's).
    pInfo and flags as for BmpLoadImageFromStreamEx. The new *phImage is the caller's: release it with
    KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL, the decode failures above. */
KResult BmpLoadImageFromMemoryEx(const void* pBuffer, uint32_t bufferLength, uint32_t flags, BmpInfo* pInfo,
                                 HKImage* phImage);

/** BmpLoadImageFromMemoryEx without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult BmpLoadImageFromMemory(const void* pBuffer, uint32_t bufferLength, HKImage* phImage);

/** Reads one BMP image from the named file. pInfo and flags as for BmpLoadImageFromStreamEx. The new
    *phImage is the caller's: release it with KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL,
    K_E_FILE_NOT_FOUND, K_E_DIRECTORY_NOT_FOUND or K_E_IO when the file cannot be read, the decode
    failures above. */
KResult BmpLoadImageFromFileExW(const KChar* szFileName, uint32_t flags, BmpInfo* pInfo, HKImage* phImage);

/** BmpLoadImageFromFileExW with a narrow file name. The new *phImage is the caller's: release it with
    KObjectFree. */
KResult BmpLoadImageFromFileExA(const char* szFileName, uint32_t flags, BmpInfo* pInfo, HKImage* phImage);

/** BmpLoadImageFromFileExW without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult BmpLoadImageFromFileW(const KChar* szFileName, HKImage* phImage);

/** BmpLoadImageFromFileExA without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult BmpLoadImageFromFileA(const char* szFileName, HKImage* phImage);

/** Reads only the headers of one BMP image into *pInfo (required, release its buffers with
    BmpInfoFree), without the pixels. Reads at the stream's position and leaves the stream open. flags:
    0. Results: K_OK, K_E_ARGUMENT_NULL, the decode failures above, the stream's failures. */
KResult BmpLoadImageInfoFromStream(HKStream hStream, uint32_t flags, BmpInfo* pInfo);

/** Reads only the headers of one BMP image into *pInfo (required, release its buffers with
    BmpInfoFree), without the pixels. The bytes stay the caller's. Results: K_OK, K_E_ARGUMENT_NULL, the
    decode failures above. */
KResult BmpLoadImageInfoFromMemory(const void* pBuffer, uint32_t bufferLength, uint32_t flags, BmpInfo* pInfo);

/** Reads only the headers of one BMP image into *pInfo (required, release its buffers with
    BmpInfoFree), without the pixels. Results: K_OK, K_E_ARGUMENT_NULL, K_E_FILE_NOT_FOUND,
    K_E_DIRECTORY_NOT_FOUND or K_E_IO when the file cannot be read, the decode failures above. */
KResult BmpLoadImageInfoFromFileW(const KChar* szFileName, uint32_t flags, BmpInfo* pInfo);

/** BmpLoadImageInfoFromFileW with a narrow file name. */
KResult BmpLoadImageInfoFromFileA(const char* szFileName, uint32_t flags, BmpInfo* pInfo);

/** Reads the one image of an image file opened with the BMP descriptor (KImageFormatOpenFile...); a
    second read gives K_OK and *phImage NULL. pInfo and flags as for BmpLoadImageFromStreamEx. The new
    *phImage is the caller's: release it with KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL,
    K_E_ARGUMENT when the file is not one of this format, K_E_INVALID_OPERATION when it is closed, the
    decode failures above. */
KResult BmpImageFileReadImage(HKImageFile hImageFile, uint32_t flags, BmpInfo* pInfo, HKImage* phImage);

/** BmpImageFileReadImage for the headers only: fills *pInfo (release its buffers with BmpInfoFree);
    *pbRead is K_FALSE when no image was left. */
KResult BmpImageFileReadImageInfo(HKImageFile hImageFile, uint32_t flags, BmpInfo* pInfo, KBool* pbRead);

/** The read entry of the BMP format descriptor, called by the format registry with its open file's
    state (programs use the load members). The new *phImage is the caller's: release it with
    KObjectFree. */
KResult BmpFormatReadImage(HKStream hStream, void* pState, HKImage* phImage);

/** Fills *pOptions with what the saves without options use for this image: the layout that holds the
    image's pixel format, bottom-up. Results: K_OK, K_E_ARGUMENT_NULL, K_E_NOT_SUPPORTED for an image
    without a colour space. */
KResult BmpGetDefaultOptions(HKImage hImage, BmpOptions* pOptions);

/** Sets *pbResult to whether the image's pixels fit the layout that *pOptions names (an indexed layout
    takes an indexed or gray image of no more index bits). Results: K_OK, K_E_ARGUMENT_NULL,
    K_E_ARGUMENT for an unknown layout code or a BottomUp other than 0 and 1, K_E_NOT_SUPPORTED for an
    image without a colour space. */
KResult BmpCanWriteImage(HKImage hImage, const BmpOptions* pOptions, KBool* pbResult);

/** The bare encoder: writes the image at the stream's position without checking it first (the saves
    check). An indexed image keeps its indices, at its own index width or a wider one; pixels whose
    indices lie beyond its palette get black palette entries written for them, up to the highest index
    used (the colour a conversion gives them). Every save writes through it. Results: K_OK,
    K_E_ARGUMENT_NULL, the stream's failures. */
KResult BmpEncodeImage(HKImage hImage, const BmpOptions* pOptions, HKStream hStream);

/** Writes the image as BMP with *pOptions at the stream's position; the stream stays open, positioned
    after it. Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT or the failure of BmpCanWriteImage when the
    image cannot be written with these options, the stream's failures. */
KResult BmpSaveImageToStreamEx(HKImage hImage, const BmpOptions* pOptions, HKStream hStream);

/** Writes the image as BMP with *pOptions into memory. The new *ppBuffer of *pBufferLength bytes is the
    caller's: release it with KFree. Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT or the failure of
    BmpCanWriteImage when the image cannot be written with these options. */
KResult BmpSaveImageToMemoryEx(HKImage hImage, const BmpOptions* pOptions, void** ppBuffer,
                               uint32_t* pBufferLength);

/** Writes the image as BMP with *pOptions to the named file; a file already there is replaced only once
    the new one is complete. Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT or the failure of
    BmpCanWriteImage when the image cannot be written with these options, the failures of creating and
    writing the file (K_E_IO, K_E_DIRECTORY_NOT_FOUND, ...). */
KResult BmpSaveImageToFileExW(HKImage hImage, const BmpOptions* pOptions, const KChar* szFileName);

/** BmpSaveImageToFileExW with a narrow file name. */
KResult BmpSaveImageToFileExA(HKImage hImage, const BmpOptions* pOptions, const char* szFileName);

/** The can-write entry of the BMP format descriptor, called by the format registry with the target
    name's extension or NULL (programs use BmpCanWriteImage). */
KResult BmpFormatCanWriteImage(HKImage hImage, const KChar* szExtension, KBool* pbResult);

/** The write entry of the BMP format descriptor, called by the format registry with the target name's
    extension or NULL (programs use the saves). */
KResult BmpFormatWriteImage(HKImage hImage, const KChar* szExtension, HKStream hStream);

/** BmpSaveImageToStreamEx with the options of BmpGetDefaultOptions. */
KResult BmpSaveImageToStream(HKImage hImage, HKStream hStream);

/** BmpSaveImageToMemoryEx with the options of BmpGetDefaultOptions; release *ppBuffer with KFree. */
KResult BmpSaveImageToMemory(HKImage hImage, void** ppBuffer, uint32_t* pBufferLength);

/** BmpSaveImageToFileExW with the options of BmpGetDefaultOptions. */
KResult BmpSaveImageToFileW(HKImage hImage, const KChar* szFileName);

/** BmpSaveImageToFileExA with the options of BmpGetDefaultOptions. */
KResult BmpSaveImageToFileA(HKImage hImage, const char* szFileName);

K_EXTERN_C_END

#endif /* KBMP_H */
