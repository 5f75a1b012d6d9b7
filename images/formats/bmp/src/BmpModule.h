// The BMP module's cores, as the load/save frame sees them.
#pragma once

#include "KBmp.h"
#include "KFormatFamily.h"

namespace Kestrel {
namespace Bmp {

struct BmpModule : Formats::ModuleBase<BmpModule, BmpInfo, BmpOptions> {
  static constexpr uint32_t kFormatIndex = K_IMAGE_FORMAT_BMP;
  static KResult Decode(HKStream hStream, uint32_t flags, BmpInfo* pInfo, KBool bInfoOnly, HKImage* phImage);
  static KResult Encode(HKImage hImage, const BmpOptions* pOptions, HKStream hStream);
  static KResult DefaultOptions(HKImage hImage, BmpOptions* pOptions);
  static KResult CanWrite(HKImage hImage, const BmpOptions* pOptions, KBool* pbResult);
};

}  // namespace Bmp
}  // namespace Kestrel
