// A program may give its own functions the names of the image library's internal
// helpers, with the same parameter types: this runner does (the attribute lists, byte
// buffers, Huffman codes and markers of the JPEG-family codecs, the lossless JPEG
// coder, the libjpeg side and a pixel row converter), so it would not even link if
// the library defined them as global names ("multiple definition"). The library's
// codecs must keep using their own.
#include <gtest/gtest.h>

#include <cstdint>

#include "FormatTestSupport.h"
#include "KJpeg.h"
#include "KStream.h"
#include "KWsq.h"

using namespace FormatTest;

// The program's own types and functions, named as the library's helpers are.
struct AttributeList {
  int Program;
};
struct HuffmanCode {
  int Program;
};
struct JpeglImageData {
  int Program;
};

constexpr int kProgramsOwn = 4242;

int AttributeListCreate(AttributeList** ppList, int32_t) {
  *ppList = nullptr;
  return kProgramsOwn;
}
int AttributeListFormat(char** ppText, const AttributeList*) {
  *ppText = nullptr;
  return kProgramsOwn;
}
int BufferPutByte(uint8_t, uint8_t*, int32_t, int32_t*) { return kProgramsOwn; }
int HuffmanFindCodeSizes(int32_t**, int32_t*, int) { return kProgramsOwn; }
int MarkerWrite(uint16_t, uint8_t*, int32_t, int32_t*) { return kProgramsOwn; }
int JpeglEncodeMemory(uint8_t**, int32_t*, JpeglImageData*, const char*) { return kProgramsOwn; }
KResult JpegLibEncode(HKImage, int32_t, HKStream) { return kProgramsOwn; }
KResult KPixelRowRgbToGray(void* const*, int32_t, const void*, uint32_t, const void* const*, int32_t, const void*,
                           uint32_t, uint32_t) {
  return kProgramsOwn;
}

namespace {

// What a save to memory gave: save(&buffer, &length) returns its result.
template <typename Save>
Bytes Saved(Save save) {
  void* buffer = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(save(&buffer, &length), K_OK);
  Bytes out(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + length);
  KFree(buffer);
  return out;
}

TEST(UserNames, OfTheCodecHelpersStayTheProgramsOwn) {
  AttributeList* list = nullptr;
  char* text = nullptr;
  const struct {
    const char* name;
    int result;
  } calls[] = {
      {"AttributeListCreate", AttributeListCreate(&list, 4)},
      {"AttributeListFormat", AttributeListFormat(&text, list)},
      {"BufferPutByte", BufferPutByte(0, nullptr, 0, nullptr)},
      {"HuffmanFindCodeSizes", HuffmanFindCodeSizes(nullptr, nullptr, 0)},
      {"MarkerWrite", MarkerWrite(0, nullptr, 0, nullptr)},
      {"JpeglEncodeMemory", JpeglEncodeMemory(nullptr, nullptr, nullptr, nullptr)},
      {"JpegLibEncode", JpegLibEncode(nullptr, 0, nullptr)},
      {"KPixelRowRgbToGray", KPixelRowRgbToGray(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0)},
  };
  for (const auto& call : calls) EXPECT_EQ(call.result, kProgramsOwn) << call.name;

  // The codecs use their own: a lossless JPEG (attribute list, buffers, Huffman codes,
  // markers) and a WSQ file come back as they should, a baseline JPEG goes through
  // libjpeg, and RGB turns gray by the library's row function.
  ImageHolder rgb(PatternImage(kpfRgb, 37, 23, 5));
  ASSERT_NE(rgb.h, nullptr);
  const Bytes lossless = Saved([&](void** b, uint32_t* n) { return JpegSaveImageToMemory(rgb, b, n); });
  ImageHolder back;
  ASSERT_EQ(JpegLoadImageFromMemory(lossless.data(), (uint32_t)lossless.size(), &back), K_OK);
  EXPECT_EQ(PixelsAs(back, kpfRgb), PixelsAs(rgb, kpfRgb));

  const Bytes baseline =
      Saved([&](void** b, uint32_t* n) { return JpegSaveImageToMemoryWithQuality(rgb, 90, b, n); });
  ASSERT_GT(baseline.size(), 2u);
  EXPECT_EQ(baseline[0], 0xFF);
  EXPECT_EQ(baseline[1], 0xD8);

  ImageHolder gray;
  ASSERT_EQ(KImageCreateFromImage(kpfGrayscale, 0, rgb, &gray), K_OK);
  const Bytes rgbBytes = ImageRows(rgb), grayBytes = ImageRows(gray);
  ASSERT_EQ(grayBytes.size() * 3, rgbBytes.size());
  for (size_t i = 0; i < grayBytes.size(); i++) {
    const uint32_t r = rgbBytes[3 * i], g = rgbBytes[3 * i + 1], b = rgbBytes[3 * i + 2];
    ASSERT_EQ(grayBytes[i], (299 * r + 587 * g + 114 * b + 500) / 1000) << "pixel " << i;
  }

  const Bytes wsq = Saved([&](void** b, uint32_t* n) { return WsqSaveImageToMemory(gray, 2.25f, b, n); });
  ImageHolder wsqBack;
  ASSERT_EQ(WsqLoadImageFromMemory(wsq.data(), (uint32_t)wsq.size(), &wsqBack), K_OK);
  EXPECT_EQ(wsqBack->Width, 37u);
  EXPECT_EQ(wsqBack->Height, 23u);
}

}  // namespace
