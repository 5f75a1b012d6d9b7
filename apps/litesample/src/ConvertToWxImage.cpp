#include "ConvertToWxImage.h"

#include <memory>

using Kestrel::Images::wxKImage;

wxImage ConvertToWxImage(const wxKImage* image) {
  uint32_t width = image->GetWidth();
  uint32_t height = image->GetHeight();
  // wxImage wants rows of exactly three bytes a pixel, with no padding between them.
  std::unique_ptr<wxKImage> rgb(image->ConvertTo(kpfRgb, width * 3));
  wxImage view(static_cast<int>(width), static_cast<int>(height), static_cast<unsigned char*>(rgb->GetPixels()),
               true);
  return view.Copy();
}
