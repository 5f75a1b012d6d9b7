/* The JPEG format module: baseline and progressive JPEG through libjpeg, lossless JPEG
   (".jpl") through the module's own encoder and decoder, with the load/save family of
   the format frame. Saves without options write lossless JPEG; the WithQuality members
   write baseline JPEG at that quality. */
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

KResult JpegDecodeImage(HKStream hStream, uint32_t flags, JpegInfo* pInfo, KBool bInfoOnly, HKImage* phImage);

/* The two presets, {true, 75} and {false, 75}. JpegGetDefaultOptions is the lossless one. */
KResult JpegGetLosslessOptions(HKImage hImage, JpegOptions* pOptions);
KResult JpegGetLossyOptions(HKImage hImage, JpegOptions* pOptions);

K_FORMAT_DECLARE_LOAD_MEMBERS(Jpeg, JpegInfo)
K_FORMAT_DECLARE_SAVE_MEMBERS(Jpeg, JpegOptions)
K_FORMAT_DECLARE_PRESET_MEMBERS(Jpeg)
K_FORMAT_DECLARE_VALUE_MEMBERS(Jpeg, WithQuality, int32_t)

K_EXTERN_C_END

#endif /* KJPEG_H */
