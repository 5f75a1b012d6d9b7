// Internals of the format registry that the image files and the tests share.
#pragma once

#include "KImageFormat.h"

namespace Kestrel {
namespace Images {

// The extension of a file name from its last dot on (dot included), as a new wide string
// (KFree), or NULL when the name has no dot after its last "\\", "/" or ":".
KResult FileNameGetExtensionW(const KChar* szFileName, KChar** pSzExt);
// The same for a narrow name, its bytes read as UTF-8 (a byte that begins no
// character reads as U+FFFD, which no format's extension holds).
KResult FileNameGetExtensionA(const char* szFileName, KChar** pSzExt);

// -6 naming the descriptor (parameter hImageFormat): it cannot read, it is read-only.
KResult FailCannotRead(const KImageFormat* f);
KResult FailCannotWrite(const KImageFormat* f);
// -6 for a file name that no format reads or writes (flags of KImageFormatSelectByFileNameW),
// saying which extension, and for a save the format that only reads such files.
KResult FailNoFormatFor(const KChar* szFileName, uint32_t flags);
// The same for a UTF-8 name.
KResult FailNoFormatFor(const char* szFileName, uint32_t flags);

// Write-ability checks of one image and of several images.
KResult CheckImage(HKImageFormat hImageFormat, HKImage hImage, const KChar* szExtension);
KResult CheckImages(HKImageFormat hImageFormat, int32_t count, const HKImage* arhImages, const KChar* szExtension);

}  // namespace Images
}  // namespace Kestrel
