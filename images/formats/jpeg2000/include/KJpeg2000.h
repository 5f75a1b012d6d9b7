/** @file
    The JPEG 2000 format module: JP2 files through OpenJPEG, with compression
    profiles for fingerprints and faces and the capture resolution in the file.
    The members follow the family of KFormatModule.h; the options come from a profile
    (Jpeg2000GetDefaultOptions), so there is no preset-only save.

    Decode failures: K_E_FORMAT or K_E_FAILED when OpenJPEG rejects a damaged or foreign
    file, K_E_NOT_SUPPORTED for a layout the module does not read, K_E_OUT_OF_MEMORY.
    The stream loads read the rest of the stream into memory first.

    File names: bytes (UTF-8 or not) unchanged for the A members, through the locale
    for the W members (KFormatModule.h). */
#ifndef KJPEG2000_H
#define KJPEG2000_H

#include "KFormatModule.h"

K_EXTERN_C_BEGIN

#define K_JPEG2000_MAX_LAYERS 100

typedef struct Jpeg2000Options {
  int32_t Irreversible;     /* 1: 9/7 wavelet; 0: reversible 5/3 */
  int32_t NumResolutions;   /* resolution levels (the encoder uses at least 1, at most what the size allows) */
  int32_t ProgressionOrder; /* 0 LRCP, 1 RLCP, 2 RPCL, 3 PCRL, 4 CPRL */
  int32_t NumLayers;        /* 1 to K_JPEG2000_MAX_LAYERS */
  float Rates[K_JPEG2000_MAX_LAYERS]; /* compression ratio of each layer; 0: lossless */
} Jpeg2000Options;

/* Profiles of Jpeg2000GetDefaultOptions; any other value gives the default options. */
#define K_JPEG2000_PROFILE_DEFAULT 0
#define K_JPEG2000_PROFILE_FINGERPRINT_1000PPI 1000
#define K_JPEG2000_PROFILE_FACE_LOSSY 2000
#define K_JPEG2000_PROFILE_FACE_LOSSLESS 2001

typedef struct Jpeg2000Info {
  int32_t Width;
  int32_t Height;
} Jpeg2000Info;

/** Reads one JPEG 2000 image at the stream's position; the stream stays open, positioned after it.
    Fills *pInfo with what the headers say when pInfo is not NULL. flags: 0. The new *phImage is the
    caller's: release it with KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL, the decode failures above,
    the stream's failures. */
KResult Jpeg2000LoadImageFromStreamEx(HKStream hStream, uint32_t flags, Jpeg2000Info* pInfo, HKImage* phImage);

/** Jpeg2000LoadImageFromStreamEx without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult Jpeg2000LoadImageFromStream(HKStream hStream, HKImage* phImage);

/** Reads one JPEG 2000 image from the bufferLength bytes at pBuffer (only read; they stay the
    caller's). pInfo and flags as for Jpeg2000LoadImageFromStreamEx. The new *phImage is the caller's:
    release it with KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL, the decode failures above. */
KResult Jpeg2000LoadImageFromMemoryEx(const void* pBuffer, uint32_t bufferLength, uint32_t flags,
                                      Jpeg2000Info* pInfo, HKImage* phImage);

/** Jpeg2000LoadImageFromMemoryEx without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult Jpeg2000LoadImageFromMemory(const void* pBuffer, uint32_t bufferLength, HKImage* phImage);

/** Reads one JPEG 2000 image from the named file. pInfo and flags as for Jpeg2000LoadImageFromStreamEx.
    The new *phImage is the caller's: release it with KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL,
    K_E_FILE_NOT_FOUND, K_E_DIRECTORY_NOT_FOUND or K_E_IO when the file cannot be read, the decode
    failures above. */
KResult Jpeg2000LoadImageFromFileExW(const KChar* szFileName, uint32_t flags, Jpeg2000Info* pInfo,
                                     HKImage* phImage);

/** Jpeg2000LoadImageFromFileExW with a narrow file name. The new *phImage is the caller's: release it
    with KObjectFree. */
KResult Jpeg2000LoadImageFromFileExA(const char* szFileName, uint32_t flags, Jpeg2000Info* pInfo, HKImage* phImage);

/** Jpeg2000LoadImageFromFileExW without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult Jpeg2000LoadImageFromFileW(const KChar* szFileName, HKImage* phImage);

/** Jpeg2000LoadImageFromFileExA without flags or information record. The new *phImage is the caller's:
    release it with KObjectFree. */
KResult Jpeg2000LoadImageFromFileA(const char* szFileName, HKImage* phImage);

/** Reads only the headers of one JPEG 2000 image into *pInfo (required), without the pixels. Reads at
    the stream's position and leaves the stream open. flags: 0. Results: K_OK, K_E_ARGUMENT_NULL, the
    decode failures above, the stream's failures. */
KResult Jpeg2000LoadImageInfoFromStream(HKStream hStream, uint32_t flags, Jpeg2000Info* pInfo);

/** Reads only the headers of one JPEG 2000 image into *pInfo (required), without the pixels. The bytes
    stay the caller's. Results: K_OK, K_E_ARGUMENT_NULL, the decode failures above. */
KResult Jpeg2000LoadImageInfoFromMemory(const void* pBuffer, uint32_t bufferLength, uint32_t flags,
                                        Jpeg2000Info* pInfo);

/** Reads only the headers of one JPEG 2000 image into *pInfo (required), without the pixels. Results:
    K_OK, K_E_ARGUMENT_NULL, K_E_FILE_NOT_FOUND, K_E_DIRECTORY_NOT_FOUND or K_E_IO when the file cannot
    be read, the decode failures above. */
KResult Jpeg2000LoadImageInfoFromFileW(const KChar* szFileName, uint32_t flags, Jpeg2000Info* pInfo);

/** Jpeg2000LoadImageInfoFromFileW with a narrow file name. */
KResult Jpeg2000LoadImageInfoFromFileA(const char* szFileName, uint32_t flags, Jpeg2000Info* pInfo);

/** Reads the one image of an image file opened with the JPEG 2000 descriptor (KImageFormatOpenFile...);
    a second read gives K_OK and *phImage NULL. pInfo and flags as for Jpeg2000LoadImageFromStreamEx.
    The new *phImage is the caller's: release it with KObjectFree. Results: K_OK, K_E_ARGUMENT_NULL,
    K_E_ARGUMENT when the file is not one of this format, K_E_INVALID_OPERATION when it is closed, the
    decode failures above. */
KResult Jpeg2000ImageFileReadImage(HKImageFile hImageFile, uint32_t flags, Jpeg2000Info* pInfo, HKImage* phImage);

/** Jpeg2000ImageFileReadImage for the headers only: fills *pInfo; *pbRead is K_FALSE when no image was
    left. */
KResult Jpeg2000ImageFileReadImageInfo(HKImageFile hImageFile, uint32_t flags, Jpeg2000Info* pInfo, KBool* pbRead);

/** The read entry of the JPEG 2000 format descriptor, called by the format registry with its open
    file's state (programs use the load members). The new *phImage is the caller's: release it with
    KObjectFree. */
KResult Jpeg2000FormatReadImage(HKStream hStream, void* pState, HKImage* phImage);

/** Fills *pOptions with the options of a profile (K_JPEG2000_PROFILE_*; any other value
    gives the default profile's) for this image. Results: K_OK, K_E_ARGUMENT_NULL,
    K_E_ARGUMENT when hImage is not an image, K_E_FORMAT when the profile does not suit
    the image's depth (the fingerprint profile takes 8-bit gray, the face profiles 8 to
    16 bits). */
KResult Jpeg2000GetDefaultOptions(HKImage hImage, int32_t profile, Jpeg2000Options* pOptions);

/** Sets *pbResult to K_TRUE when the image can be written with *pOptions. Results: K_OK,
    K_E_ARGUMENT_NULL, K_E_ARGUMENT for a layer count outside 1 to
    K_JPEG2000_MAX_LAYERS or a negative rate. */
KResult Jpeg2000CanWriteImage(HKImage hImage, const Jpeg2000Options* pOptions, KBool* pbResult);

/** The bare encoder: writes the image as JP2 at the stream's position without checking
    it first (the saves check). Results: K_OK, K_E_ARGUMENT_NULL, K_E_FAILED when
    OpenJPEG fails, K_E_NOT_SUPPORTED for a pixel format it cannot hold, the stream's
    failures. */
KResult Jpeg2000EncodeImage(HKImage hImage, const Jpeg2000Options* pOptions, HKStream hStream);

/** The can-write entry of the JPEG 2000 format descriptor, called by the format registry
    with the target name's extension or NULL (programs use Jpeg2000CanWriteImage). */
KResult Jpeg2000FormatCanWriteImage(HKImage hImage, const KChar* szExtension, KBool* pbResult);

/** The write entry of the JPEG 2000 format descriptor, called by the format registry with
    the target name's extension or NULL (programs use the saves). */
KResult Jpeg2000FormatWriteImage(HKImage hImage, const KChar* szExtension, HKStream hStream);

/** Decodes a whole JP2 file of bufferLength bytes at pBuffer (only read), or with
    bInfoOnly only its headers (then *phImage is NULL). pInfo may be NULL. The new
    *phImage is the caller's: release it with KObjectFree. Results: K_OK,
    K_E_ARGUMENT_NULL, the decode failures above. */
KResult Jpeg2000DecodeMemory(const void* pBuffer, uint32_t bufferLength, Jpeg2000Info* pInfo, KBool bInfoOnly,
                             HKImage* phImage);

/** Jpeg2000DecodeMemory over the rest of the stream, read from its position; the core of
    the load members. The new *phImage is the caller's: release it with KObjectFree. */
KResult Jpeg2000DecodeImage(HKStream hStream, uint32_t flags, Jpeg2000Info* pInfo, KBool bInfoOnly,
                            HKImage* phImage);

/** Writes the image as JP2 with *pOptions at the stream's position; the stream stays open, positioned
    after it. Results: K_OK, K_E_ARGUMENT_NULL, K_E_ARGUMENT or the failure of Jpeg2000CanWriteImage
    when the image cannot be written with these options, the encoder's and the stream's failures. */
KResult Jpeg2000SaveImageToStreamEx(HKImage hImage, const Jpeg2000Options* pOptions, HKStream hStream);

/** Writes the image as JP2 with *pOptions into memory. The new *ppBuffer of
    *pBufferLength bytes is the caller's: release it with KFree. Results as for
    Jpeg2000SaveImageToStreamEx. */
KResult Jpeg2000SaveImageToMemoryEx(HKImage hImage, const Jpeg2000Options* pOptions, void** ppBuffer,
                                    uint32_t* pBufferLength);

/** Writes the image as JP2 with *pOptions to the named file; a file already there is
    replaced only once the new one is complete. Results as for
    Jpeg2000SaveImageToStreamEx, and the failures of creating and writing the file
    (K_E_IO, K_E_DIRECTORY_NOT_FOUND, ...). */
KResult Jpeg2000SaveImageToFileExW(HKImage hImage, const Jpeg2000Options* pOptions, const KChar* szFileName);

/** Jpeg2000SaveImageToFileExW with a narrow file name. */
KResult Jpeg2000SaveImageToFileExA(HKImage hImage, const Jpeg2000Options* pOptions, const char* szFileName);

/** Jpeg2000SaveImageToStreamEx with the options of Jpeg2000GetDefaultOptions for that profile. */
KResult Jpeg2000SaveImageToStreamWithProfile(HKImage hImage, int32_t profile, HKStream hStream);

/** Jpeg2000SaveImageToMemoryEx with the options of Jpeg2000GetDefaultOptions for that profile; release
    *ppBuffer with KFree. */
KResult Jpeg2000SaveImageToMemoryWithProfile(HKImage hImage, int32_t profile, void** ppBuffer,
                                             uint32_t* pBufferLength);

/** Jpeg2000SaveImageToFileExW with the options of Jpeg2000GetDefaultOptions for that profile. */
KResult Jpeg2000SaveImageToFileWithProfileW(HKImage hImage, int32_t profile, const KChar* szFileName);

/** Jpeg2000SaveImageToFileExA with the options of Jpeg2000GetDefaultOptions for that profile. */
KResult Jpeg2000SaveImageToFileWithProfileA(HKImage hImage, int32_t profile, const char* szFileName);

/** Jpeg2000SaveImageToStreamEx with the default profile's options as one layer of that compression
    ratio (0: lossless). */
KResult Jpeg2000SaveImageToStreamWithRate(HKImage hImage, float rate, HKStream hStream);

/** Jpeg2000SaveImageToMemoryEx with the default profile's options as one layer of that compression
    ratio (0: lossless); release *ppBuffer with KFree. */
KResult Jpeg2000SaveImageToMemoryWithRate(HKImage hImage, float rate, void** ppBuffer, uint32_t* pBufferLength);

/** Jpeg2000SaveImageToFileExW with the default profile's options as one layer of that compression ratio
    (0: lossless). */
KResult Jpeg2000SaveImageToFileWithRateW(HKImage hImage, float rate, const KChar* szFileName);

/** Jpeg2000SaveImageToFileExA with the default profile's options as one layer of that compression ratio
    (0: lossless). */
KResult Jpeg2000SaveImageToFileWithRateA(HKImage hImage, float rate, const char* szFileName);

K_EXTERN_C_END

#endif /* KJPEG2000_H */
