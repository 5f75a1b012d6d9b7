/*
 * Tests loading, saving and checking whole IHead files through the module's public functions. Most
 * inputs are built in memory: Header lays out the 296 header bytes, a test appends pixel data or
 * an encoded block, and Load passes the result to the library. The saving tests go the other way,
 * starting from an image handle and inspecting the returned buffer, which they release with KFree.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "IHeadTestEncoder.h"
#include "KMemory.h"
#include "KIHead.h"
#include "KMemoryStream.h"

namespace {

// Owns one image handle, so that it is released even when a failed ASSERT leaves the test early.
// It must not be copied, because both copies would free the same handle.
struct Image {
  HKImage h = nullptr;
  ~Image() { KObjectFree(h); }
};

// Builds a header of text fields at fixed offsets in a zero-filled buffer. A negative depth, a
// null pointer, or a zero compression or compressed length leaves that field blank, which is how
// the tests express a missing entry.
std::vector<uint8_t> Header(int width, int height, int depth, const char* density = "500", int compression = 0,
                            int compressedLength = 0, const char* align = "8", const char* white = nullptr) {
  std::vector<uint8_t> h(296, 0);
  // Copies no terminator: the zero bytes already there end the text, so it has to be shorter than
  // the gap to the next field.
  auto put = [&](int offset, const std::string& text) { std::memcpy(&h[offset], text.data(), text.size()); };
  put(0, "288");
  put(114, std::to_string(width));
  put(122, std::to_string(height));
  if (depth >= 0) put(130, std::to_string(depth));
  if (density) put(138, density);
  if (compression) put(146, std::to_string(compression));
  if (compressedLength) put(154, std::to_string(compressedLength));
  if (align) put(162, align);
  put(170, "8");
  if (white) put(188, white);
  return h;
}

KResult Load(const std::vector<uint8_t>& file, HKImage* ph, IHeadInfo* info = nullptr) {
  return IHeadLoadImageFromMemoryEx(file.data(), static_cast<uint32_t>(file.size()), 0, info, ph);
}

TEST(IHeadFormat, WritesTheFixedHeaderAndReadsItBack) {
  uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
  Image image, back;
  ASSERT_EQ(KImageCreateFromData(kpfGrayscale, 3, 2, 3, 500, 500, 3, pixels, &image.h), 0);
  void* buffer = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(IHeadSaveImageToMemory(image.h, &buffer, &length), 0);
  std::vector<uint8_t> file(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + length);
  KFree(buffer);
  // 296 header bytes and 3 x 2 pixels, with no padding.
  ASSERT_EQ(file.size(), 302u);
  std::vector<uint8_t> expected = Header(3, 2, 8, "500", 0, 0, "8", "255");
  // The writer puts the character '0' at these offsets, where Header leaves zero bytes.
  for (int offset : {178, 179, 196, 197, 198, 199}) expected[offset] = '0';
  expected.insert(expected.end(), pixels, pixels + 6);
  EXPECT_EQ(file, expected);
  ASSERT_EQ(Load(file, &back.h), 0);
  KPixelFormat format;
  uint32_t stride;
  float resolution;
  ASSERT_EQ(KImageGetPixelFormat(back.h, &format), 0);
  ASSERT_EQ(KImageGetStride(back.h, &stride), 0);
  ASSERT_EQ(KImageGetHorzResolution(back.h, &resolution), 0);
  EXPECT_EQ(format, kpfGrayscale);
  EXPECT_EQ(stride, 3u);
  EXPECT_FLOAT_EQ(resolution, 500);
}

TEST(IHeadFormat, DensityRoundingAndRgbConversion) {
  // A half rounds up, and the very large resolution is expected to be written as 0.
  struct Case { float resolution; const char* density; } cases[] = {{299.5f, "300"}, {1e8f, "0"}};
  for (const Case& c : cases) {
    uint8_t rgb[3 * 4] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
    Image image;
    ASSERT_EQ(KImageCreateFromData(kpfRgb, 2, 2, 6, c.resolution, c.resolution, 6, rgb, &image.h), 0);
    void* buffer = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(IHeadSaveImageToMemory(image.h, &buffer, &length), 0);
    // The string ends at the first zero byte, so this also relies on the density text being
    // terminated within the header.
    std::string density(static_cast<char*>(buffer) + 138);
    EXPECT_EQ(density, c.density);
    EXPECT_EQ(length, 296u + 4u);
    // 299 * 255 + 500 is 76745, so the integer division expects 76.
    EXPECT_EQ(static_cast<uint8_t*>(buffer)[296], (299 * 255 + 500) / 1000);  // luma of red
    KFree(buffer);
  }
}

TEST(IHeadFormat, RowsKeepTheFilesAlignment) {
  // Ten pixels of one bit need 2 bytes; rows aligned to 32 bits are padded to 4.
  struct Case { const char* align; uint32_t stride; } cases[] = {{"8", 2}, {"32", 4}};
  for (const Case& c : cases) {
    std::vector<uint8_t> file = Header(10, 3, 1, "0", 0, 0, c.align);
    file.resize(file.size() + c.stride * 3, 0xA5);
    Image image;
    ASSERT_EQ(Load(file, &image.h), 0) << c.align;
    uint32_t stride;
    ASSERT_EQ(KImageGetStride(image.h, &stride), 0);
    EXPECT_EQ(stride, c.stride);
    KPixelFormat format;
    ASSERT_EQ(KImageGetPixelFormat(image.h, &format), 0);
    EXPECT_EQ(format, kpfMonochrome);
  }
}

TEST(IHeadFormat, HeaderFieldRules) {
  Image image;
  std::vector<uint8_t> sixteen = Header(4, 4, 16);
  sixteen.resize(sixteen.size() + 32);
  EXPECT_EQ(Load(sixteen, &image.h), K_E_NOT_SUPPORTED);
  IHeadInfo info{};
  // The header can still be read where the pixels are refused, so a caller can find out the depth
  // of such a file.
  ASSERT_EQ(IHeadLoadImageInfoFromMemory(sixteen.data(), static_cast<uint32_t>(sixteen.size()), 0, &info), 0);
  EXPECT_EQ(info.Depth, 16);
  IHeadInfoFree(&info);

  std::vector<uint8_t> noDepth = Header(4, 4, -1);
  noDepth.resize(noDepth.size() + 16);
  EXPECT_EQ(Load(noDepth, &image.h), K_E_FORMAT);

  std::vector<uint8_t> noDensity = Header(4, 4, 8, nullptr);
  noDensity.resize(noDensity.size() + 16, 9);
  ASSERT_EQ(Load(noDensity, &image.h), 0);
  float resolution = -1;
  KImageGetHorzResolution(image.h, &resolution);
  EXPECT_EQ(resolution, 0.0f);

  // The header names no white value, so the expected one is the largest that four bits hold, 15.
  std::vector<uint8_t> fourBit = Header(4, 4, 4);
  fourBit.resize(fourBit.size() + 8);
  ASSERT_EQ(IHeadLoadImageInfoFromMemory(fourBit.data(), static_cast<uint32_t>(fourBit.size()), 0, &info), 0);
  EXPECT_EQ(info.WhitePixel, 15);
  IHeadInfoFree(&info);

  std::vector<uint8_t> badFlag = Header(4, 4, 8);
  badFlag[196] = 'x';
  badFlag.resize(badFlag.size() + 16);
  EXPECT_EQ(Load(badFlag, &image.h), K_E_FORMAT);

  std::vector<uint8_t> shortData = Header(40, 40, 8);
  // 40 x 40 pixels at 8 bits need 1600 bytes. The check accepts any failure code, unlike the ones
  // above.
  shortData.resize(shortData.size() + 100);  // far fewer bytes than the header announces
  EXPECT_LT(Load(shortData, &image.h), 0);
}

// With white at 0 the gray values are turned around on loading: 0 becomes 255 and 200 becomes 255
// - 200 = 55.
TEST(IHeadFormat, WhiteZeroIsReadAsInvertedGray) {
  std::vector<uint8_t> file = Header(2, 1, 8, "0", 0, 0, "8", "0");
  file.push_back(0);
  file.push_back(200);
  Image image;
  ASSERT_EQ(Load(file, &image.h), 0);
  void* pixels = nullptr;
  ASSERT_EQ(KImageGetPixels(image.h, &pixels), 0);
  EXPECT_EQ(static_cast<uint8_t*>(pixels)[0], 255);
  EXPECT_EQ(static_cast<uint8_t*>(pixels)[1], 55);
}

TEST(IHeadFormat, CompressedFilesDecodeExactly) {
  std::mt19937 rng(2);
  for (int predictor = 1; predictor <= 7; predictor++) {
    int w = 23, h = 11;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = static_cast<uint8_t>(i * 5 + rng() % 4);
    std::vector<uint8_t> block = Encoder().Encode(pixels, w, h, predictor);
    // The header has to carry the exact byte length of the block appended below.
    std::vector<uint8_t> file = Header(w, h, 8, "500", 6, static_cast<int>(block.size()));
    file.insert(file.end(), block.begin(), block.end());
    Image image;
    ASSERT_EQ(Load(file, &image.h), 0) << predictor;
    void* out = nullptr;
    ASSERT_EQ(KImageGetPixels(image.h, &out), 0);
    // Comparing one continuous run of bytes expects the loaded rows to have no padding, at a width
    // of 23.
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + pixels.size()), pixels);
  }
}

// The first refusal comes from unequal horizontal and vertical resolutions, 300 and 600. The
// second uses an image with equal ones, so that only the reserved option can be the cause.
TEST(IHeadFormat, WritabilityRefusals) {
  uint8_t pixels[4] = {};
  Image uneven, fine;
  ASSERT_EQ(KImageCreateFromData(kpfGrayscale, 2, 2, 2, 300, 600, 2, pixels, &uneven.h), 0);
  ASSERT_EQ(KImageCreateFromData(kpfGrayscale, 2, 2, 2, 300, 300, 2, pixels, &fine.h), 0);
  IHeadOptions options{0};
  KBool ok = K_FALSE;
  EXPECT_EQ(IHeadCanWriteImage(uneven.h, &options, &ok), K_E_NOT_SUPPORTED);
  options.Reserved = 1;
  EXPECT_EQ(IHeadCanWriteImage(fine.h, &options, &ok), K_E_ARGUMENT);
}

// Only crashes and hangs count here: the result of Load is ignored, because a changed header may
// still be valid. The fixed seed makes each run repeat the same files.
TEST(IHeadFormat, SurvivesMutatedHeaders) {
  std::vector<uint8_t> base = Header(16, 16, 8);
  base.resize(base.size() + 256, 0x33);
  std::mt19937 rng(5);
  for (int round = 0; round < 300; round++) {
    std::vector<uint8_t> file = base;
    // The literal has 13 characters, counting the embedded zero byte, so its own terminator is
    // never picked. Offsets below 300 cover the header and the first four pixels.
    for (int e = 0; e < 4; e++) file[rng() % 300] = static_cast<uint8_t>("0123456789\0x-"[rng() % 13]);
    Image image;
    Load(file, &image.h);
  }
}

}  // namespace
