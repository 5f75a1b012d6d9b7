#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "FormatTestSupport.h"
#include "KBmp.h"
#include "MemoryPeak.h"

using namespace FormatTest;

namespace {

// A hand-made bitmap: file header, a Windows-style info header of HeaderSize bytes
// (fields beyond the size are left out), masks after a 40-byte header, palette, pixels.
struct BmpSpec {
  uint32_t HeaderSize = 40;
  int32_t Width = 2;
  int32_t Height = 2;
  uint16_t BitCount = 24;
  uint32_t Compression = 0;
  uint32_t ImageSize = 0;
  int32_t PelsPerMeter = 0;
  uint32_t ColorsUsed = 0;
  std::vector<uint32_t> Masks;  // written after the header fields
  Bytes Palette;
  Bytes Pixels;
  uint32_t HeaderFill = 0;  // value of the v4/v5 colour-space word

  Bytes Build() const {
    Bytes h;
    auto u16 = [&](uint32_t v) { h.push_back((uint8_t)v), h.push_back((uint8_t)(v >> 8)); };
    auto u32 = [&](uint32_t v) { for (int b = 0; b < 4; b++) h.push_back((uint8_t)(v >> (8 * b))); };
    u32(HeaderSize);
    u32((uint32_t)Width);
    u32((uint32_t)Height);
    u16(1);
    u16(BitCount);
    u32(Compression);
    u32(ImageSize);
    u32((uint32_t)PelsPerMeter);
    u32((uint32_t)PelsPerMeter);
    u32(ColorsUsed);
    u32(0);
    for (uint32_t m : Masks) u32(m);
    if (HeaderSize >= 108) {
      h.resize(56, 0);
      u32(HeaderFill);
    }
    if (h.size() < HeaderSize) h.resize(HeaderSize, 0);
    if (HeaderSize >= 124) {
      h[108] = 4;  // Intent
    }
    size_t headerPart = std::max<size_t>(HeaderSize, h.size());
    if (HeaderSize < 40 || (HeaderSize > 40 && HeaderSize < 56)) headerPart = HeaderSize, h.resize(HeaderSize);
    Bytes file = {'B', 'M'};
    uint32_t offset = 14 + (uint32_t)headerPart + (uint32_t)Palette.size();
    uint32_t size = offset + (uint32_t)Pixels.size();
    for (uint32_t v : {size}) for (int b = 0; b < 4; b++) file.push_back((uint8_t)(v >> (8 * b)));
    file.insert(file.end(), 4, 0);
    for (int b = 0; b < 4; b++) file.push_back((uint8_t)(offset >> (8 * b)));
    file.insert(file.end(), h.begin(), h.end());
    file.insert(file.end(), Palette.begin(), Palette.end());
    file.insert(file.end(), Pixels.begin(), Pixels.end());
    return file;
  }
};

KResult Load(const Bytes& file, HKImage* ph, BmpInfo* pInfo = nullptr) {
  return BmpLoadImageFromMemoryEx(file.data(), (uint32_t)file.size(), 0, pInfo, ph);
}

Bytes Gray4Palette(int n) {
  Bytes p;
  for (int i = 0; i < n; i++) p.insert(p.end(), {(uint8_t)(i * 3), (uint8_t)(i * 2), (uint8_t)i, 0});
  return p;
}

TEST(BmpReader, HeaderRefusalsTable) {
  struct Case {
    const char* name;
    Bytes file;
    KResult expected;
  };
  BmpSpec ok;
  ok.Pixels = Bytes(16, 1);
  auto with = [&](auto change) {
    BmpSpec s = ok;
    change(s);
    return s.Build();
  };
  std::vector<Case> cases = {
      {"type 00 01", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, K_E_FORMAT},
      {"type BA", {'B', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0}, K_E_FORMAT},
      {"ends in the file header", {'B', 'M', 1, 2}, K_E_END_OF_STREAM},
      {"header size 13", with([](BmpSpec& s) { s.HeaderSize = 13; }), K_E_FORMAT},
      {"header size 41", with([](BmpSpec& s) { s.HeaderSize = 41; }), K_E_FORMAT},
      {"header size 57", with([](BmpSpec& s) { s.HeaderSize = 57; }), K_E_FORMAT},
      {"negative width", with([](BmpSpec& s) { s.Width = -2; }), K_E_FORMAT},
      {"compression 6", with([](BmpSpec& s) { s.Compression = 6; }), K_E_FORMAT},
      {"RLE8 with 24 bits", with([](BmpSpec& s) { s.Compression = 1; s.ImageSize = 4; }), K_E_FORMAT},
      {"RLE8 without image size", with([](BmpSpec& s) { s.Compression = 1; s.BitCount = 8; }), K_E_FORMAT},
      {"300 colours", with([](BmpSpec& s) { s.BitCount = 8; s.ColorsUsed = 300; }), K_E_FORMAT},
      {"bit fields overlap",
       with([](BmpSpec& s) { s.BitCount = 16, s.Compression = 3, s.Masks = {0x7C00, 0x3C00, 0x1F}; }), K_E_FORMAT},
      {"bit field not contiguous",
       with([](BmpSpec& s) { s.BitCount = 16, s.Compression = 3, s.Masks = {0xF0F0, 0x0F00, 0x000F}; }), K_E_FORMAT},
      {"zero colour mask", with([](BmpSpec& s) { s.BitCount = 16, s.Compression = 3, s.Masks = {0xF800, 0, 0x1F}; }),
       K_E_FORMAT},
      {"masks wider than 16 bits",
       with([](BmpSpec& s) { s.BitCount = 32, s.Compression = 3, s.Masks = {0xFFFFF000, 0xE00, 0x1FF}; }),
       K_E_NOT_SUPPORTED},
      {"rows missing", with([](BmpSpec& s) { s.Pixels.resize(10); }), K_E_END_OF_STREAM},
      // Sizes from the header against the file, before anything is allocated: 30 GB of
      // rows cannot even be stated in the header, 1.2 GB are simply not there.
      {"huge header, tiny file", with([](BmpSpec& s) { s.Width = 100000, s.Height = 100000; }), K_E_FORMAT},
      {"large header, tiny file", with([](BmpSpec& s) { s.Width = 20000, s.Height = 20000; }), K_E_END_OF_STREAM},
  };
  for (const Case& c : cases) {
    ImageHolder image;
    BmpInfo info;
    std::memset(&info, 0x5A, sizeof info);
    EXPECT_EQ(Load(c.file, &image, &info), c.expected) << c.name;
    EXPECT_EQ(image.h, nullptr) << c.name;
    EXPECT_EQ(info.HeaderKind, 0x5A5A5A5Au) << c.name << ": the record is not written on failure";
  }
}

TEST(BmpReader, HeaderGenerationsAndPalettes) {
  // 66: OS/2 2.x, two bytes skipped before the palette; 130: version 5, six bytes.
  for (uint32_t size : {66u, 130u}) {
    BmpSpec s;
    s.HeaderSize = size;
    s.BitCount = 8;
    s.ColorsUsed = 3;
    s.HeaderFill = 0x73524742;  // "sRGB"
    s.Palette = Gray4Palette(3);
    s.Pixels = {2, 1, 0, 0, 0, 2, 0, 0};
    Bytes file = s.Build();
    ImageHolder image;
    BmpInfo info;
    ASSERT_EQ(Load(file, &image, &info), K_OK) << size;
    EXPECT_EQ(info.HeaderKind, size == 66 ? (uint32_t)K_BMP_HEADER_OS2_2 : (uint32_t)K_BMP_HEADER_WIN5);
    EXPECT_EQ(image->PixelFormat, kpfIndexed8);
    ASSERT_EQ(image->PaletteLength, 3u);
    const KRgb* palette = (const KRgb*)image->Palette;
    EXPECT_EQ(palette[2].Red, 2);  // file order B, G, R
    EXPECT_EQ(palette[2].Blue, 6);
    BmpInfoFree(&info);
    EXPECT_EQ(info.Palette, nullptr);
  }

  // 8 bits with ColorsUsed 0 reads 256 entries; 24 bits with 16 keeps them in the record only.
  BmpSpec full;
  full.BitCount = 8;
  full.Palette = Gray4Palette(256);
  full.Pixels = Bytes(8, 255);
  ImageHolder indexed;
  BmpInfo info;
  ASSERT_EQ(Load(full.Build(), &indexed, &info), K_OK);
  EXPECT_EQ(info.ColorsUsed, 256u);
  EXPECT_EQ(indexed->PaletteLength, 256u);
  BmpInfoFree(&info);

  BmpSpec rgb;
  rgb.ColorsUsed = 16;
  rgb.Palette = Gray4Palette(16);
  rgb.Pixels = Bytes(16, 3);
  ImageHolder direct;
  ASSERT_EQ(Load(rgb.Build(), &direct, &info), K_OK);
  EXPECT_EQ(info.PaletteSize, 64u);
  EXPECT_EQ(direct->PixelFormat, kpfRgb);
  EXPECT_EQ(direct->PaletteLength, 0u);
  BmpInfoFree(&info);

  // Negative height: the first file row is the image's first row.
  BmpSpec top;
  top.Height = -2;
  top.Pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  ImageHolder topDown;
  ASSERT_EQ(Load(top.Build(), &topDown), K_OK);
  EXPECT_EQ(ImageRows(topDown), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));

  // The header-less device-dependent form: 10-byte header, rows bottom-up.
  Bytes headerless = {0, 0, 3, 0, 2, 0, 4, 0, 1, 8, 1, 2, 3, 0, 4, 5, 6, 0};
  ImageHolder ddb;
  ASSERT_EQ(Load(headerless, &ddb, &info), K_OK);
  EXPECT_EQ(info.HeaderKind, (uint32_t)K_BMP_HEADER_NONE);
  EXPECT_EQ(ImageRows(ddb), (Bytes{4, 5, 6, 1, 2, 3}));
}

TEST(BmpReader, BitFieldsScaleAndAlphaStaysStraight) {
  BmpSpec s;
  s.BitCount = 16;
  s.Compression = 3;
  s.Masks = {0xF800, 0x7E0, 0x1F};
  s.Width = 2;
  s.Height = 1;
  s.Pixels = {0x1F, 0x00, 0x00, 0xF8};  // pure blue 31, pure red 31
  ImageHolder image;
  ASSERT_EQ(Load(s.Build(), &image), K_OK);
  EXPECT_EQ(image->PixelFormat, kpfRgb);
  EXPECT_EQ(ImageRows(image), (Bytes{0, 0, 255, 255, 0, 0}));

  BmpSpec wide;
  wide.BitCount = 32;
  wide.Compression = 3;
  wide.Masks = {0x3FF00000, 0xFFC00, 0x3FF};
  wide.Width = 1;
  wide.Height = 1;
  wide.Pixels = {0xFF, 0x03, 0x00, 0x00};  // blue 1023
  ImageHolder deep;
  ASSERT_EQ(Load(wide.Build(), &deep), K_OK);
  EXPECT_EQ(deep->PixelFormat, kpfRgb48);
  EXPECT_EQ(((uint16_t*)deep->Planes[0])[2], 65535);

  // A version 4 file with an alpha mask: the image holds the file's alpha as it is.
  BmpSpec alpha;
  alpha.HeaderSize = 108;
  alpha.BitCount = 32;
  alpha.Compression = 3;
  alpha.Masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  alpha.HeaderFill = 0x57696E20;
  alpha.Width = 1;
  alpha.Height = 1;
  alpha.Pixels = {30, 20, 10, 64};
  ImageHolder rgba;
  ASSERT_EQ(Load(alpha.Build(), &rgba), K_OK);
  EXPECT_EQ(rgba->PixelFormat, kpfRgba);
  EXPECT_EQ(ImageRows(rgba), (Bytes{10, 20, 30, 64}));
}

// Masks the reader cannot use are a format error with its record, as every other
// refusal of the reader is.
TEST(BmpReader, RefusedMasksLeaveALastError) {
  struct Case {
    const char* name;
    std::vector<uint32_t> masks;
  } cases[] = {{"split run", {0xF00F, 0x0F0, 0x0}},
               {"overlapping", {0xFF00, 0x0FF0, 0x000F}},
               {"no red", {0x0, 0x7E0, 0x1F}},
               {"beyond 16 bits", {0xF8000, 0x7E0, 0x1F}}};
  for (const Case& c : cases) {
    BmpSpec s;
    s.BitCount = 16;
    s.Compression = 3;
    s.Masks = c.masks;
    s.Width = 2;
    s.Height = 1;
    s.Pixels = {1, 2, 3, 4};
    KErrorClear();
    ImageHolder none;
    EXPECT_EQ(Load(s.Build(), &none), K_E_FORMAT) << c.name;
    EXPECT_EQ(none.h, nullptr) << c.name;
    EXPECT_EQ(KErrorGetCode(KErrorGetLast()), K_E_FORMAT) << c.name;
  }
}

TEST(BmpReader, CompressedKindsAndResolution) {
  // RLE8 that stops without the end-of-bitmap escape: the rest stays zero.
  BmpSpec rle;
  rle.BitCount = 8;
  rle.Compression = 1;
  rle.ColorsUsed = 4;
  rle.Palette = Gray4Palette(4);
  rle.Width = 3;
  rle.Height = 2;
  rle.Pixels = {3, 2};
  rle.ImageSize = 2;
  rle.PelsPerMeter = 2835;
  ImageHolder image;
  ASSERT_EQ(Load(rle.Build(), &image), K_OK);
  EXPECT_EQ(ImageRows(image), (Bytes{0, 0, 0, 2, 2, 2}));
  EXPECT_FLOAT_EQ(image->HorzResolution, 72.01f);

  // RLE4 in a Windows file and RLE24 in an OS/2 2.x file, through the whole reader.
  BmpSpec rle4;
  rle4.BitCount = 4;
  rle4.Compression = 2;
  rle4.ColorsUsed = 16;
  rle4.Palette = Gray4Palette(16);
  rle4.Width = 5;
  rle4.Height = 1;
  rle4.Pixels = {3, 0x12, 0, 3, 0xAB, 0xC0, 0, 1};
  rle4.ImageSize = (uint32_t)rle4.Pixels.size();
  ImageHolder four;
  ASSERT_EQ(Load(rle4.Build(), &four), K_OK);
  EXPECT_EQ(four->PixelFormat, kpfIndexed4);
  EXPECT_EQ(ImageRows(four), (Bytes{0x12, 0x1A, 0xB0}));

  BmpSpec rle24;
  rle24.HeaderSize = 64;
  rle24.BitCount = 24;
  rle24.Compression = 4;
  rle24.Width = 3;
  rle24.Height = 2;
  // A run of two, end of line, a literal of three (nine bytes and a pad), end of bitmap.
  rle24.Pixels = {2, 1, 2, 3, 0, 0, 0, 3, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 1};
  rle24.ImageSize = (uint32_t)rle24.Pixels.size();
  ImageHolder deep;
  BmpInfo deepInfo;
  ASSERT_EQ(Load(rle24.Build(), &deep, &deepInfo), K_OK);
  EXPECT_EQ(deepInfo.HeaderKind, (uint32_t)K_BMP_HEADER_OS2_2);
  EXPECT_EQ(deepInfo.Compression, (uint32_t)K_BMP_COMPRESSION_RLE24);
  BmpInfoFree(&deepInfo);
  EXPECT_EQ(ImageRows(deep), (Bytes{30, 20, 10, 60, 50, 40, 90, 80, 70, 3, 2, 1, 3, 2, 1, 0, 0, 0}));

  // JPEG pixel data in a version 5 file: headers read, pixels not.
  BmpSpec jpeg;
  jpeg.HeaderSize = 124;
  jpeg.BitCount = 0;
  jpeg.Compression = 4;
  jpeg.ImageSize = 4;
  jpeg.HeaderFill = 0x57696E20;
  jpeg.Pixels = {0xFF, 0xD8, 0xFF, 0xD9};
  Bytes file = jpeg.Build();
  BmpInfo info;
  ASSERT_EQ(BmpLoadImageInfoFromMemory(file.data(), (uint32_t)file.size(), 0, &info), K_OK);
  EXPECT_EQ(info.Compression, (uint32_t)K_BMP_COMPRESSION_JPEG);
  EXPECT_EQ(info.Intent, 4u);
  BmpInfoFree(&info);
  ImageHolder none;
  KResult r = Load(file, &none);
  EXPECT_TRUE(r == K_E_NOT_IMPLEMENTED || r == K_E_ARGUMENT) << r;
}

// Compressions the reader does not decode are refused before the image they
// announce is allocated: an OS/2 2.x one-bit Huffman file 0x75000000 rows tall
// would otherwise take gigabytes first.
TEST(BmpReader, UndecodedCompressionsAreRefusedBeforeAllocating) {
  BmpSpec huffman;
  huffman.HeaderSize = 64;
  huffman.BitCount = 1;
  huffman.Compression = 3;
  huffman.ColorsUsed = 2;
  huffman.Palette = Gray4Palette(2);
  huffman.Width = 600;
  huffman.Height = 0x75000000;
  huffman.Pixels = {1, 2, 3, 4};
  huffman.ImageSize = 4;
  Bytes file = huffman.Build();
  BmpInfo info;
  ASSERT_EQ(BmpLoadImageInfoFromMemory(file.data(), (uint32_t)file.size(), 0, &info), K_OK);
  EXPECT_EQ(info.Compression, (uint32_t)K_BMP_COMPRESSION_HUFFMAN1D);
  BmpInfoFree(&info);
  const uint64_t before = KTest::PeakVirtualBytes();
  ImageHolder none;
  EXPECT_EQ(Load(file, &none), K_E_NOT_IMPLEMENTED);
  EXPECT_EQ(none.h, nullptr);
  EXPECT_LT(KTest::PeakVirtualBytes() - before, uint64_t(256) << 20);
}

TEST(BmpWriter, HeadersOfTheLayouts) {
  // 1-bit indexed: 14 + 40 + 2 x 4 bytes before the rows; 72 dpi as 2835 per metre.
  ImageHolder mono;
  ASSERT_EQ(KImageCreate(kpfIndexed1, 9, 3, 0, 72.0f, 72.0f, &mono), K_OK);
  void* buffer = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(BmpSaveImageToMemory(mono, &buffer, &length), K_OK);
  Bytes file((uint8_t*)buffer, (uint8_t*)buffer + length);
  KFree(buffer);
  EXPECT_EQ(file[10], 62);
  EXPECT_EQ(file[28], 1);
  EXPECT_EQ(file[38] | file[39] << 8, 2835);
  EXPECT_EQ(length, 62u + 3 * 4);
  ImageHolder back;
  ASSERT_EQ(Load(file, &back), K_OK);
  EXPECT_FLOAT_EQ(back->HorzResolution, 72.01f);

  // 8-bit gray: an 8-bit file with 256 gray entries.
  ImageHolder gray(PatternImage(kpfGrayscale, 5, 4));
  ASSERT_EQ(BmpSaveImageToMemory(gray, &buffer, &length), K_OK);
  file.assign((uint8_t*)buffer, (uint8_t*)buffer + length);
  KFree(buffer);
  EXPECT_EQ(file[28], 8);
  EXPECT_EQ(file[46] | file[47] << 8, 256);
  EXPECT_EQ(file[54 + 4 * 200], 200);
  ImageHolder grayBack;
  ASSERT_EQ(Load(file, &grayBack), K_OK);
  EXPECT_EQ(PixelsAs(grayBack, kpfGrayscale), ImageRows(gray));

  // RGBA: a 108-byte header with alpha mask 0xFF000000 and the alpha bytes as the image has them.
  ImageHolder rgba(PatternImage(kpfRgba, 3, 2));
  ASSERT_EQ(BmpSaveImageToMemory(rgba, &buffer, &length), K_OK);
  file.assign((uint8_t*)buffer, (uint8_t*)buffer + length);
  KFree(buffer);
  EXPECT_EQ(file[14], 108);
  EXPECT_EQ(file[14 + 52], 0x00);
  EXPECT_EQ(file[14 + 55], 0xFF);
  const uint8_t* firstFileRow = file.data() + 122;  // bottom-up: the image's last row
  const uint8_t* lastImageRow = (const uint8_t*)rgba->Planes[0] + rgba->Stride;
  EXPECT_EQ(firstFileRow[3], lastImageRow[3]);
  ImageHolder rgbaBack;
  ASSERT_EQ(Load(file, &rgbaBack), K_OK);
  EXPECT_EQ(ImageRows(rgbaBack), ImageRows(rgba));

  // A layout the image cannot take: false from the check, -10 from the save.
  ImageHolder rgb(PatternImage(kpfRgb, 3, 2));
  BmpOptions options{K_BMP_WRITE_1, K_TRUE};
  KBool writable = K_TRUE;
  EXPECT_EQ(BmpCanWriteImage(rgb, &options, &writable), K_OK);
  EXPECT_FALSE(writable);
  std::string path = Temp("refused.bmp");
  EXPECT_EQ(BmpSaveImageToFileExA(rgb, &options, path.c_str()), K_E_ARGUMENT);
  EXPECT_TRUE(ReadFile(path).empty());
  options.BitCount = 5;
  EXPECT_EQ(BmpCanWriteImage(rgb, &options, &writable), K_E_ARGUMENT);
  HKStream sink = nullptr;
  ASSERT_EQ(KMemoryStreamCreate(&sink), K_OK);
  EXPECT_EQ(BmpEncodeImage(rgb, &options, sink), K_E_NOT_IMPLEMENTED);
  KObjectFree(sink);
}

TEST(BmpWriter, EveryLayoutReadsBackInOurReaderAndThePeer) {
  struct Case {
    uint32_t code;
    KPixelFormat source;
    unsigned widths[4];  // per channel, for the tolerance of packed layouts
  } cases[] = {
      {K_BMP_WRITE_1, kpfIndexed1, {8, 8, 8, 8}},   {K_BMP_WRITE_4, kpfIndexed4, {8, 8, 8, 8}},
      {K_BMP_WRITE_8, kpfIndexed8, {8, 8, 8, 8}},   {K_BMP_WRITE_16_555, kpfRgb, {5, 5, 5, 0}},
      {K_BMP_WRITE_16_555_FIELDS, kpfRgb, {5, 5, 5, 0}}, {K_BMP_WRITE_16_565_FIELDS, kpfRgb, {5, 6, 5, 0}},
      {K_BMP_WRITE_16_1555_FIELDS, kpfRgba, {5, 5, 5, 1}}, {K_BMP_WRITE_24, kpfRgb, {8, 8, 8, 0}},
      {K_BMP_WRITE_32, kpfRgb, {8, 8, 8, 0}},       {K_BMP_WRITE_32_FIELDS, kpfRgb, {8, 8, 8, 0}},
      {K_BMP_WRITE_32_ALPHA, kpfRgba, {8, 8, 8, 8}},
  };
  for (const Case& c : cases) {
    for (KBool bottomUp : {K_TRUE, K_FALSE}) {
      SCOPED_TRACE(testing::Message() << "code " << c.code << " bottom-up " << bottomUp);
      ImageHolder image(PatternImage(c.source, 13, 7, c.code));
      KPixelFormat compared = KPixelFormatGetAlphaKind(c.source) ? kpfRgba : kpfRgb;
      unsigned channels = compared == kpfRgba ? 4 : 3;
      BmpOptions options{c.code, bottomUp};
      std::string path = Temp("layout-" + std::to_string(c.code) + "-" + std::to_string(bottomUp) + ".bmp");
      ASSERT_EQ(BmpSaveImageToFileExA(image, &options, path.c_str()), K_OK);
      ImageHolder back;
      ASSERT_EQ(BmpLoadImageFromFileA(path.c_str(), &back), K_OK);
      Bytes original = PixelsAs(image, compared), ours = PixelsAs(back, compared);
      Bytes peer = PeerPixels(path, compared == kpfRgba ? "rgba" : "rgb");
      ASSERT_EQ(ours.size(), original.size());
      ASSERT_EQ(peer.size(), original.size());
      for (size_t i = 0; i < original.size(); i++) {
        unsigned w = c.widths[i % channels];
        int tolerance = w >= 8 ? 0 : w == 1 ? 128 : (256 >> w);
        ASSERT_LE(std::abs(ours[i] - original[i]), tolerance) << "ours at " << i;
        ASSERT_LE(std::abs(peer[i] - original[i]), tolerance) << "peer at " << i;
      }
    }
  }
}

// The index of pixel (x, y) of an indexed image (a byte's first pixel in its high bits).
uint32_t IndexAt(const KImage* image, uint32_t x, uint32_t y) {
  const uint32_t bits = KPixelFormatGetIndexBits(image->PixelFormat), perByte = 8 / bits;
  const uint8_t* row = (const uint8_t*)image->Planes[0] + (size_t)y * image->Stride;
  return (row[x / perByte] >> (8 - bits * (x % perByte + 1))) & ((1u << bits) - 1);
}

// Raw 8-bit RGB of a file as netpbm's bmptopnm decodes it (empty when it refuses the
// file); ppmtoppm makes PPM of the PBM or PGM it gives a black-and-white or gray picture.
Bytes NetpbmPixels(const std::string& file) {
  const std::string out = file + ".netpbm.ppm";
  if (!RunPeer("bmptopnm '" + file + "' | ppmtoppm > '" + out + "'")) return {};
  const Bytes ppm = ReadFile(out);
  // "P6", width, height and maxval, each after white space, then one byte of it.
  size_t at = 0;
  for (int field = 0; field < 4; field++) {
    while (at < ppm.size() && std::isspace(ppm[at])) at++;
    while (at < ppm.size() && !std::isspace(ppm[at])) at++;
  }
  return at < ppm.size() ? Bytes(ppm.begin() + (long)at + 1, ppm.end()) : Bytes{};
}

// What ImageMagick says while it reads a file (its warnings go to the standard error).
std::string MagickWarnings(const std::string& file) {
  const std::string out = file + ".identify.txt";
  RunPeer("/usr/bin/identify '" + file + "' > /dev/null 2> '" + out + "'");
  const Bytes said = ReadFile(out);
  return std::string(said.begin(), said.end());
}

// An image whose indices lie beyond its palette (BMP files hold such pixels, and they
// load), written at its own index width or a wider one (a 2-bit image is written 4-bit):
// those pixels are black, as the image's conversion and its PNG save show them, and keep
// their indices, which the palette written covers with black entries up to the highest
// index used; the other pixels keep their colours. The peers read the file so, without a
// word: ImageMagick would warn of an index beyond the palette and show entry 0's colour,
// netpbm would refuse the file.
TEST(BmpWriter, IndicesBeyondThePaletteAreBlack) {
  // One image of each kind and the BMP options it is saved with (0: the defaults).
  struct Case {
    std::string name;
    HKImage image;
    uint32_t code;
  };
  struct Cases : std::vector<Case> {
    ~Cases() {
      for (const Case& c : *this) KObjectFree(c.image);
    }
  } cases;
  Bytes palette;  // no black entry
  for (uint32_t i = 0; i < 101; i++) palette.insert(palette.end(), {(uint8_t)(200 - i), (uint8_t)(30 + 2 * i), 40});
  const struct {
    KPixelFormat format;
    uint32_t colours;
    uint32_t code;
  } made[] = {{kpfIndexed2, 3, 0},
              {kpfIndexed2, 2, K_BMP_WRITE_8},
              {kpfIndexed1, 1, K_BMP_WRITE_4},
              {kpfIndexed4, 5, K_BMP_WRITE_8},
              {kpfIndexed1, 1, 0},  // the image's own width from here on
              {kpfIndexed4, 5, 0},
              {kpfIndexed8, 5, 0}};
  for (const auto& m : made) {
    const std::string name = "format " + std::to_string(m.format) + " colours " + std::to_string(m.colours) +
                             " code " + std::to_string(m.code);
    cases.push_back({name, nullptr, m.code});
    ASSERT_EQ(KImageCreateEx(m.format, nullptr, nullptr, palette.data(), m.colours, 13, 5, 0, 0.0f, 0.0f,
                             &cases.back().image),
              K_OK);
    const uint32_t bits = KPixelFormatGetIndexBits(m.format), reach = 1u << bits;
    KImage* pixels = (KImage*)cases.back().image;
    for (uint32_t y = 0; y < 5; y++) {
      uint8_t* row = (uint8_t*)pixels->Planes[0] + (size_t)y * pixels->Stride;
      std::memset(row, 0, pixels->Stride);
      for (uint32_t x = 0; x < 13; x++)
        row[x * bits / 8] |= (uint8_t)(((x + 3 * y) % reach) << (8 - bits * (x % (8 / bits) + 1)));
    }
  }
  // An 8-bit file of 101 entries whose pixels reach index 252, as loaded.
  BmpSpec file;
  file.BitCount = 8;
  file.Width = 16;
  file.Height = 16;
  file.ColorsUsed = 101;
  for (uint32_t i = 0; i < 101; i++)
    file.Palette.insert(file.Palette.end(), {40, palette[3 * i + 1], palette[3 * i], 0});  // blue, green, red
  for (uint32_t i = 0; i < 256; i++) file.Pixels.push_back((uint8_t)(i * 37 % 253));
  cases.push_back({"8-bit file of 101 entries", nullptr, 0});
  ASSERT_EQ(Load(file.Build(), &cases.back().image), K_OK);
  ASSERT_EQ(((const KImage*)cases.back().image)->PaletteLength, 101u);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KImage* image = (const KImage*)c.image;
    const std::string path = Temp("beyond-" + std::to_string(&c - cases.data()) + ".bmp");
    BmpOptions options{c.code, K_TRUE};
    const KResult saved =
        c.code ? BmpSaveImageToFileExA(c.image, &options, path.c_str()) : BmpSaveImageToFileA(c.image, path.c_str());
    ASSERT_EQ(saved, K_OK);
    // The case's premise: indices beyond the palette, which the image's conversion shows black.
    const Bytes colours = PixelsAs(c.image, kpfRgb);
    uint32_t highest = 0;
    for (uint32_t y = 0; y < image->Height; y++)
      for (uint32_t x = 0; x < image->Width; x++) {
        const uint32_t index = IndexAt(image, x, y);
        highest = std::max(highest, index);
        const size_t at = 3 * ((size_t)y * image->Width + x);
        if (index >= image->PaletteLength) {
          ASSERT_EQ(Bytes(&colours[at], &colours[at] + 3), Bytes(3, 0)) << x << "," << y;
        }
      }
    ASSERT_GE(highest, image->PaletteLength);
    EXPECT_EQ(PeerPixels(path, "rgb"), colours);
    EXPECT_EQ(MagickWarnings(path), "");
    EXPECT_EQ(NetpbmPixels(path), colours);

    ImageHolder back;
    ASSERT_EQ(BmpLoadImageFromFileA(path.c_str(), &back), K_OK);
    EXPECT_EQ(PixelsAs(back, kpfRgb), colours);
    EXPECT_EQ(back->PaletteLength, highest + 1);
    if (back->PaletteLength != highest + 1) continue;
    const uint8_t* written = (const uint8_t*)back->Palette;
    const size_t had = 3 * (size_t)image->PaletteLength;
    const uint8_t* given = (const uint8_t*)image->Palette;
    EXPECT_EQ(Bytes(written, written + had), Bytes(given, given + had));
    EXPECT_EQ(Bytes(written + had, written + 3 * (highest + 1)), Bytes(3 * (highest + 1) - had, 0));
    for (uint32_t y = 0; y < image->Height; y++)
      for (uint32_t x = 0; x < image->Width; x++)
        ASSERT_EQ(IndexAt(back.operator->(), x, y), IndexAt(image, x, y)) << x << "," << y;
  }
}

TEST(BmpPeers, DecodesWhatThePeersWrite) {
  KTEST_REQUIRE_DATA(color, "chicky_512.png");
  std::string ppm = Temp("bmp-src.ppm"), small = Temp("bmp-src.png");
  ASSERT_TRUE(RunPeer("/usr/bin/convert '" + color + "' -resize 29x17! " + small));
  ASSERT_TRUE(RunPeer("/usr/bin/convert " + small + " -alpha off " + ppm));
  struct Case {
    const char* name;
    std::string command;  // writes $out
    const char* map;
    // The peer widens narrow fields by shifting (a set 1-bit alpha reads 128), this
    // reader to full range as the fields' scale says: colour and alpha tolerances.
    int tolerance, alphaTolerance;
  } cases[] = {
      {"netpbm windows 24", "ppmtobmp -windows -bpp 24 " + ppm, "rgb", 0, 0},
      {"netpbm os2 24", "ppmtobmp -os2 -bpp 24 " + ppm, "rgb", 0, 0},
      {"netpbm 8", "pnmquant 200 " + ppm + " | ppmtobmp -bpp 8", "rgb", 0, 0},
      {"netpbm os2 8", "pnmquant 100 " + ppm + " | ppmtobmp -os2 -bpp 8", "rgb", 0, 0},
      {"netpbm 4", "pnmquant 16 " + ppm + " | ppmtobmp -bpp 4", "rgb", 0, 0},
      {"netpbm 1", "pnmquant 2 " + ppm + " | ppmtobmp -bpp 1", "rgb", 0, 0},
      {"magick RLE8", "/usr/bin/convert " + small + " -alpha off -colors 60 -compress RLE bmp3:-", "rgb", 0, 0},
      {"magick RGB565", "/usr/bin/convert " + small + " -alpha off -define bmp:subtype=RGB565 bmp:-", "rgb", 0, 0},
      {"magick RGB555", "/usr/bin/convert " + small + " -alpha off -define bmp:subtype=RGB555 bmp:-", "rgb", 0, 0},
      {"magick ARGB1555", "/usr/bin/convert " + small + " -define bmp:subtype=ARGB1555 bmp:-", "rgba", 8, 127},
      {"magick ARGB4444", "/usr/bin/convert " + small + " -define bmp:subtype=ARGB4444 bmp:-", "rgba", 17, 17},
      {"magick 32-bit alpha", "/usr/bin/convert " + small + " bmp:-", "rgba", 0, 0},
      {"magick version 3", "/usr/bin/convert " + small + " -alpha off bmp3:-", "rgb", 0, 0},
  };
  for (const Case& c : cases) {
    std::string out = Temp(std::string("peer-") + std::to_string(&c - cases) + ".bmp");
    ASSERT_TRUE(RunPeer(c.command + " > " + out)) << c.name;
    ImageHolder image;
    ASSERT_EQ(BmpLoadImageFromFileA(out.c_str(), &image), K_OK) << c.name;
    std::string map = c.map;
    Bytes ours = PixelsAs(image, map == "rgba" ? kpfRgba : kpfRgb), peer = PeerPixels(out, map);
    ASSERT_EQ(ours.size(), peer.size()) << c.name;
    if (c.tolerance == 0) {
      EXPECT_EQ(ours, peer) << c.name;
      continue;
    }
    for (size_t i = 0; i < ours.size(); i++)
      ASSERT_LE(std::abs(ours[i] - peer[i]), i % 4 == 3 ? c.alphaTolerance : c.tolerance) << c.name << " " << i;
  }
}

}  // namespace
