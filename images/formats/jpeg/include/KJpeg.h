/** @file
    The JPEG format module: baseline and progressive JPEG through libjpeg, lossless JPEG
    (".jpl") through the module's own encoder and decoder, with the load/save family of
    KFormatModule.h. Saves without options write lossless JPEG; the WithQuality members
    write baseline JPEG at that quality.

    Decode failures: K_E_FAILED when libjpeg or the lossless decoder rejects the data,
    K_E_END_OF_STREAM when it ends early, K_E_NOT_SUPPORTED (or K_E_NOT_IMPLEMENTED) for a
    process or colour space the module does not read, such as differential or
    arithmetic lossless frames, K_E_OUT_OF_MEMORY.

    File names: bytes (UTF-8 or not) unchanged for the A members, through the locale
    for the W members (KFormatModule.h). */
#ifndef KJPEG_H
#define KJPEG_H

#include "KFormatModule.h"

K_EXTERN_C_BEGIN

typedef struct JpegOptions {
  KBool Lossless;   /* true: lossless JPEG; false: baseline JPEG through libjpeg */
  int32_t Quality;  /* libjpeg quality 1 to 100; lossy only */
} JpegOptions;

typedef struct JpegInfo {
  int32_t Width;
  int32_t Height;
} JpegInfo;

/** Reads one image at the stream's position, or with bInfoOnly only its headers (then
    *phImage is NULL); the core of the load members. pInfo may be NULL. The new
    *phImage is the caller's: release it with KObjectFree. Results: K_OK,
    K_E_ARGUMENT_NULL, the decode failures above, the stream's failures. */
KResult JpegDecodeImage(HKStream hStream, uint32_t flags, JpegInfo* pInfo, KBool bInfoOnly, HKImage* phImage);

/** Fills *pOptions with the lossless preset, {K_TRUE, 75}; JpegGetDefaultOptions gives
    the same. Results: K_OK, K_E_ARGUMENT_NULL. */
KResult JpegGetLosslessOptions(HKImage hImage, JpegOptions* pOptions);

/** Fills *pOptions with the baseline preset, {K_FALSE, 75}. Results: K_OK,
    K_E_ARGUMENT_NULL. */
KResult JpegGetLossyOptions(HKImage hImage, JpegOptions* pOptions);

/** Reads one JPEG image at the stream's position; the stream stays open, positioned after it. Fills
    *pInfo with what the headers say when pInfo is not NULL. flags: 0. The new *phImage is the caller's:
    release it with KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL, the decode failures above, the
    stream's failures. */
KResult JpegLoadImageFromStreamEx(HKStream hStream, uint32_t flags, JpegInfo* pInfo, HKImage* phImage);

/** JpegLoadImageFromStreamEx without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult JpegLoadImageFromStream(HKStream hStream, HKImage* phImage);

/** Reads one JPEG image from the bufferLength bytes at pBuffer (only read; they stay the caller's).
    pInfo and flags as for JpegLoadImageFromStreamEx. The new *phImage is the caller's: release it with
    KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL, the decode failures above. */
KResult JpegLoadImageFromMemoryEx(const void* pBuffer, uint32_t bufferLength, uint32_t flags, JpegInfo* pInfo,
                                  HKImage* phImage);

/** JpegLoadImageFromMemoryEx without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult JpegLoadImageFromMemory(const void* pBuffer, uint32_t bufferLength, HKImage* phImage);

/** Reads one JPEG image from the named file. pInfo and flags as for JpegLoadImageFromStreamEx. The new
    *phImage is the caller's: release it with KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL,
    K_E_FILE_NOT_FOUND, K_E_DIRECTORY_NOT_FOUND or K_E_IO when the file cannot be read, the decode
    failures above. */
KResult JpegLoadImageFromFileExW(const KChar* szFileName, uint32_t flags, JpegInfo* pInfo, HKImage* phImage);

/** JpegLoadImageFromFileExW with a narrow file name. The new *phImage is the caller's: release it with
    KObjectFree. */
KResult JpegLoadImageFromFileExA(const char* szFileName, uint32_t flags, JpegInfo* pInfo, HKImage* phImage);

/** JpegLoadImageFromFileExW without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult JpegLoadImageFromFileW(const KChar* szFileName, HKImage* phImage);

/** JpegLoadImageFromFileExA without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult JpegLoadImageFromFileA(const char* szFileName, HKImage* phImage);

/** Reads only the headers of one JPEG image into *pInfo (required), without the pixels. Reads at the
    stream's position and leaves the stream open. flags: 0. Results: K_OK, K_E_ARGUMENT_NULL, the decode
    failures above, the stream's failures. */
KResult JpegLoadImageInfoFromStream(HKStream hStream, uint32_t flags, JpegInfo* pInfo);

/** Reads only the headers of one JPEG image into *pInfo (required), without the pixels. The bytes stay
    the caller's. Results: K_OK, K_E_ARGUMENT_NULL, the decode failures above. */
KResult JpegLoadImageInfoFromMemory(const void* pBuffer, uint32_t bufferLength, uint32_t flags, JpegInfo* pInfo);

/** Reads only the headers of one JPEG image into *pInfo (required), without the pixels. Results: K_OK,
    K_E_ARGUMENT_NULL, K_E_FILE_NOT_FOUND, K_E_DIRECTORY_NOT_FOUND or K_E_IO when the file cannot be
    read, the decode failures above. */
KResult JpegLoadImageInfoFromFileW(const KChar* szFileName, uint32_t flags, JpegInfo* pInfo);

/** JpegLoadImageInfoFromFileW with a narrow file name. */
KResult JpegLoadImageInfoFromFileA(const char* szFileName, uint32_t flags, JpegInfo* pInfo);

/** Reads the one image of an image file opened with the JPEG descriptor (KImageFormatOpenFile...); a
    second read gives K_OK and *phImage NULL. pInfo and flags as for JpegLoadImageFromStreamEx. The new
    *phImage is the caller's: release it with KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL,
    K_E_ARGUMENT when the file is not one of this format, K_E_INVALID_OPERATION when it is closed, the
    decode failures above. */
KResult JpegImageFileReadImage(HKImageFile hImageFile, uint32_t flags, JpegInfo* pInfo, HKImage* phImage);

/** JpegImageFileReadImage for the headers only: fills *pInfo; *pbRead is K_FALSE when no image was
    left. */
KResult JpegImageFileReadImageInfo(HKImageFile hImageFile, uint32_t flags, JpegInfo* pInfo, KBool* pbRead);

/** The read entry of the JPEG format descriptor, called by the format registry with its open file's
    state (programs use the load members). The new *phImage is the caller's: release it with
    KObjectFree. */
KResult JpegFormatReadImage(HKStream hStream, void* pState, HKImage* phImage);

/** Fills *pOptions with what the saves without options use for this image: lossless JPEG, as
    JpegGetLosslessOptions. Results: K_OK, K_E_ARGUMENT_NULL. */
KResult JpegGetDefaultOptions(HKImage hImage, JpegOptions* pOptions);

/** Sets *pbResult to K_TRUE when the image can be written with *pOptions, and fails otherwise. Results:
    K_OK, K_E_ARGUMENT_NULL, K_E_NOT_SUPPORTED for an image without a colour space, K_E_ARGUMENT for a
    quality outside 1 to 100. */
KResult JpegCanWriteImage(HKImage hImage, const JpegOptions* pOptions, KBool* pbResult);

/** The bare encoder: writes the image at the stream's position without checking it first (the saves
    check). Results: K_OK, K_E_ARGUMENT_NULL, the stream's failures. */
KResult JpegEncodeImage(HKImage hImage, const JpegOptions* pOptions, HKStream hStream);

/** Writes the image as JPEG with *pOptions at the stream's position; the stream stays open, positioned
    after it. Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT or the failure of JpegCanWriteImage when
    the image cannot be written with these options, the stream's failures. */
KResult JpegSaveImageToStreamEx(HKImage hImage, const JpegOptions* pOptions, HKStream hStream);

/** Writes the image as JPEG with *pOptions into memory. The new *ppBuffer of *pBufferLength bytes is
    the caller's: release it with KFree. Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT or the failure
    of JpegCanWriteImage when the image cannot be written with these options. */
KResult JpegSaveImageToMemoryEx(HKImage hImage, const JpegOptions* pOptions, void** ppBuffer,
                                uint32_t* pBufferLength);

/** Writes the image as JPEG with *pOptions to the named file; a file already there is replaced only
    once the new one is complete. Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT or the failure of
    JpegCanWriteImage when the image cannot be written with these options, the failures of creating and
    writing the file (K_E_IO, K_E_DIRECTORY_NOT_FOUND, ...). */
KResult JpegSaveImageToFileExW(HKImage hImage, const JpegOptions* pOptions, const KChar* szFileName);

/** JpegSaveImageToFileExW with a narrow file name. */
KResult JpegSaveImageToFileExA(HKImage hImage, const JpegOptions* pOptions, const char* szFileName);

/** The can-write entry of the JPEG format descriptor, called by the format registry with the target
    name's extension or NULL (programs use JpegCanWriteImage). */
KResult JpegFormatCanWriteImage(HKImage hImage, const KChar* szExtension, KBool* pbResult);

/** The write entry of the JPEG format descriptor, called by the format registry with the target name's
    extension or NULL (programs use the saves). */
KResult JpegFormatWriteImage(HKImage hImage, const KChar* szExtension, HKStream hStream);

/** JpegSaveImageToStreamEx with the options of JpegGetDefaultOptions. */
KResult JpegSaveImageToStream(HKImage hImage, HKStream hStream);

/** JpegSaveImageToMemoryEx with the options of JpegGetDefaultOptions; release *ppBuffer with KFree. */
KResult JpegSaveImageToMemory(HKImage hImage, void** ppBuffer, uint32_t* pBufferLength);

/** JpegSaveImageToFileExW with the options of JpegGetDefaultOptions. */
KResult JpegSaveImageToFileW(HKImage hImage, const KChar* szFileName);

/** JpegSaveImageToFileExA with the options of JpegGetDefaultOptions. */
KResult JpegSaveImageToFileA(HKImage hImage, const char* szFileName);

/** JpegSaveImageToStreamEx writing baseline JPEG at that libjpeg quality (1 to 100). */
KResult JpegSaveImageToStreamWithQuality(HKImage hImage, int32_t quality, HKStream hStream);

/** JpegSaveImageToMemoryEx writing baseline JPEG at that libjpeg quality (1 to 100); release *ppBuffer
    with KFree. */
KResult JpegSaveImageToMemoryWithQuality(HKImage hImage, int32_t quality, void** ppBuffer, uint32_t* pBufferLength);

/** JpegSaveImageToFileExW writing baseline JPEG at that libjpeg quality (1 to 100). */
KResult JpegSaveImageToFileWithQualityW(HKImage hImage, int32_t quality, const KChar* szFileName);

/** JpegSaveImageToFileExA writing baseline JPEG at that libjpeg quality (1 to 100). */
KResult JpegSaveImageToFileWithQualityA(HKImage hImage, int32_t quality, const char* szFileName);

K_EXTERN_C_END

#endif /* KJPEG_H */
