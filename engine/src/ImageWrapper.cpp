/*
 * Creates an image through the flat KImageCreate call and returns it in an owning wrapper. The
 * result code goes through KCheck before AdoptImage takes the handle; the engine builds its work
 * images this way.
 */
#include "OBEngineClass.h"
#include "OBImageHandles.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

std::unique_ptr<Kestrel::Images::KImage> CreateImageWrapper(KPixelFormat pixelFormat, uint32_t width,
                                                            uint32_t height, uint32_t stride,
                                                            float horizontalResolution, float verticalResolution) {
  HKImage handle = nullptr;
  KCheck(KImageCreate(pixelFormat, width, height, stride, horizontalResolution, verticalResolution, &handle));
  return AdoptImage(handle);
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
