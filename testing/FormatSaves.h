// Every format's memory save under one signature, for the tests and tools that go
// over all the writers: modules without an option preset save with the options named
// here. Header-only: it needs the formats, which the test-support library does not.
#pragma once

#include "KBmp.h"
#include "KIHead.h"
#include "KJpeg.h"
#include "KJpeg2000.h"
#include "KPng.h"
#include "KWsq.h"

namespace KTest {

using SaveToMemory = KResult (*)(HKImage, void**, uint32_t*);

inline KResult SaveBmp(HKImage image, void** buffer, uint32_t* length) {
  return BmpSaveImageToMemory(image, buffer, length);
}
inline KResult SavePng(HKImage image, void** buffer, uint32_t* length) {
  return PngSaveImageToMemoryWithCompressionLevel(image, 6, buffer, length);
}
// The preset is lossless JPEG; baseline goes through libjpeg.
inline KResult SaveLosslessJpeg(HKImage image, void** buffer, uint32_t* length) {
  return JpegSaveImageToMemory(image, buffer, length);
}
inline KResult SaveBaselineJpeg(HKImage image, void** buffer, uint32_t* length) {
  return JpegSaveImageToMemoryWithQuality(image, 75, buffer, length);
}
inline KResult SaveJpeg2000(HKImage image, void** buffer, uint32_t* length) {
  return Jpeg2000SaveImageToMemoryWithProfile(image, K_JPEG2000_PROFILE_DEFAULT, buffer, length);
}
inline KResult SaveWsq(HKImage image, void** buffer, uint32_t* length) {
  return WsqSaveImageToMemory(image, 2.25f, buffer, length);
}
inline KResult SaveIHead(HKImage image, void** buffer, uint32_t* length) {
  return IHeadSaveImageToMemory(image, buffer, length);
}

}  // namespace KTest
