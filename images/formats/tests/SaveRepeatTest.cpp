// Saved files hold the image and nothing of the heap: every save of one image, to
// memory or to a file, gives the same bytes whatever the freed blocks held before.
#include <gtest/gtest.h>

#include "FormatTestSupport.h"
#include "KImageFormat.h"
#include "KTiff.h"

using namespace FormatTest;

namespace {

// Copies the library's buffer into a Bytes and releases the original with KFree, so callers own
// nothing. A failed save is recorded without ending the test; if it leaves the buffer null and the
// length 0, the result is empty.
Bytes SaveToMemory(HKImageFormat format, HKImage image) {
  void* buffer = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(K_OK, KImageFormatSaveImageToMemory(format, image, &buffer, &length));
  Bytes out(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + length);
  KFree(buffer);
  return out;
}

// Indexed images whose palette runs from white to black: the writers convert them.
HKImage ReversedIndexed(KPixelFormat format) {
  const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
  HKImage h = nullptr;
  // At 157 pixels, no packed row ends on a byte boundary: 1-bit rows use 5 bits of their 20th byte
  // and leave 3 spare, where stale memory could show.
  EXPECT_EQ(K_OK, KImageCreateEx(format, white, black, nullptr, 0, 157, 31, 0, 0.0f, 0.0f, &h));
  return FillPattern(h, 3);
}

TEST(FormatSaves, EverySaveOfOneImageGivesTheSameBytes) {
  const Bytes tiff = MinIsWhiteDiscTiff(157, 151);
  struct Case {
    const char* name;
    HKImage image;
  } cases[] = {
      {"1-bit min-is-white", nullptr},
      {"indexed 1 reversed", ReversedIndexed(kpfIndexed1)},
      {"indexed 2 reversed", ReversedIndexed(kpfIndexed2)},
      {"indexed 4 reversed", ReversedIndexed(kpfIndexed4)},
      {"monochrome", PatternImage(kpfMonochrome, 157, 31, 4)},
      {"rgb of odd width", PatternImage(kpfRgb, 157, 31, 5)},
  };
  // Fills the first case in place, so it has to run before the loop reads the array.
  ASSERT_EQ(K_OK, TiffLoadImageFromMemory(tiff.data(), (uint32_t)tiff.size(), &cases[0].image));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageHolder image(c.image);
    ASSERT_NE(nullptr, image.h);
    for (int32_t index = 0; index < K_IMAGE_FORMAT_COUNT; index++) {
      HKImageFormat format = nullptr;
      ASSERT_EQ(K_OK, KImageFormatGetFormat(index, &format));
      KBool canWrite = K_FALSE;
      ASSERT_EQ(K_OK, KImageFormatCanWrite(format, &canWrite));
      // Read-only formats, TIFF among them, have nothing to compare.
      if (!canWrite) continue;
      char name[16] = {};
      KImageFormatGetNameA(format, name);
      char extension[8] = {};
      KImageFormatGetDefaultExtensionA(format, extension);
      SCOPED_TRACE(name);
      // 0xA5 and 0x5A are complements, so a leaked heap byte would differ in all eight bits
      // between the two saves.
      ScribbleHeap(0xA5);
      const Bytes first = SaveToMemory(format, image);
      ScribbleHeap(0x5A);
      const Bytes second = SaveToMemory(format, image);
      const std::string path = Temp(std::string("repeat.") + extension);
      ScribbleHeap(0xFF);
      ASSERT_EQ(K_OK, KImageFormatSaveImageToFileA(format, image, path.c_str()));
      // Two empty results would compare equal, so equality alone would not notice saves that
      // produced nothing.
      EXPECT_FALSE(first.empty());
      EXPECT_EQ(first, second);
      EXPECT_EQ(first, ReadFile(path)) << "a file and memory get the same bytes";
    }
  }
}

}  // namespace
