/*
 * Exercises the WSQ codec through its C interface, from option checks to loading and saving. Most
 * tests build a synthetic gray image, compress it to a byte vector and feed those bytes back
 * through a memory, stream or image file reader. Handles sit in a small owner that frees them at
 * scope end, so a failed ASSERT, which returns early, still releases those images. The reference
 * file test needs a data file; the others make their own input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KMemory.h"
#include "KFileStream.h"
#include "KImageFile.h"
#include "KMemoryStream.h"
#include "KWsq.h"
#include "TestData.h"

namespace {

// Owns one handle. Tests pass &x.h straight to a creating call, so give each object one result
// only: a second would overwrite the first without freeing it. A copy would free the same handle
// twice.
struct Image {
  HKImage h = nullptr;
  ~Image() { KObjectFree(h); }
};

// Concentric rings around the centre, one every 6π (about 19) pixels. The sine swings the value
// between 28 and 228, so the cast to a byte cannot wrap.
std::vector<uint8_t> Ridges(int w, int h) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      p[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(128 + 100 * std::sin(std::hypot(x - w / 2.0, y - h / 2.0) / 3));
  return p;
}

// The pixels are copied into the image, so the local vector may go. EXPECT is used because ASSERT
// cannot return from a non-void function.
HKImage Gray(int w, int h, float horz, float vert) {
  std::vector<uint8_t> pixels = Ridges(w, h);
  HKImage image = nullptr;
  EXPECT_EQ(KImageCreateFromData(kpfGrayscale, w, h, w, horz, vert, w, pixels.data(), &image), 0);
  return image;
}

// Copies the encoded bytes into a vector so that the codec's buffer can be released here with
// KFree.
std::vector<uint8_t> Save(HKImage image, float rate) {
  void* buffer = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(WsqSaveImageToMemory(image, rate, &buffer, &length), 0);
  std::vector<uint8_t> file(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + length);
  KFree(buffer);
  return file;
}

TEST(WsqFormat, OptionsAndWritability) {
  Image gray, rgb, uneven;
  gray.h = Gray(64, 64, 500, 500);
  WsqOptions options{};
  ASSERT_EQ(WsqGetDefaultOptions(gray.h, &options), 0);
  EXPECT_FLOAT_EQ(options.BitRate, 0.75f);
  EXPECT_EQ(WsqGetDefaultOptions(gray.h, nullptr), K_E_ARGUMENT_NULL);
  void* buffer = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(WsqSaveImageToMemory(gray.h, 0.0f, &buffer, &length), K_E_ARGUMENT);
  ASSERT_EQ(WsqSaveImageToMemory(gray.h, 1.5f, &buffer, &length), 0);
  KFree(buffer);
  ASSERT_EQ(KImageCreateFromImage(kpfRgb, 0, gray.h, &rgb.h), 0);
  KBool ok = K_FALSE;
  EXPECT_EQ(WsqCanWriteImage(rgb.h, &options, &ok), 0);
  EXPECT_TRUE(ok);
  // Unequal resolutions are reported through the result code; ok still holds K_TRUE from the RGB
  // check.
  uneven.h = Gray(32, 32, 300, 299);
  EXPECT_EQ(WsqCanWriteImage(uneven.h, &options, &ok), K_E_NOT_SUPPORTED);
}

TEST(WsqFormat, ResolutionIsStoredAsRoundedPpi) {
  // Halves round up: 500.4 gives 500, 500.5 gives 501. Resolution 0 comes back as Ppi -1 in the
  // info but as 0 on the image.
  struct Case { float resolution; int ppi; float readBack; } cases[] = {
      {0, -1, 0}, {500.4f, 500, 500}, {500.5f, 501, 501}, {1000, 1000, 1000}};
  for (const Case& c : cases) {
    Image image, back;
    image.h = Gray(96, 80, c.resolution, c.resolution);
    std::vector<uint8_t> file = Save(image.h, 0.75f);
    WsqInfo info{};
    ASSERT_EQ(WsqLoadImageFromMemoryEx(file.data(), static_cast<uint32_t>(file.size()), 0, &info, &back.h), 0);
    EXPECT_EQ(info.Ppi, c.ppi);
    EXPECT_EQ(info.Depth, 8);
    EXPECT_EQ(info.Lossy, 1);
    EXPECT_EQ(info.Width, 96);
    // Starts at a value no case expects, so the 0 of the first case must come from the getter.
    float horz = -1;
    ASSERT_EQ(KImageGetHorzResolution(back.h, &horz), 0);
    EXPECT_FLOAT_EQ(horz, c.readBack);
    KPixelFormat format;
    ASSERT_EQ(KImageGetPixelFormat(back.h, &format), 0);
    EXPECT_EQ(format, kpfGrayscale);
  }
}

TEST(WsqFormat, StreamsAreReadFromTheirCurrentPosition) {
  Image image;
  image.h = Gray(64, 48, 500, 500);
  std::vector<uint8_t> file = Save(image.h, 1.0f);
  // Seven filler bytes precede the data, so a load succeeds only if it starts at position 7 and
  // does not rewind.
  std::vector<uint8_t> padded(7, 0x55);
  padded.insert(padded.end(), file.begin(), file.end());

  HKStream memory = nullptr;
  ASSERT_EQ(KMemoryStreamCreateFromReadOnlyBuffer(padded.data(), static_cast<uint32_t>(padded.size()), &memory), 0);
  ASSERT_EQ(KStreamSetPosition(memory, 7), 0);
  Image fromMemory;
  EXPECT_EQ(WsqLoadImageFromStream(memory, &fromMemory.h), 0);
  KObjectFree(memory);

  std::string path = KTest::TempDir() + "/padded.bin";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is reopened.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(padded.data()),
                                              static_cast<std::streamsize>(padded.size()));
  HKStream fileStream = nullptr;
  ASSERT_EQ(KFileStreamOpenReadA(path.c_str(), &fileStream), 0);
  ASSERT_EQ(KStreamSetPosition(fileStream, 7), 0);
  Image fromFile;
  EXPECT_EQ(WsqLoadImageFromStream(fileStream, &fromFile.h), 0);
  KObjectFree(fileStream);
}

TEST(WsqFormat, ImageFileHoldsOneImageAndBrokenDataIsAFormatError) {
  Image image;
  image.h = Gray(64, 64, 500, 500);
  std::vector<uint8_t> file = Save(image.h, 0.75f);
  HKImageFormat wsq = nullptr;
  ASSERT_EQ(KImageFormatGetWsq(&wsq), 0);
  HKImageFile imageFile = nullptr;
  ASSERT_EQ(KImageFormatOpenFileFromMemory(wsq, file.data(), static_cast<uint32_t>(file.size()), &imageFile), 0);
  Image first, second;
  EXPECT_EQ(WsqImageFileReadImage(imageFile, 0, nullptr, &first.h), 0);
  EXPECT_NE(first.h, nullptr);
  // The end of the file is signalled by success with a NULL image, not by an error code.
  EXPECT_EQ(WsqImageFileReadImage(imageFile, 0, nullptr, &second.h), 0);
  EXPECT_EQ(second.h, nullptr);
  KObjectFree(imageFile);

  Image none;
  std::vector<uint8_t> junk(100, 7);
  EXPECT_EQ(WsqLoadImageFromMemory(junk.data(), 100, &none.h), K_E_FORMAT);
  // NULL with a non-zero length is an argument error, while NULL with length 0 counts as empty
  // data and fails as a format error.
  EXPECT_EQ(WsqDecodeImage(nullptr, 5, nullptr, K_FALSE, &none.h), K_E_ARGUMENT_NULL);
  EXPECT_EQ(WsqDecodeImage(nullptr, 0, nullptr, K_FALSE, &none.h), K_E_FORMAT);
}

TEST(WsqFormat, ReferenceFilesLoadThroughTheRegistry) {
  KTEST_REQUIRE_DATA(path, "fp-1.wsq");
  HKImageFormat format = nullptr;
  ASSERT_EQ(KImageFormatSelectByFileNameA(path.c_str(), K_IMAGE_FORMAT_SELECT_READ, &format), 0);
  HKImageFormat wsq = nullptr;
  ASSERT_EQ(KImageFormatGetWsq(&wsq), 0);
  EXPECT_EQ(format, wsq);
  Image image;
  WsqInfo info{};
  ASSERT_EQ(WsqLoadImageFromFileExA(path.c_str(), 0, &info, &image.h), 0);
  uint32_t width = 0;
  ASSERT_EQ(KImageGetWidth(image.h, &width), 0);
  EXPECT_EQ(static_cast<int32_t>(width), info.Width);
  EXPECT_GT(info.Width, 0);
}

// A failed save leaves an existing file as it was.
TEST(WsqFormat, FailedSaveKeepsTheOldFile) {
  std::string path = KTest::TempDir() + "/old.wsq";
  { std::ofstream(path) << "precious"; }
  Image uneven;
  uneven.h = Gray(32, 32, 300, 299);
  EXPECT_LT(WsqSaveImageToFileA(uneven.h, 0.75f, path.c_str()), 0);
  std::ifstream in(path);
  // The inner parentheses keep this from being parsed as a function declaration; {} is the
  // end-of-stream iterator.
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "precious");
}

}  // namespace
