/* The WSQ format module: 8-bit gray fingerprint images in Wavelet Scalar
   Quantization files (lossy), read and written. */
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

K_FORMAT_DECLARE_LOAD_MEMBERS(Wsq, WsqInfo)
K_FORMAT_DECLARE_SAVE_MEMBERS(Wsq, WsqOptions)
/* WsqSaveImageToStream (hImage, bitRate, hStream) and its memory and file twins. */
K_FORMAT_DECLARE_VALUE_MEMBERS(Wsq, , float)

/* Decodes a whole WSQ file held in memory. */
KResult WsqDecodeImage(const void* pBuffer, uint32_t length, WsqInfo* pInfo, KBool bInfoOnly, HKImage* phImage);

K_EXTERN_C_END

#endif /* KWSQ_H */
