/* The JPEG 2000 format module: JP2 files through OpenJPEG, with compression
   profiles for fingerprints and faces and the capture resolution in the file. */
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

K_FORMAT_DECLARE_LOAD_MEMBERS(Jpeg2000, Jpeg2000Info)

KResult Jpeg2000GetDefaultOptions(HKImage hImage, int32_t profile, Jpeg2000Options* pOptions);
KResult Jpeg2000CanWriteImage(HKImage hImage, const Jpeg2000Options* pOptions, KBool* pbResult);
KResult Jpeg2000EncodeImage(HKImage hImage, const Jpeg2000Options* pOptions, HKStream hStream);
KResult Jpeg2000FormatCanWriteImage(HKImage hImage, const KChar* szExtension, KBool* pbResult);
KResult Jpeg2000FormatWriteImage(HKImage hImage, const KChar* szExtension, HKStream hStream);
KResult Jpeg2000DecodeMemory(const void* pBuffer, uint32_t bufferLength, Jpeg2000Info* pInfo, KBool bInfoOnly,
                             HKImage* phImage);
KResult Jpeg2000DecodeImage(HKStream hStream, uint32_t flags, Jpeg2000Info* pInfo, KBool bInfoOnly,
                            HKImage* phImage);

KResult Jpeg2000SaveImageToStreamEx(HKImage hImage, const Jpeg2000Options* pOptions, HKStream hStream);
KResult Jpeg2000SaveImageToMemoryEx(HKImage hImage, const Jpeg2000Options* pOptions, void** ppBuffer,
                                    uint32_t* pBufferLength);
KResult Jpeg2000SaveImageToFileExW(HKImage hImage, const Jpeg2000Options* pOptions, const KChar* szFileName);
KResult Jpeg2000SaveImageToFileExA(HKImage hImage, const Jpeg2000Options* pOptions, const char* szFileName);
K_FORMAT_DECLARE_VALUE_MEMBERS(Jpeg2000, WithProfile, int32_t)
K_FORMAT_DECLARE_VALUE_MEMBERS(Jpeg2000, WithRate, float)

K_EXTERN_C_END

#endif /* KJPEG2000_H */
