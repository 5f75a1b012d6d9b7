// Images the primitives create or read: each new handle is wrapped at once, so that
// it is released on every path.
#pragma once

#include <memory>

#include "KImage.h"
#include "KImageClasses.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

using ImagePtr = std::unique_ptr<Kestrel::Images::KImage>;

// Wraps a new handle, claiming it; a handle that cannot be wrapped is freed first.
ImagePtr AdoptImage(HKImage handle);
// A new kpfGrayscale image, rows padded to 4 bytes, contents undefined.
ImagePtr NewGrayImage(uint32_t width, uint32_t height);
// A new mask for the picture: kpfGrayscale of the picture's width and height.
ImagePtr NewMaskFor(const Kestrel::Images::KImage* picture);
ImagePtr CloneImage(const Kestrel::Images::KImage* image);
// The image record behind a wrapper (the fields are read directly).
const ::KImage* ImageRecord(const Kestrel::Images::KImage* image);
// Width and height through the flat getters.
void ImageSize(const Kestrel::Images::KImage* image, uint32_t* pWidth, uint32_t* pHeight);

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
