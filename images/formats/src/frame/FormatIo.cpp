/*
 * Measures what is left of a stream, moves a reader relative to its current position, converts
 * between resolution units and gathers an image's properties.
 */
#include "FormatIo.h"

namespace Kestrel {
namespace Formats {

KResult StreamRemaining(HKStream hStream, uint64_t* pValue) {
  int64_t length = 0, position = 0;
  K_TRY(KStreamGetLength(hStream, &length));
  K_TRY(KStreamGetPosition(hStream, &position));
  *pValue = length > position ? (uint64_t)(length - position) : 0;
  return K_OK;
}

KResult Reader::Skip(uint64_t n) {
  int64_t position = 0;
  K_TRY(Position(&position));
  return SetPosition(position + (int64_t)n);
}

float DpiFromPixelsPerMeter(float pixelsPerMeter) {
  // For example, 2835 pixels per metre gives about 7201.4, cut to 7201, hence 72.01 dpi.
  volatile float scaled = pixelsPerMeter * 2.54f + 0.5f;  // single precision, no fusing
  return (float)(int64_t)scaled / 100.0f;
}

uint32_t PixelsPerMeterFromDpi(float dpi, float limit) {
  volatile float quotient = dpi * 100.0f / 2.54f;
  // The negated comparisons also catch NaN, which returns 0 as zero and negative values do.
  if (!(quotient <= limit) || !(quotient > 0.0f)) return 0;
  volatile float rounded = quotient + 0.5f;
  return (uint32_t)(int64_t)rounded;
}

KResult GetImageProperties(HKImage hImage, ImageProperties* p) {
  K_TRY(KImageGetPixelFormat(hImage, &p->format));
  K_TRY(KImageGetWidth(hImage, &p->width));
  K_TRY(KImageGetHeight(hImage, &p->height));
  K_TRY(KImageGetHorzResolution(hImage, &p->horzResolution));
  return KImageGetVertResolution(hImage, &p->vertResolution);
}

}  // namespace Formats
}  // namespace Kestrel
