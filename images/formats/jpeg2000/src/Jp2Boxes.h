// The few JP2 boxes this module reads and writes itself: the capture-resolution
// box (OpenJPEG neither writes nor reports it) and the palette and
// channel-definition boxes of the header, which decide whether a file can be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Kestrel {
namespace Jp2 {

struct ChannelDefinition {
  uint16_t channel, type, association;
};

struct HeaderBoxes {
  bool hasPalette = false;
  bool hasChannelDefinitions = false;
  std::vector<ChannelDefinition> channels;
  uint32_t enumeratedColorSpace = 0;  // of the colour specification box; 0 when none
  bool hasCaptureResolution = false;
  double horzDpi = 0, vertDpi = 0;  // 0 for an axis without a usable value
};

// Walks the top-level boxes and the JP2 header box. False for data that is not a
// well-formed box sequence (the codec then reports what is wrong).
bool ReadHeaderBoxes(const uint8_t* data, size_t length, HeaderBoxes* boxes);

// Inserts a resolution superbox with a capture box into the JP2 header of an
// encoded file. False when the file has no JP2 header box.
bool InsertCaptureResolution(std::vector<uint8_t>& file, double horzDpi, double vertDpi);

// One axis of the capture box: dpi as N / D x 10^E grid points per metre.
struct ResolutionFraction {
  uint16_t numerator, denominator;
  int8_t exponent;
};
ResolutionFraction FractionFromDpi(double dpi);
double DpiFromFraction(const ResolutionFraction& f);

}  // namespace Jp2
}  // namespace Kestrel
