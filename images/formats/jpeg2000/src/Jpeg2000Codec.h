// OpenJPEG glue of the JPEG 2000 module: JP2 files in memory to and from
// component planes. Knows nothing of toolkit images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Jp2Boxes.h"
#include "KTypes.h"

namespace Kestrel {
namespace Jp2 {

enum class ColorSpace { Unknown, Gray, Srgb, Sycc };

struct EncodeParameters {
  bool irreversible = false;
  int numResolutions = 6;
  int progressionOrder = 0;
  int numLayers = 1;
  float rates[100] = {10.0f};
};

// Samples of one component as unsigned values of bytesPerSample bytes (1 or 2),
// row by row with `stride` bytes between rows.
struct EncodePlane {
  const uint8_t* samples;
  ptrdiff_t stride;
  int dx = 1, dy = 1;  // subsampling: the plane holds ceil(width / dx) x ceil(height / dy) samples
};

struct EncodeImage {
  int width = 0, height = 0;
  int precision = 8;  // bits per sample
  bool isSigned = false;
  ColorSpace colorSpace = ColorSpace::Unknown;
  std::vector<EncodePlane> planes;  // one per component (at most 4)
  double horzDpi = 0, vertDpi = 0;  // a capture box is written when both are above 0
};

struct DecodedComponent {
  int width = 0, height = 0, dx = 1, dy = 1, precision = 0;
  bool isSigned = false;
  const int32_t* data = nullptr;  // owned by the DecodedImage
};

class DecodedImage {
 public:
  DecodedImage() = default;
  ~DecodedImage();
  DecodedImage(const DecodedImage&) = delete;
  DecodedImage& operator=(const DecodedImage&) = delete;

  int width = 0, height = 0;
  ColorSpace colorSpace = ColorSpace::Unknown;
  std::vector<DecodedComponent> components;
  HeaderBoxes boxes;

  void Adopt(void* openJpegImage);

 private:
  void* image_ = nullptr;
};

// The whole file is built in memory. K_E_FORMAT when OpenJPEG cannot make the
// image, K_E_FAILED when encoding fails.
KResult EncodeMemory(const EncodeImage& image, const EncodeParameters& parameters, std::vector<uint8_t>* file);

// Decodes a JP2 file held in memory (headers only with infoOnly). K_E_FAILED when
// the data is not a decodable JP2 file.
KResult DecodeMemory(const uint8_t* data, size_t length, bool infoOnly, DecodedImage* image);

// Resolution levels OpenJPEG accepts for an image: at least 1, and no more than
// halving the smaller side down to one sample allows.
int ClampResolutions(int requested, int width, int height);

}  // namespace Jp2
}  // namespace Kestrel
