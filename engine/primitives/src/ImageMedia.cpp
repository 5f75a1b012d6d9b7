/*
 * Answers type, version and image header queries for media objects with and without a mask.
 * Identifiers are written through WriteId, which rejects a null destination under the caller's
 * parameter name.
 */
#include "OBImageMedia.h"
#include "OBErrors.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {
void WriteId(uint32_t* p, const KChar* name, uint32_t value) {
  if (!p) RaiseNull(name);
  *p = value;
}
}  // namespace

void GetZeroTypeId(uint32_t* pTypeId) { WriteId(pTypeId, L"pTypeId", 0); }

void ImageMedia::GetTypeId(uint32_t* pTypeId) const { WriteId(pTypeId, L"pTypeId", StaticTypeId()); }
void ImageMedia::GetVersion(uint32_t* pVersion) const { WriteId(pVersion, L"pVersion", 0); }
// The header points into the image's own pixels, so it must not be used after the image is gone.
void ImageMedia::GetIplImage(IplImage* pHeader) const { KImageToIplImage(image_, pHeader); }

void ImageMediaWithMask::GetTypeId(uint32_t* pTypeId) const { WriteId(pTypeId, L"pTypeId", StaticTypeId()); }
void ImageMediaWithMask::GetVersion(uint32_t* pVersion) const { WriteId(pVersion, L"pVersion", 0); }
void ImageMediaWithMask::GetMaskIplImage(IplImage* pHeader) const { KImageToIplImage(mask_, pHeader); }

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
