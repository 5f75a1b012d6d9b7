/** @file
    The WSQ format module: 8-bit gray fingerprint images in Wavelet Scalar
    Quantization files (lossy), read and written. The members follow the family of
    KFormatModule.h; the saves that take a float write at that bit rate.

    Decode failures: K_E_FORMAT for a damaged or foreign file, K_E_NOT_SUPPORTED for a
    variant the module does not read, K_E_OUT_OF_MEMORY. The stream loads read the rest
    of the stream into memory first.

    File names: bytes (UTF-8 or not) unchanged for the A members, through the locale
    for the W members (KFormatModule.h). */
#ifndef KWSQ_H
#define KWSQ_H

#include "KFormatModule.h"

K_EXTERN_C_BEGIN

typedef struct WsqOptions {
  float BitRate; /* target bits per pixel of the compressed data; above 0 */
} WsqOptions;

typedef struct WsqInfo {
  int32_t Width;
  int32_t Height;
  int32_t Depth; /* always 8 */
  int32_t Ppi;   /* -1 when the file does not say */
  int32_t Lossy; /* always 1 */
} WsqInfo;

/** Reads one WSQ image at the stream's position; the stream stays open, positioned after it. Fills
    *pInfo with what the headers say when pInfo is not NULL. flags: 0. The new *phImage is the caller's:
    release it with KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL, the decode failures above, the
    stream's failures. */
KResult WsqLoadImageFromStreamEx(HKStream hStream, uint32_t flags, WsqInfo* pInfo, HKImage* phImage);

/** WsqLoadImageFromStreamEx without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult WsqLoadImageFromStream(HKStream hStream, HKImage* phImage);

/** Reads one WSQ image from the bufferLength bytes at pBuffer (only read; they stay the caller's).
    pInfo and flags as for WsqLoadImageFromStreamEx. The new *phImage is the caller's: release it with
    KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL, the decode failures above. */
KResult WsqLoadImageFromMemoryEx(const void* pBuffer, uint32_t bufferLength, uint32_t flags, WsqInfo* pInfo,
                                 HKImage* phImage);

/** WsqLoadImageFromMemoryEx without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult WsqLoadImageFromMemory(const void* pBuffer, uint32_t bufferLength, HKImage* phImage);

/** Reads one WSQ image from the named file. pInfo and flags as for WsqLoadImageFromStreamEx. The new
    *phImage is the caller's: release it with KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL,
    K_E_FILE_NOT_FOUND, K_E_DIRECTORY_NOT_FOUND or K_E_IO when the file cannot be read, the decode
    failures above. */
KResult WsqLoadImageFromFileExW(const KChar* szFileName, uint32_t flags, WsqInfo* pInfo, HKImage* phImage);

/** WsqLoadImageFromFileExW with a narrow file name. The new *phImage is the caller's: release it with
    KObjectFree. */
KResult WsqLoadImageFromFileExA(const char* szFileName, uint32_t flags, WsqInfo* pInfo, HKImage* phImage);

/** WsqLoadImageFromFileExW without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult WsqLoadImageFromFileW(const KChar* szFileName, HKImage* phImage);

/** WsqLoadImageFromFileExA without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult WsqLoadImageFromFileA(const char* szFileName, HKImage* phImage);

/** Reads only the headers of one WSQ image into *pInfo (required), without the pixels. Reads at the
    stream's position and leaves the stream open. flags: 0. Results: K_OK, K_E_ARGUMENT_NULL, the decode
    failures above, the stream's failures. */
KResult WsqLoadImageInfoFromStream(HKStream hStream, uint32_t flags, WsqInfo* pInfo);

/** Reads only the headers of one WSQ image into *pInfo (required), without the pixels. The bytes stay
    the caller's. Results: K_OK, K_E_ARGUMENT_NULL, the decode failures above. */
KResult WsqLoadImageInfoFromMemory(const void* pBuffer, uint32_t bufferLength, uint32_t flags, WsqInfo* pInfo);

/** Reads only the headers of one WSQ image into *pInfo (required), without the pixels. Results: K_OK,
    K_E_ARGUMENT_NULL, K_E_FILE_NOT_FOUND, K_E_DIRECTORY_NOT_FOUND or K_E_IO when the file cannot be
    read, the decode failures above. */
KResult WsqLoadImageInfoFromFileW(const KChar* szFileName, uint32_t flags, WsqInfo* pInfo);

/** WsqLoadImageInfoFromFileW with a narrow file name. */
KResult WsqLoadImageInfoFromFileA(const char* szFileName, uint32_t flags, WsqInfo* pInfo);

/** Reads the one image of an image file opened with the WSQ descriptor (KImageFormatOpenFile...); a
    second read gives K_OK and *phImage NULL. pInfo and flags as for WsqLoadImageFromStreamEx. The new
    *phImage is the caller's: release it with KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL,
    K_E_ARGUMENT when the file is not one of this format, K_E_INVALID_OPERATION when it is closed, the
    decode failures above. */
KResult WsqImageFileReadImage(HKImageFile hImageFile, uint32_t flags, WsqInfo* pInfo, HKImage* phImage);

/** WsqImageFileReadImage for the headers only: fills *pInfo; *pbRead is K_FALSE when no image was left. */
KResult WsqImageFileReadImageInfo(HKImageFile hImageFile, uint32_t flags, WsqInfo* pInfo, KBool* pbRead);

/** The read entry of the WSQ format descriptor, called by the format registry with its open file's
    state (programs use the load members). The new *phImage is the caller's: release it with
    KObjectFree. */
KResult WsqFormatReadImage(HKStream hStream, void* pState, HKImage* phImage);

/** Fills *pOptions with what the saves without options use for this image: a bit rate of 0.75. Results:
    K_OK, K_E_ARGUMENT_NULL. */
KResult WsqGetDefaultOptions(HKImage hImage, WsqOptions* pOptions);

/** Sets *pbResult to K_TRUE when the image can be written with *pOptions, and fails otherwise. Results:
    K_OK, K_E_ARGUMENT_NULL, K_E_NOT_SUPPORTED for an image above 65535 pixels a side, with different
    horizontal and vertical resolutions or without a pixel format, K_E_ARGUMENT for a bit rate not above
    0. */
KResult WsqCanWriteImage(HKImage hImage, const WsqOptions* pOptions, KBool* pbResult);

/** The bare encoder: writes the image at the stream's position without checking it first (the saves
    check). Results: K_OK, K_E_ARGUMENT_NULL, the stream's failures. */
KResult WsqEncodeImage(HKImage hImage, const WsqOptions* pOptions, HKStream hStream);

/** Writes the image as WSQ with *pOptions at the stream's position; the stream stays open, positioned
    after it. Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT or the failure of WsqCanWriteImage when the
    image cannot be written with these options, the stream's failures. */
KResult WsqSaveImageToStreamEx(HKImage hImage, const WsqOptions* pOptions, HKStream hStream);

/** Writes the image as WSQ with *pOptions into memory. The new *ppBuffer of *pBufferLength bytes is the
    caller's: release it with KFree. Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT or the failure of
    WsqCanWriteImage when the image cannot be written with these options. */
KResult WsqSaveImageToMemoryEx(HKImage hImage, const WsqOptions* pOptions, void** ppBuffer,
                               uint32_t* pBufferLength);

/** Writes the image as WSQ with *pOptions to the named file; a file already there is replaced only once
    the new one is complete. Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT or the failure of
    WsqCanWriteImage when the image cannot be written with these options, the failures of creating and
    writing the file (K_E_IO, K_E_DIRECTORY_NOT_FOUND, ...). */
KResult WsqSaveImageToFileExW(HKImage hImage, const WsqOptions* pOptions, const KChar* szFileName);

/** WsqSaveImageToFileExW with a narrow file name. */
KResult WsqSaveImageToFileExA(HKImage hImage, const WsqOptions* pOptions, const char* szFileName);

/** The can-write entry of the WSQ format descriptor, called by the format registry with the target
    name's extension or NULL (programs use WsqCanWriteImage). */
KResult WsqFormatCanWriteImage(HKImage hImage, const KChar* szExtension, KBool* pbResult);

/** The write entry of the WSQ format descriptor, called by the format registry with the target name's
    extension or NULL (programs use the saves). */
KResult WsqFormatWriteImage(HKImage hImage, const KChar* szExtension, HKStream hStream);

/** WsqSaveImageToStreamEx with that bit rate (bits per pixel, above 0). */
KResult WsqSaveImageToStream(HKImage hImage, float bitRate, HKStream hStream);

/** WsqSaveImageToMemoryEx with that bit rate (bits per pixel, above 0); release *ppBuffer with KFree. */
KResult WsqSaveImageToMemory(HKImage hImage, float bitRate, void** ppBuffer, uint32_t* pBufferLength);

/** WsqSaveImageToFileExW with that bit rate (bits per pixel, above 0). */
KResult WsqSaveImageToFileW(HKImage hImage, float bitRate, const KChar* szFileName);

/** WsqSaveImageToFileExA with that bit rate (bits per pixel, above 0). */
KResult WsqSaveImageToFileA(HKImage hImage, float bitRate, const char* szFileName);

/** Decodes a whole WSQ file of length bytes at pBuffer (only read), or with bInfoOnly only
    its headers (then *phImage is NULL). pInfo may be NULL. The new *phImage is the
    caller's: release it with KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL, the decode
    failures above. */
KResult WsqDecodeImage(const void* pBuffer, uint32_t length, WsqInfo* pInfo, KBool bInfoOnly, HKImage* phImage);

K_EXTERN_C_END

#endif /* KWSQ_H */
