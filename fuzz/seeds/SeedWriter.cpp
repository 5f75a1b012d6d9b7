// Writes the seeds of every fuzz target: small pictures saved by each format's own
// writer (TIFF's built by hand, the module only reads) and blobs of the fixtures the
// engine's tests build, so the fuzzer starts from files of the current layout.
// Usage: fuzz_seeds <corpus folder>   (writes <folder>/<target>/seed-*)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FormatSaves.h"
#include "KCore.h"
#include "KImage.h"
#include "KMemory.h"
#include "ModelFixtures.h"
#include "OBColorHist.h"

namespace {

namespace fs = std::filesystem;
using EngineTest::Bytes;
using EngineTest::OBShape;
using Kestrel::Orbiscan::Internal::ColorHistHSF;

// Stores one blob as seed-name in the target's folder, making the folder on demand and replacing
// an earlier file of that name. The target must be spelt as in the target tables, since the corpus
// replay looks in a folder of that name.
void Write(const fs::path& folder, const std::string& target, const std::string& name, const Bytes& blob) {
  fs::create_directories(folder / target);
  std::ofstream(folder / target / ("seed-" + name), std::ios::binary)
      .write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
}

Bytes ShapeBlob(const OBShape& shape) {
  Bytes blob(shape.GetSerializedSize());
  uint32_t written = 0;
  shape.Serialize(blob.data(), static_cast<uint32_t>(blob.size()), &written);
  return blob;
}

// Gives each bin a count from 0 to 10 by position, so that swapped axes show: bin (1, 2) holds (7
// + 6) % 11 = 2, but bin (2, 1) holds (14 + 3) % 11 = 6. A model of one bin holds 0.
Bytes ColourBlob(int32_t bins0, int32_t bins1) {
  ColorHistHSF model;
  model.Init(bins0, bins1, 0, 180, 0, 255);
  for (int i = 0; i < bins0; ++i)
    for (int j = 0; j < bins1; ++j) model.Hist.at<float>(i, j) = static_cast<float>((i * 7 + j * 3) % 11);
  Bytes blob(static_cast<size_t>(model.GetSerializedSize()));
  int32_t size = 0;
  model.Serialize(blob.data(), static_cast<int32_t>(blob.size()), &size);
  return blob;
}

using Save = KTest::SaveToMemory;

// A picture with some structure (a gradient and a few edges) that compresses like one.
HKImage Picture(KPixelFormat format, uint32_t width, uint32_t height) {
  HKImage h = nullptr;
  if (KImageCreate(format, width, height, 0, 0.0f, 0.0f, &h) < 0) return nullptr;
  KImage* image = reinterpret_cast<KImage*>(h);
  // Counts bytes, not pixels: 13 pixels of kpfRgb make 39, while the gray format used here takes
  // one byte for each.
  const uint32_t bytes = width * (format == kpfRgb ? 3 : 1);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = static_cast<uint8_t*>(image->Planes[0]) + static_cast<size_t>(y) * image->Stride;
    // The sum wraps at 256, and the step of 90 switches every 4 bytes across and every 3 rows
    // down: in row 0, byte 3 is 27 and byte 4 is 36 + 90 = 126.
    for (uint32_t x = 0; x < bytes; ++x) row[x] = static_cast<uint8_t>(x * 9 + y * 5 + ((x / 4 + y / 3) % 2) * 90);
  }
  return h;
}

void WriteSaved(const fs::path& folder, const std::string& target, const std::string& name, Save save,
                KPixelFormat format, uint32_t width, uint32_t height) {
  HKImage image = Picture(format, width, height);
  void* buffer = nullptr;
  uint32_t length = 0;
  // A failed save is reported and passed over, so the seeds of the other formats are still
  // written.
  if (image && save(image, &buffer, &length) >= 0) {
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    // The bytes are copied out because the saved buffer has to go back through KFree.
    Write(folder, target, name, Bytes(bytes, bytes + length));
    KFree(buffer);
  } else {
    std::fprintf(stderr, "fuzz_seeds: %s %s could not be saved\n", target.c_str(), name.c_str());
  }
  KObjectFree(image);
}


// Least significant byte first: 0x1234 in 2 bytes is appended as 0x34, 0x12.
void PutLe(Bytes& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A little-endian gray TIFF of one uncompressed strip.
Bytes GrayTiff(uint32_t width, uint32_t height) {
  Bytes b = {'I', 'I', 42, 0};
  // The directory follows the 8-byte header and the pixels, at an even offset as TIFF requires: 13
  // x 7 gives 91 pixels, rounded up to 92, so ifd is 100.
  const uint32_t pixels = width * height, ifd = 8 + ((pixels + 1) & ~1u);
  PutLe(b, ifd, 4);
  for (uint32_t i = 0; i < pixels; ++i) b.push_back(static_cast<uint8_t>(i * 7));
  // Must agree with the rounding in ifd: 8 + 91 = 99 bytes get one more, which puts the directory
  // at 100.
  if (b.size() & 1) b.push_back(0);
  // Each row is tag, field type (3 is a 16-bit value, 4 a 32-bit one) and value. TIFF wants the
  // tags in ascending order; tag 273 places the strip at byte 8, straight after the header.
  const uint32_t entries[][3] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},      {259, 3, 1},
                                 {262, 3, 1},     {273, 4, 8},      {277, 3, 1},      {278, 4, height},
                                 {279, 4, pixels}};
  PutLe(b, sizeof entries / sizeof *entries, 2);
  for (const auto& e : entries) {
    PutLe(b, e[0], 2);
    PutLe(b, e[1], 2);
    PutLe(b, 1, 4);
    // The value field is four bytes wide, so a 16-bit value takes the first two and zeros fill the
    // rest; an entry is 12 bytes either way.
    PutLe(b, e[2], e[1] == 3 ? 2 : 4);
    if (e[1] == 3) PutLe(b, 0, 2);
  }
  // A zero offset to the next directory ends the chain.
  PutLe(b, 0, 4);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  KCoreInitialize();
  const fs::path folder = argv[1];

  WriteSaved(folder, "bmp", "gray", KTest::SaveBmp, kpfGrayscale, 16, 16);
  // RGB rows of 13 pixels are 39 bytes, not a multiple of four, so this seed covers the row
  // padding of BMP.
  WriteSaved(folder, "bmp", "rgb", KTest::SaveBmp, kpfRgb, 13, 7);
  WriteSaved(folder, "png", "gray", KTest::SavePng, kpfGrayscale, 16, 16);
  WriteSaved(folder, "png", "rgb", KTest::SavePng, kpfRgb, 13, 7);
  Write(folder, "tiff", "gray", GrayTiff(13, 7));
  WriteSaved(folder, "jpeg", "lossless-gray", KTest::SaveLosslessJpeg, kpfGrayscale, 16, 16);
  WriteSaved(folder, "jpeg", "lossless-rgb", KTest::SaveLosslessJpeg, kpfRgb, 13, 7);
  WriteSaved(folder, "jpeg", "baseline-rgb", KTest::SaveBaselineJpeg, kpfRgb, 16, 16);
  WriteSaved(folder, "jpeg2000", "gray", KTest::SaveJpeg2000, kpfGrayscale, 16, 16);
  WriteSaved(folder, "jpeg2000", "rgb", KTest::SaveJpeg2000, kpfRgb, 13, 7);
  WriteSaved(folder, "wsq", "gray", KTest::SaveWsq, kpfGrayscale, 32, 32);
  WriteSaved(folder, "ihead", "gray", KTest::SaveIHead, kpfGrayscale, 13, 7);

  OBShape empty;
  Write(folder, "shape", "empty", ShapeBlob(empty));
  std::unique_ptr<OBShape> square(EngineTest::NewSquare(10, 20, 8));
  Write(folder, "shape", "square", ShapeBlob(*square));

  Write(folder, "colour_model", "12x9", ColourBlob(12, 9));
  Write(folder, "colour_model", "1x1", ColourBlob(1, 1));

  EngineTest::ModelPtr none = EngineTest::NewModel();
  Write(folder, "model", "empty", EngineTest::Save(none.get()));
  EngineTest::ModelPtr two = EngineTest::NewModel();
  EngineTest::AddInstance(two.get(), {true, true, 1, 6}, 3);
  EngineTest::AddInstance(two.get(), {true, false, 0, 4}, 8);
  Write(folder, "model", "two-instances", EngineTest::Save(two.get()));
  EngineTest::ModelPtr texture = EngineTest::NewModel();
  EngineTest::AddInstance(texture.get(), {false, true, 0, 0}, 5);
  Write(folder, "model", "texture-only", EngineTest::Save(texture.get()));
  KCoreUninitialize();
  return 0;
}
