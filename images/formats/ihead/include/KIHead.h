/** @file
    The NIST IHead format module (".pct"): a fixed header of ASCII fields and gray
    pixel rows, uncompressed or in the lossless compressed form; written uncompressed
    as 8-bit gray. The members follow the family of KFormatModule.h.

    Decode failures: K_E_FORMAT for a damaged or foreign file, K_E_END_OF_STREAM when it
    ends early, K_E_NOT_SUPPORTED for a depth or layout the module does not read.

    File names: bytes (UTF-8 or not) unchanged for the A members, through the locale
    for the W members (KFormatModule.h). */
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

/** Reads one IHead image at the stream's position; the stream stays open, positioned after it. Fills
    *pInfo with what the headers say when pInfo is not NULL (release its buffers with IHeadInfoFree).
    flags: 0. The new *phImage is the caller's: release it with KObjectFree. Results: K_OK,
    K_E_ARGUMENT_NULL, the decode failures above, the stream's failures. */
KResult IHeadLoadImageFromStreamEx(HKStream hStream, uint32_t flags, IHeadInfo* pInfo, HKImage* phImage);

/** IHeadLoadImageFromStreamEx without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult IHeadLoadImageFromStream(HKStream hStream, HKImage* phImage);

/** Reads one IHead image from the bufferLength bytes at pBuffer (only read; they stay the caller's).
    pInfo and flags as for IHeadLoadImageFromStreamEx. The new *phImage is the caller's: release it with
    KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL, the decode failures above. */
KResult IHeadLoadImageFromMemoryEx(const void* pBuffer, uint32_t bufferLength, uint32_t flags, IHeadInfo* pInfo,
                                   HKImage* phImage);

/** IHeadLoadImageFromMemoryEx without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult IHeadLoadImageFromMemory(const void* pBuffer, uint32_t bufferLength, HKImage* phImage);

/** Reads one IHead image from the named file. pInfo and flags as for IHeadLoadImageFromStreamEx. The
    new *phImage is the caller's: release it with KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL,
    K_E_FILE_NOT_FOUND, K_E_DIRECTORY_NOT_FOUND or K_E_IO when the file cannot be read, the decode
    failures above. */
KResult IHeadLoadImageFromFileExW(const KChar* szFileName, uint32_t flags, IHeadInfo* pInfo, HKImage* phImage);

/** IHeadLoadImageFromFileExW with a narrow file name. The new *phImage is the caller's: release it with
    KObjectFree. */
KResult IHeadLoadImageFromFileExA(const char* szFileName, uint32_t flags, IHeadInfo* pInfo, HKImage* phImage);

/** IHeadLoadImageFromFileExW without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult IHeadLoadImageFromFileW(const KChar* szFileName, HKImage* phImage);

/** IHeadLoadImageFromFileExA without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult IHeadLoadImageFromFileA(const char* szFileName, HKImage* phImage);

/** Reads only the headers of one IHead image into *pInfo (required, release its buffers with
    IHeadInfoFree), without the pixels. Reads at the stream's position and leaves the stream open.
    flags: 0. Results: K_OK, K_E_ARGUMENT_NULL, the decode failures above, the stream's failures. */
KResult IHeadLoadImageInfoFromStream(HKStream hStream, uint32_t flags, IHeadInfo* pInfo);

/** Reads only the headers of one IHead image into *pInfo (required, release its buffers with
    IHeadInfoFree), without the pixels. The bytes stay the caller's. Results: K_OK, K_E_ARGUMENT_NULL,
    the decode failures above. */
KResult IHeadLoadImageInfoFromMemory(const void* pBuffer, uint32_t bufferLength, uint32_t flags, IHeadInfo* pInfo);

/** Reads only the headers of one IHead image into *pInfo (required, release its buffers with
    IHeadInfoFree), without the pixels. Results: K_OK, K_E_ARGUMENT_NULL, K_E_FILE_NOT_FOUND,
    K_E_DIRECTORY_NOT_FOUND or K_E_IO when the file cannot be read, the decode failures above. */
KResult IHeadLoadImageInfoFromFileW(const KChar* szFileName, uint32_t flags, IHeadInfo* pInfo);

/** IHeadLoadImageInfoFromFileW with a narrow file name. */
KResult IHeadLoadImageInfoFromFileA(const char* szFileName, uint32_t flags, IHeadInfo* pInfo);

/** Reads the one image of an image file opened with the IHead descriptor (KImageFormatOpenFile...); a
    second read gives K_OK and *phImage NULL. pInfo and flags as for IHeadLoadImageFromStreamEx. The new
    *phImage is the caller's: release it with KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL,
    K_E_ARGUMENT when the file is not one of this format, K_E_INVALID_OPERATION when it is closed, the
    decode failures above. */
KResult IHeadImageFileReadImage(HKImageFile hImageFile, uint32_t flags, IHeadInfo* pInfo, HKImage* phImage);

/** IHeadImageFileReadImage for the headers only: fills *pInfo (release its buffers with IHeadInfoFree);
    *pbRead is K_FALSE when no image was left. */
KResult IHeadImageFileReadImageInfo(HKImageFile hImageFile, uint32_t flags, IHeadInfo* pInfo, KBool* pbRead);

/** The read entry of the IHead format descriptor, called by the format registry with its open file's
    state (programs use the load members). The new *phImage is the caller's: release it with
    KObjectFree. */
KResult IHeadFormatReadImage(HKStream hStream, void* pState, HKImage* phImage);

/** Fills *pOptions with what the saves without options use for this image: Reserved 0. Results: K_OK,
    K_E_ARGUMENT_NULL. */
KResult IHeadGetDefaultOptions(HKImage hImage, IHeadOptions* pOptions);

/** Sets *pbResult to K_TRUE when the image can be written with *pOptions, and fails otherwise. Results:
    K_OK, K_E_ARGUMENT_NULL, K_E_NOT_SUPPORTED for an image above the format's largest sizes, with
    different horizontal and vertical resolutions or without a pixel format, K_E_ARGUMENT when Reserved
    is not 0. */
KResult IHeadCanWriteImage(HKImage hImage, const IHeadOptions* pOptions, KBool* pbResult);

/** The bare encoder: writes the image at the stream's position without checking it first (the saves
    check). Results: K_OK, K_E_ARGUMENT_NULL, the stream's failures. */
KResult IHeadEncodeImage(HKImage hImage, const IHeadOptions* pOptions, HKStream hStream);

/** Writes the image as IHead with *pOptions at the stream's position; the stream stays open, positioned
    after it. Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT or the failure of IHeadCanWriteImage when
    the image cannot be written with these options, the stream's failures. */
KResult IHeadSaveImageToStreamEx(HKImage hImage, const IHeadOptions* pOptions, HKStream hStream);

/** Writes the image as IHead with *pOptions into memory. The new *ppBuffer of *pBufferLength bytes is
    the caller's: release it with KFree. Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT or the failure
    of IHeadCanWriteImage when the image cannot be written with these options. */
KResult IHeadSaveImageToMemoryEx(HKImage hImage, const IHeadOptions* pOptions, void** ppBuffer,
                                 uint32_t* pBufferLength);

/** Writes the image as IHead with *pOptions to the named file; a file already there is replaced only
    once the new one is complete. Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT or the failure of
    IHeadCanWriteImage when the image cannot be written with these options, the failures of creating and
    writing the file (K_E_IO, K_E_DIRECTORY_NOT_FOUND, ...). */
KResult IHeadSaveImageToFileExW(HKImage hImage, const IHeadOptions* pOptions, const KChar* szFileName);

/** IHeadSaveImageToFileExW with a narrow file name. */
KResult IHeadSaveImageToFileExA(HKImage hImage, const IHeadOptions* pOptions, const char* szFileName);

/** The can-write entry of the IHead format descriptor, called by the format registry with the target
    name's extension or NULL (programs use IHeadCanWriteImage). */
KResult IHeadFormatCanWriteImage(HKImage hImage, const KChar* szExtension, KBool* pbResult);

/** The write entry of the IHead format descriptor, called by the format registry with the target name's
    extension or NULL (programs use the saves). */
KResult IHeadFormatWriteImage(HKImage hImage, const KChar* szExtension, HKStream hStream);

/** IHeadSaveImageToStreamEx with the options of IHeadGetDefaultOptions. */
KResult IHeadSaveImageToStream(HKImage hImage, HKStream hStream);

/** IHeadSaveImageToMemoryEx with the options of IHeadGetDefaultOptions; release *ppBuffer with KFree. */
KResult IHeadSaveImageToMemory(HKImage hImage, void** ppBuffer, uint32_t* pBufferLength);

/** IHeadSaveImageToFileExW with the options of IHeadGetDefaultOptions. */
KResult IHeadSaveImageToFileW(HKImage hImage, const KChar* szFileName);

/** IHeadSaveImageToFileExA with the options of IHeadGetDefaultOptions. */
KResult IHeadSaveImageToFileA(HKImage hImage, const char* szFileName);

/** Reads one image at the stream's position, or with bInfoOnly only its header (then
    *phImage is NULL); the core of the load members. pInfo may be NULL; its text
    fields are released with IHeadInfoFree. The new *phImage is the caller's: release
    it with KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL, the decode failures above,
    the stream's failures. */
KResult IHeadDecodeImage(HKStream hStream, uint32_t flags, IHeadInfo* pInfo, KBool bInfoOnly, HKImage* phImage);

/** Releases the text fields (Id, Created, Parent) a load left in *pInfo and sets them
    to NULL; NULL is ignored. The record itself stays the caller's. */
void IHeadInfoFree(IHeadInfo* pInfo);

K_EXTERN_C_END

#endif /* KIHEAD_H */
