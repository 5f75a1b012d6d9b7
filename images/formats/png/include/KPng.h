/* The PNG format module over libpng: every colour type and bit depth read into the
   pixel format of the same layout; images written as they are or through one converted
   copy when PNG cannot hold their format. */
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

KResult PngDecodeImage(HKStream hStream, uint32_t flags, PngInfo* pInfo, KBool bInfoOnly, HKImage* phImage);

K_FORMAT_DECLARE_LOAD_MEMBERS(Png, PngInfo)
K_FORMAT_DECLARE_SAVE_MEMBERS(Png, PngOptions)
K_FORMAT_DECLARE_VALUE_MEMBERS(Png, WithCompressionLevel, int32_t)

K_EXTERN_C_END

#endif /* KPNG_H */
