// The static tables of default minimum and maximum pixel values.
#pragma once

#include <cstdint>

namespace Kestrel {
namespace Images {

// A table of K_PIXEL_FORMAT_MAX_CHANNELS samples of the given type and width holding the
// default minimum (maximum); a value of a format is the first value-size bytes of it.
// NULL for sample kinds that have no default (and for the sub-byte widths, whose value is
// built from the width alone).
const void* DefaultValueTable(uint32_t sampleType, uint32_t bitsPerChannel, bool maximum);

}  // namespace Images
}  // namespace Kestrel
