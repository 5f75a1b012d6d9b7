// The seven readers over their in-memory load. A reader either hands back an image
// or fails with a recorded error of the code it returned; nothing in between.
#include <string>

#include "FuzzTargets.h"
#include "KBmp.h"
#include "KCore.h"
#include "KError.h"
#include "KIHead.h"
#include "KImage.h"
#include "KJpeg.h"
#include "KJpeg2000.h"
#include "KPng.h"
#include "KTiff.h"
#include "KWsq.h"

namespace FuzzTargets {
namespace {

using Load = KResult (*)(const void*, uint32_t, HKImage*);

// The readers take a 32-bit length, so a longer input is passed over as handled instead of being
// cut short by the cast.
std::string CheckLoad(Load load, const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return "";
  // A record left by an earlier input could otherwise match the code of this failure.
  KErrorClear();
  HKImage image = nullptr;
  const KResult r = load(data, static_cast<uint32_t>(size), &image);
  std::string fault;
  if (r >= 0) {
    uint32_t width = 0, height = 0;
    if (!image) {
      fault = "success without an image";
    } else if (KImageGetWidth(image, &width) < 0 || KImageGetHeight(image, &height) < 0 || width == 0 ||
               height == 0) {
      fault = "an image without a size";
    }
    // Reached after a failed size check too, because the fault is only noted above and not
    // returned at once.
    KObjectFree(image);
  } else {
    if (image) fault = "an image handed back with a failure";
    else if (KErrorGetCode(KErrorGetLast()) != r) fault = "a failure without its error record";
  }
  KErrorClear();
  return fault;
}

// Run is a plain function pointer with no place for a loader, so each loader becomes a template
// argument and gets a function of its own.
template <Load L>
std::string Loaded(const uint8_t* data, size_t size) {
  return CheckLoad(L, data, size);
}

}  // namespace

std::vector<Target> ReaderTargets() {
  return {{"bmp", Loaded<BmpLoadImageFromMemory>},           {"png", Loaded<PngLoadImageFromMemory>},
          {"tiff", Loaded<TiffLoadImageFromMemory>},         {"jpeg", Loaded<JpegLoadImageFromMemory>},
          {"jpeg2000", Loaded<Jpeg2000LoadImageFromMemory>}, {"wsq", Loaded<WsqLoadImageFromMemory>},
          {"ihead", Loaded<IHeadLoadImageFromMemory>}};
}

}  // namespace FuzzTargets
