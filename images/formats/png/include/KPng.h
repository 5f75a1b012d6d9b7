/** @file
    The PNG format module over libpng: every colour type and bit depth read into the
    pixel format of the same layout; images written as they are or through one converted
    copy when PNG cannot hold their format. The members follow the family of
    KFormatModule.h; the saves without options use PngGetDefaultOptions.

    Decode failures: K_E_FAILED when libpng rejects a damaged or foreign file,
    K_E_FORMAT for sizes beyond the image limits, K_E_NOT_SUPPORTED for a layout the
    module does not read.

    File names: bytes (UTF-8 or not) unchanged for the A members, through the locale
    for the W members (KFormatModule.h). */
#ifndef KPNG_H
#define KPNG_H

#include "KFormatModule.h"

K_EXTERN_C_BEGIN

typedef struct PngOptions {
  KBool Interlace;          /* Adam7 */
  int32_t CompressionLevel; /* zlib level, 0 to 9 */
} PngOptions;

typedef struct PngInfo {
  int32_t Width;
  int32_t Height;
} PngInfo;

/** Reads one image at the stream's position, or with bInfoOnly only its headers (then
    *phImage is NULL); the core of the load members. pInfo may be NULL. The new
    *phImage is the caller's: release it with KObjectFree. Results: K_OK,
    K_E_ARGUMENT_NULL, the decode failures above, the stream's failures. */
KResult PngDecodeImage(HKStream hStream, uint32_t flags, PngInfo* pInfo, KBool bInfoOnly, HKImage* phImage);

/** Reads one PNG image at the stream's position; the stream stays open, positioned after it. Fills
    *pInfo with what the headers say when pInfo is not NULL. flags: 0. The new *phImage is the caller's:
    release it with KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL, the decode failures above, the
    stream's failures. */
KResult PngLoadImageFromStreamEx(HKStream hStream, uint32_t flags, PngInfo* pInfo, HKImage* phImage);

/** PngLoadImageFromStreamEx without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult PngLoadImageFromStream(HKStream hStream, HKImage* phImage);

/** Reads one PNG image from the bufferLength bytes at pBuffer (only read; they stay the caller's).
    pInfo and flags as for PngLoadImageFromStreamEx. The new *phImage is the caller's: release it with
    KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL, the decode failures above. */
KResult PngLoadImageFromMemoryEx(const void* pBuffer, uint32_t bufferLength, uint32_t flags, PngInfo* pInfo,
                                 HKImage* phImage);

/** PngLoadImageFromMemoryEx without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult PngLoadImageFromMemory(const void* pBuffer, uint32_t bufferLength, HKImage* phImage);

/** Reads one PNG image from the named file. pInfo and flags as for PngLoadImageFromStreamEx. The new
    *phImage is the caller's: release it with KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL,
    K_E_FILE_NOT_FOUND, K_E_DIRECTORY_NOT_FOUND or K_E_IO when the file cannot be read, the decode
    failures above. */
KResult PngLoadImageFromFileExW(const KChar* szFileName, uint32_t flags, PngInfo* pInfo, HKImage* phImage);

/** PngLoadImageFromFileExW with a narrow file name. The new *phImage is the caller's: release it with
    KObjectFree. */
KResult PngLoadImageFromFileExA(const char* szFileName, uint32_t flags, PngInfo* pInfo, HKImage* phImage);

/** PngLoadImageFromFileExW without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult PngLoadImageFromFileW(const KChar* szFileName, HKImage* phImage);

/** PngLoadImageFromFileExA without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult PngLoadImageFromFileA(const char* szFileName, HKImage* phImage);

/** Reads only the headers of one PNG image into *pInfo (required), without the pixels. Reads at the
    stream's position and leaves the stream open. flags: 0. Results: K_OK, K_E_ARGUMENT_NULL, the decode
    failures above, the stream's failures. */
KResult PngLoadImageInfoFromStream(HKStream hStream, uint32_t flags, PngInfo* pInfo);

/** Reads only the headers of one PNG image into *pInfo (required), without the pixels. The bytes stay
    the caller's. Results: K_OK, K_E_ARGUMENT_NULL, the decode failures above. */
KResult PngLoadImageInfoFromMemory(const void* pBuffer, uint32_t bufferLength, uint32_t flags, PngInfo* pInfo);

/** Reads only the headers of one PNG image into *pInfo (required), without the pixels. Results: K_OK,
    K_E_ARGUMENT_NULL, K_E_FILE_NOT_FOUND, K_E_DIRECTORY_NOT_FOUND or K_E_IO when the file cannot be
    read, the decode failures above. */
KResult PngLoadImageInfoFromFileW(const KChar* szFileName, uint32_t flags, PngInfo* pInfo);

/** PngLoadImageInfoFromFileW with a narrow file name. */
KResult PngLoadImageInfoFromFileA(const char* szFileName, uint32_t flags, PngInfo* pInfo);

/** Reads the one image of an image file opened with the PNG descriptor (KImageFormatOpenFile...); a
    second read gives K_OK and *phImage NULL. pInfo and flags as for PngLoadImageFromStreamEx. The new
    *phImage is the caller's: release it with KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL,
    K_E_ARGUMENT when the file is not one of this format, K_E_INVALID_OPERATION when it is closed, the
    decode failures above. */
KResult PngImageFileReadImage(HKImageFile hImageFile, uint32_t flags, PngInfo* pInfo, HKImage* phImage);

/** PngImageFileReadImage for the headers only: fills *pInfo; *pbRead is K_FALSE when no image was left. */
KResult PngImageFileReadImageInfo(HKImageFile hImageFile, uint32_t flags, PngInfo* pInfo, KBool* pbRead);

/** The read entry of the PNG format descriptor, called by the format registry with its open file's
    state (programs use the load members). The new *phImage is the caller's: release it with
    KObjectFree. */
KResult PngFormatReadImage(HKStream hStream, void* pState, HKImage* phImage);

/** Fills *pOptions with what the saves without options use for this image: not interlaced, compression
    level 6. Results: K_OK, K_E_ARGUMENT_NULL. */
KResult PngGetDefaultOptions(HKImage hImage, PngOptions* pOptions);

/** Sets *pbResult to K_TRUE when the image can be written, and fails otherwise. Results: K_OK,
    K_E_ARGUMENT_NULL, K_E_NOT_SUPPORTED for an image without a colour space. */
KResult PngCanWriteImage(HKImage hImage, const PngOptions* pOptions, KBool* pbResult);

/** The bare encoder: writes the image at the stream's position without checking it first (the saves
    check). An indexed image keeps its indices; pixels whose indices lie beyond its palette get black
    palette entries written for them (the colour a conversion gives them). Every save writes through
    it. Results: K_OK, K_E_ARGUMENT_NULL, the stream's failures. */
KResult PngEncodeImage(HKImage hImage, const PngOptions* pOptions, HKStream hStream);

/** Writes the image as PNG with *pOptions at the stream's position; the stream stays open, positioned
    after it. Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT or the failure of PngCanWriteImage when the
    image cannot be written with these options, the stream's failures. */
KResult PngSaveImageToStreamEx(HKImage hImage, const PngOptions* pOptions, HKStream hStream);

/** Writes the image as PNG with *pOptions into memory. The new *ppBuffer of *pBufferLength bytes is the
    caller's: release it with KFree. Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT or the failure of
    PngCanWriteImage when the image cannot be written with these options. */
KResult PngSaveImageToMemoryEx(HKImage hImage, const PngOptions* pOptions, void** ppBuffer,
                               uint32_t* pBufferLength);

/** Writes the image as PNG with *pOptions to the named file; a file already there is replaced only once
    the new one is complete. Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT or the failure of
    PngCanWriteImage when the image cannot be written with these options, the failures of creating and
    writing the file (K_E_IO, K_E_DIRECTORY_NOT_FOUND, ...). */
KResult PngSaveImageToFileExW(HKImage hImage, const PngOptions* pOptions, const KChar* szFileName);

/** PngSaveImageToFileExW with a narrow file name. */
KResult PngSaveImageToFileExA(HKImage hImage, const PngOptions* pOptions, const char* szFileName);

/** The can-write entry of the PNG format descriptor, called by the format registry with the target
    name's extension or NULL (programs use PngCanWriteImage). */
KResult PngFormatCanWriteImage(HKImage hImage, const KChar* szExtension, KBool* pbResult);

/** The write entry of the PNG format descriptor, called by the format registry with the target name's
    extension or NULL (programs use the saves). */
KResult PngFormatWriteImage(HKImage hImage, const KChar* szExtension, HKStream hStream);

/** PngSaveImageToStreamEx with the defaults and that zlib compression level (0 to 9). */
KResult PngSaveImageToStreamWithCompressionLevel(HKImage hImage, int32_t compressionLevel, HKStream hStream);

/** PngSaveImageToMemoryEx with the defaults and that zlib compression level (0 to 9); release *ppBuffer
    with KFree. */
KResult PngSaveImageToMemoryWithCompressionLevel(HKImage hImage, int32_t compressionLevel, void** ppBuffer,
                                                 uint32_t* pBufferLength);

/** PngSaveImageToFileExW with the defaults and that zlib compression level (0 to 9). */
KResult PngSaveImageToFileWithCompressionLevelW(HKImage hImage, int32_t compressionLevel, const KChar* szFileName);

/** PngSaveImageToFileExA with the defaults and that zlib compression level (0 to 9). */
KResult PngSaveImageToFileWithCompressionLevelA(HKImage hImage, int32_t compressionLevel, const char* szFileName);

K_EXTERN_C_END

#endif /* KPNG_H */
