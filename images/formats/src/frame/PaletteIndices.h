// The indices a palette image's pixels use: a writer whose file must give every index
// a palette entry asks how far they reach.
#pragma once

#include <cstdint>

#include "KImage.h"

namespace Kestrel {
namespace Formats {

// One past the highest index the pixels of an indexed image use (a byte holds its first
// pixel in its high bits); at most the 2^bits its indices can reach.
uint32_t IndicesUsed(const KImage* image);

}  // namespace Formats
}  // namespace Kestrel
