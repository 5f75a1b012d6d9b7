// Image conversion and copies: rectangle copies (sub-byte edges included), creation from
// images and from data, clone, palettes for a conversion, converters and views.
#include "ImageTestUtil.h"
#include "KPixelConverter.h"

using namespace ImageTest;

namespace {

const KPixelFormat kGray2 = 0x00101001;
const KPixelFormat kGray4 = 0x00201001;
const KPixelFormat kGray16 = 0x00401001;

// A copy of a rectangle between two images of the same packed format changes exactly the
// rectangle's pixels, whatever the bit offsets of its edges.
TEST(ImageCopyRect, PackedEdgesKeepTheirNeighbours) {
  // The fixed seed makes each run draw the same rectangles, so a failure reported for a format and
  // pixel can be reproduced.
  std::mt19937 rng(11);
  for (KPixelFormat format : {kpfMonochrome, kGray2, kGray4, kpfIndexed1, kpfIndexed4, kpfGrayscale}) {
    for (int round = 0; round < 40; ++round) {
      // Neither width is a multiple of 8, so packed rows also end inside a byte: 37 one-bit pixels
      // fill 4 bytes and 5 bits, 29 four-bit pixels fill 14 bytes and a half.
      Image src, dst;
      ASSERT_EQ(KImageCreate(format, 37, 5, 0, 0, 0, &src), K_OK);
      ASSERT_EQ(KImageCreate(format, 29, 6, 0, 0, 0, &dst), K_OK);
      FillRandom(src, rng());
      FillRandom(dst, rng());
      // The copy overwrites dst, so this clone supplies the expected values for the pixels outside
      // the rectangle.
      Image before;
      ASSERT_EQ(KImageClone(dst, &before), K_OK);
      // Positions are drawn after the size so that the rectangle fits both images and the copy has
      // to succeed. With w = 20, left lies in 0..17 (17 + 20 = 37) and dl in 0..9 (9 + 20 = 29).
      const uint32_t w = 1 + rng() % 20, h = 1 + rng() % 5;
      const uint32_t left = rng() % (37 - w + 1), top = rng() % (5 - h + 1);
      const uint32_t dl = rng() % (29 - w + 1), dt = rng() % (6 - h + 1);
      ASSERT_EQ(KImageCopyRect(src, left, top, w, h, dst, dl, dt), K_OK);
      for (uint32_t y = 0; y < 6; ++y)
        for (uint32_t x = 0; x < 29; ++x) {
          const bool inside = x >= dl && x < dl + w && y >= dt && y < dt + h;
          // Maps a destination pixel back to its source: with left = 5 and dl = 1, destination x =
          // 3 comes from source x = 7. The conditional evaluates just one side, so pixels outside
          // the rectangle never produce a source coordinate.
          const auto expected = inside ? RawPixel(src, left + x - dl, top + y - dt) : RawPixel(before, x, y);
          ASSERT_EQ(RawPixel(dst, x, y), expected) << std::hex << format << " at " << x << "," << y;
        }
    }
  }
}

// Within one image, overlapping rectangles in any direction copy what the source held
// before the copy began.
TEST(ImageCopyRect, OverlappingRectanglesWithinOneImage) {
  std::mt19937 rng(5);
  for (KPixelFormat format : {kpfMonochrome, kGray4, kpfGrayscale, kpfRgb}) {
    for (int round = 0; round < 30; ++round) {
      Image image;
      ASSERT_EQ(KImageCreate(format, 23, 17, 0, 0, 0, &image), K_OK);
      FillRandom(image, rng());
      Image before;
      // Source and destination are the same memory here, so the original pixels can be checked
      // only against a clone taken before the copy.
      ASSERT_EQ(KImageClone(image, &before), K_OK);
      // The sizes are large for a 23 by 17 image so that overlaps are frequent. At the maximum of
      // 15 by 12, left and dl stay in 0..8 and top and dt in 0..5, and two such rectangles cannot
      // avoid each other.
      const uint32_t w = 4 + rng() % 12, h = 3 + rng() % 10;
      const uint32_t left = rng() % (23 - w + 1), top = rng() % (17 - h + 1);
      const uint32_t dl = rng() % (23 - w + 1), dt = rng() % (17 - h + 1);
      ASSERT_EQ(KImageCopyRect(image, left, top, w, h, image, dl, dt), K_OK);
      for (uint32_t y = 0; y < 17; ++y)
        for (uint32_t x = 0; x < 23; ++x) {
          const bool inside = x >= dl && x < dl + w && y >= dt && y < dt + h;
          const auto expected = inside ? RawPixel(before, left + x - dl, top + y - dt) : RawPixel(before, x, y);
          ASSERT_EQ(RawPixel(image, x, y), expected) << std::hex << format << " at " << x << "," << y;
        }
    }
  }
}

TEST(ImageCopyRect, MonochromeExampleChangesOnlyThreeBits) {
  Image src, dst;
  KImageCreate(kpfMonochrome, 16, 1, 0, 0, 0, &src);
  KImageCreate(kpfMonochrome, 16, 1, 0, 0, 0, &dst);
  Row(src, 0)[0] = 0x05;  // pixels 5, 6, 7 = 1, 0, 1
  Row(dst, 0)[0] = 0x00;
  ASSERT_EQ(KImageCopyRect(src, 5, 0, 3, 1, dst, 1, 0), K_OK);
  EXPECT_EQ(Row(dst, 0)[0], 0x50);  // bits 1..3 from the top: 1, 0, 1
  // Over set bits the copy must clear as well as set. Pixels 1 to 3 become 1, 0, 1, which gives
  // 1101 1111 = 0xDF; a copy that just ORed its bits in would leave 0xFF.
  Row(dst, 0)[0] = 0xFF;
  ASSERT_EQ(KImageCopyRect(src, 5, 0, 3, 1, dst, 1, 0), K_OK);
  EXPECT_EQ(Row(dst, 0)[0], 0xDF);
}

// Through the converter (different formats) the sub-byte destination edges are merged
// too: the rectangle gets the converted pixels, the rest keeps its bits.
TEST(ImageCopyRect, ConvertingCopyIntoPackedDestination) {
  Image gray, mono, reference, before;
  KImageCreate(kpfGrayscale, 13, 3, 0, 0, 0, &gray);
  FillRandom(gray, 3);
  // Converting the whole image first gives the expected bits. The comparison needs a pixel to
  // convert to the same bit whether it goes through a full conversion or through a rectangle.
  ASSERT_EQ(KImageCreateFromImage(kpfMonochrome, 0, gray, &reference), K_OK);
  KImageCreate(kpfMonochrome, 20, 4, 0, 0, 0, &mono);
  FillRandom(mono, 4);
  KImageClone(mono, &before);
  ASSERT_EQ(KImageCopyRect(gray, 2, 1, 9, 2, mono, 3, 1), K_OK);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 20; ++x) {
      // The rectangle covers destination columns 3..11 and rows 1..2. Column 3 takes source column
      // 2 and column 11 takes column 10; rows need no shift because both rectangles start at row
      // 1.
      const bool inside = x >= 3 && x < 12 && y >= 1 && y < 3;
      EXPECT_EQ(RawPixel(mono, x, y), inside ? RawPixel(reference, x - 3 + 2, y) : RawPixel(before, x, y))
          << x << "," << y;
    }
}

TEST(ImageCopyRect, RectangleChecks) {
  Image a, b;
  KImageCreate(kpfGrayscale, 8, 4, 0, 0, 0, &a);
  KImageCreate(kpfRgb, 4, 4, 0, 0, 0, &b);
  // The source is 8 by 4 and the destination 4 by 4. A rectangle that ends exactly on the edge is
  // accepted (4 + 4 = 8), one pixel further is not (5 + 4 = 9). In the last case 0xFFFFFFFF + 2
  // wraps to 1, so comparing that sum with the width would let it through.
  struct Case {
    uint32_t left, top, w, h, dl, dt;
    KResult expected;
  } cases[] = {{0, 0, 8, 4, 0, 0, K_E_ARGUMENT_OUT_OF_RANGE},  // wider than the destination
               {4, 0, 4, 4, 0, 0, K_OK},
               {5, 0, 4, 1, 0, 0, K_E_ARGUMENT_OUT_OF_RANGE},
               {0, 0, 1, 1, 4, 0, K_E_ARGUMENT_OUT_OF_RANGE},
               {0xFFFFFFF0u, 0, 0x20, 1, 0, 0, K_E_ARGUMENT_OUT_OF_RANGE},  // would wrap in an addition
               {0, 0, 2, 2, 0xFFFFFFFFu, 0, K_E_ARGUMENT_OUT_OF_RANGE}};
  for (const auto& c : cases)
    EXPECT_EQ(KImageCopyRect(a, c.left, c.top, c.w, c.h, b, c.dl, c.dt), c.expected) << c.left << " " << c.dl;
  EXPECT_EQ(KImageCopyRect(a, 0, 0, 1, 1, nullptr, 0, 0), K_E_ARGUMENT_NULL);
  // Both null cases return the same code, so the message is what tells which image was missing.
  EXPECT_EQ(LastMessage(), L"hDstImage is NULL");
  EXPECT_EQ(KImageCopyRect(nullptr, 0, 0, 1, 1, b, 0, 0), K_E_ARGUMENT_NULL);
  EXPECT_EQ(LastMessage(), L"hSrcImage is NULL");
}

TEST(ImageCopyRect, IndexedImagesWithEqualPalettesKeepIndices) {
  // Entries 1 and 3 are the same colour: going through colours would turn index 3 into 1.
  std::vector<uint8_t> palette(256 * 3);
  for (int i = 0; i < 256; ++i) palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = uint8_t(i);
  // Bytes 9 to 11 are the three channels of entry 3, which now has the colour of entry 1.
  palette[9] = palette[10] = palette[11] = 1;
  Image a, b;
  KImageCreateEx(kpfIndexed8, nullptr, nullptr, palette.data(), 256, 4, 1, 0, 0, 0, &a);
  KImageCreateEx(kpfIndexed8, nullptr, nullptr, palette.data(), 256, 4, 1, 0, 0, 0, &b);
  const uint8_t indices[4] = {3, 1, 200, 3};
  memcpy(Row(a, 0), indices, 4);
  memset(Row(b, 0), 0, 4);
  ASSERT_EQ(KImageCopyRect(a, 0, 0, 4, 1, b, 0, 0), K_OK);
  EXPECT_EQ(memcmp(Row(b, 0), indices, 4), 0);
}

TEST(ImageCreateFrom, GrayscaleFromRgbKeepsResolutionAndType) {
  Image rgb;
  KImageCreate(kpfRgb, 3, 2, 0, 200, 100, &rgb);
  const KRgb px[6] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}, {10, 20, 30}};
  // Pixel i goes to column i % 3 and row i / 3, so px[5] lands at (2, 1), where the rectangle test
  // below looks for it.
  for (uint32_t i = 0; i < 6; ++i) KRgbImageSetPixel(rgb, i % 3, i / 3, &px[i]);
  Image gray;
  ASSERT_EQ(KImageCreateFromImage(kpfGrayscale, 0, rgb, &gray), K_OK);
  EXPECT_EQ(TypeName(gray), L"KGrayscaleImage");
  EXPECT_EQ(gray->HorzResolution, 200.0f);
  EXPECT_EQ(gray->VertResolution, 100.0f);
  for (uint32_t i = 0; i < 6; ++i) {
    uint8_t g = 0;
    KGrayscaleImageGetPixel(gray, i % 3, i / 3, &g);
    // Weighted sum in thousandths, with 500 added to round to the nearest integer. Pure red gives
    // (76245 + 500) / 1000 = 76, and {10, 20, 30} gives (18150 + 500) / 1000 = 18.
    EXPECT_EQ(g, (299 * px[i].Red + 587 * px[i].Green + 114 * px[i].Blue + 500) / 1000) << i;
  }
  Image rect;
  // The resolution passed in replaces the source's 200 by 100. The rectangle starts at (1, 1), so
  // its pixel (1, 0) is source pixel (2, 1), which is px[5].
  ASSERT_EQ(KImageCreateFromImageRectWithResolution(kpfRgb, 0, 1, 2, rgb, 1, 1, 2, 1, &rect), K_OK);
  EXPECT_EQ(rect->Width, 2u);
  EXPECT_EQ(rect->HorzResolution, 1.0f);
  EXPECT_EQ(RawPixel(rect, 1, 0), (std::vector<uint8_t>{10, 20, 30}));
  HKImage h = nullptr;
  EXPECT_EQ(KImageCreateFromImageRect(kpfRgb, 0, rgb, 2, 0, 2, 1, &h), K_E_ARGUMENT_OUT_OF_RANGE);
}

TEST(ImageClone, CopiesEverythingIntoNewMemory) {
  for (KPixelFormat format : {kpfMonochrome, kGray4, kpfGrayscale, kpfRgb, kpfRgba64, kpfPlanarRgb, kpfIndexed4}) {
    Image src;
    ASSERT_EQ(KImageCreate(format, 11, 3, 0, 50, 60, &src), K_OK);
    FillRandom(src, format);
    Image clone;
    ASSERT_EQ(KImageClone(src, &clone), K_OK);
    EXPECT_EQ(TypeName(clone), TypeName(src));
    EXPECT_EQ(clone->PixelFormat, format);
    EXPECT_EQ(clone->Stride, src->Stride);
    EXPECT_EQ(clone->VertResolution, 60.0f);
    // Equal bytes alone would also hold for a view of the same memory, so the plane pointers have
    // to differ.
    EXPECT_NE(clone->Planes[0], src->Planes[0]);
    EXPECT_EQ(PixelBytes(clone), PixelBytes(src)) << std::hex << format;
    EXPECT_EQ(clone->PaletteLength, src->PaletteLength);
  }
  Image src, part;
  // The stride of 12 leaves 6 padding bytes after each 6-byte row. The rectangle clone does not
  // inherit it: 4 gray pixels get a stride of 4.
  KImageCreate(kpfGrayscale, 6, 4, 12, 0, 0, &src);
  FillRandom(src, 5);
  HKImage h = nullptr;
  EXPECT_EQ(KImageCloneRect(src, 3, 0, 4, 1, &h), K_E_ARGUMENT_OUT_OF_RANGE);
  EXPECT_EQ(KImageCloneRect(src, 0, 0, 1, 1, nullptr), K_E_ARGUMENT_NULL);
  ASSERT_EQ(KImageCloneRect(src, 2, 1, 4, 3, &part), K_OK);
  EXPECT_EQ(part->Stride, 4u);
  // The rectangle starts at column 2 and row 1, so its row 2 is source row 3 read from byte 2.
  EXPECT_EQ(memcmp(Row(part, 2), Row(src, 3) + 2, 4), 0);
}

TEST(ImageCreateFromData, ChecksAndCopies) {
  uint8_t data[48] = {};
  // Each byte holds its own offset, so the pixel values expected below show directly which bytes
  // were read.
  for (int i = 0; i < 48; ++i) data[i] = uint8_t(i);
  const void* planes[1] = {data};
  HKImage h = nullptr;
  // A planar format has one plane per channel, which a single data pointer cannot describe.
  EXPECT_EQ(KImageCreateFromData(kpfPlanarRgb, 2, 2, 0, 0, 0, 10, data, &h), K_E_ARGUMENT);
  EXPECT_EQ(KImageCreateFromData(kpfGrayscale, 2, 2, 0, 0, 0, 10, nullptr, &h), K_E_ARGUMENT_NULL);
  EXPECT_EQ(KImageCreateFromData(kpfGrayscale, 2, 2, 0, 0, 0, 0, data, &h), K_E_ARGUMENT);
  EXPECT_EQ(KImageCreateFromData(kpfGrayscale, 2, 2, 0, 0, 0, 10, data, nullptr), K_E_ARGUMENT_NULL);
  EXPECT_EQ(KImageCreateFromDataEx(kpfGrayscale, nullptr, nullptr, nullptr, 0, 2, 2, 0, 0, 0, 10, nullptr, &h),
            K_E_ARGUMENT_NULL);
  // An indexed format needs its palette: the source is described without one.
  EXPECT_EQ(KImageCreateFromData(kpfIndexed8, 2, 2, 0, 0, 0, 10, data, &h), K_E_ARGUMENT);
  // The refused calls above all shared h where they were given an output, and none of them may
  // leave a handle in it.
  EXPECT_EQ(h, nullptr);

  Image gray;
  ASSERT_EQ(KImageCreateFromData(kpfGrayscale, 3, 3, 0, 72, 72, 10, data, &gray), K_OK);
  EXPECT_EQ(TypeName(gray), L"KGrayscaleImage");
  // With a stride of 10, row y starts at byte 10 * y. Three bytes are taken from each row and the
  // other seven are skipped as padding.
  EXPECT_EQ(PixelBytes(gray), (std::vector<uint8_t>{0, 1, 2, 10, 11, 12, 20, 21, 22}));

  const uint8_t palette[4 * 3] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
  Image indexed;
  ASSERT_EQ(KImageCreateFromDataEx(kpfIndexed8, nullptr, nullptr, palette, 4, 2, 2, 0, 0, 0, 10, planes, &indexed), K_OK);
  // The palette has 4 entries, yet indices 10 and 11 come through unchanged, so the copy does not
  // look them up or clamp them.
  EXPECT_EQ(PixelBytes(indexed), (std::vector<uint8_t>{0, 1, 10, 11}));  // indices copied as they are

  Image rect;
  ASSERT_EQ(KImageCreateFromDataRect(kpfRgb, 2, 2, 0, 0, 0, 15, data, 1, 1, &rect), K_OK);
  // The first byte of the rectangle is 1 * 15 + 1 * 3 = 18 and its second row starts at 2 * 15 + 3
  // = 33, with 6 bytes taken from each.
  EXPECT_EQ(PixelBytes(rect), (std::vector<uint8_t>{18, 19, 20, 21, 22, 23, 33, 34, 35, 36, 37, 38}));
}

TEST(ImageCreateFromData, PackedRectangleStartsInsideAByte) {
  const uint8_t rows[2][2] = {{0x3C, 0xA5}, {0xF0, 0x0F}};
  const void* planes[1] = {rows};
  Image mono;
  ASSERT_EQ(KImageCreateFromDataRectEx(kpfMonochrome, nullptr, nullptr, nullptr, 0, 9, 2, 0, 0, 0, 2, planes, 3, 0,
                                       &mono),
            K_OK);
  // Row 0 from bit 3: 1 1 1 0 0 1 0 1 0 ; row 1: 1 0 0 0 0 0 0 0 0
  EXPECT_EQ(Row(mono, 0)[0], 0xE5);
  // The ninth pixel is the top bit of the second byte. The mask leaves out the other seven bits,
  // which lie past the image's width.
  EXPECT_EQ(Row(mono, 0)[1] & 0x80, 0x00);
  EXPECT_EQ(Row(mono, 1)[0], 0x80);
  EXPECT_EQ(Row(mono, 1)[1] & 0x80, 0x00);
}

TEST(ImageCreateFromData, PlanarAndConvertedData) {
  uint8_t r[4] = {1, 2, 3, 4}, g[4] = {5, 6, 7, 8}, b[4] = {9, 10, 11, 12};
  const void* planes[3] = {r, g, b};
  Image planar;
  ASSERT_EQ(KImageCreateFromDataEx(kpfPlanarRgb, nullptr, nullptr, nullptr, 0, 2, 2, 0, 0, 0, 2, planes, &planar), K_OK);
  uint8_t v[3] = {};
  // With a stride of 2, pixel (1, 1) is byte 3 of each plane, hence 4, 8, 12. In the same way
  // pixel (0, 1) below is byte 2, hence 3, 7, 11.
  KImageGetPixel(planar, 1, 1, v);
  EXPECT_EQ(std::vector<uint8_t>(v, v + 3), (std::vector<uint8_t>{4, 8, 12}));

  Image interleaved;
  ASSERT_EQ(KImageCreateFromConvertedData(kpfRgb, 2, 2, 0, 10, 10, kpfPlanarRgb, 2, planes, &interleaved), K_OK);
  EXPECT_EQ(RawPixel(interleaved, 0, 1), (std::vector<uint8_t>{3, 7, 11}));
  HKImage h = nullptr;
  EXPECT_EQ(KImageCreateFromConvertedData(kpfRgb, 2, 2, 0, 0, 0, kpfPlanarRgb, 0, planes, &h), K_E_ARGUMENT);
  EXPECT_EQ(KImageCreateFromConvertedData(kpfRgb, 2, 2, 0, 0, 0, kpfPlanarRgb, 2, nullptr, &h), K_E_ARGUMENT_NULL);
}

TEST(ImageCopyToData, WholeImageAndRectangleIntoCallerPlanes) {
  Image rgb;
  KImageCreate(kpfRgb, 4, 2, 0, 0, 0, &rgb);
  FillRandom(rgb, 9);
  uint8_t out[2][4] = {};
  void* planes[1] = {out};
  ASSERT_EQ(KImageCopyToData(rgb, kpfGrayscale, 4, planes), K_OK);
  for (uint32_t x = 0; x < 4; ++x) {
    const auto p = RawPixel(rgb, x, 1);
    // Row 1 is checked instead of row 0, so the result also depends on the caller's stride of 4
    // being applied.
    EXPECT_EQ(out[1][x], (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000);
  }
  uint8_t mono[2] = {0xFF, 0xFF};
  void* monoPlanes[1] = {mono};
  // Column 3 plus width 2 passes the image's width of 4. The refusal must leave mono at 0xFF,
  // because the copy below starts from those set bits.
  EXPECT_EQ(KImageCopyRectToData(rgb, 3, 0, 2, 1, kpfMonochrome, nullptr, nullptr, nullptr, 0, 2, monoPlanes, 0, 0,
                                 K_TRUE),
            K_E_ARGUMENT_OUT_OF_RANGE);
  // Two pixels into bits 5 and 6 of the first byte; the other bits stay set.
  Image black;
  KImageCreate(kpfRgb, 2, 1, 0, 0, 0, &black);
  memset(Row(black, 0), 0, 6);
  ASSERT_EQ(KImageCopyRectToData(black, 0, 0, 2, 1, kpfMonochrome, nullptr, nullptr, nullptr, 0, 2, monoPlanes, 5, 0,
                                 K_TRUE),
            K_OK);
  // Black pixels become 0 at bits 5 and 6, counted from the top: 1111 1001 = 0xF9.
  EXPECT_EQ(mono[0], 0xF9);
  EXPECT_EQ(mono[1], 0xFF);

  uint8_t src[4] = {0, 85, 170, 255}, dst[12] = {};
  const void* srcPlanes[1] = {src};
  void* dstPlanes[1] = {dst};
  ASSERT_EQ(KImageConvertData(kpfRgb, 12, dstPlanes, kpfGrayscale, 4, srcPlanes, 4, 1), K_OK);
  // Byte 7 is the green channel of pixel 2 (2 * 3 + 1), and a gray value of 170 is repeated in all
  // three channels.
  EXPECT_EQ(dst[7], 170);
  // Codes that describe no pixel (no channels, a 128-bit channel) are refused, not divided by.
  for (KPixelFormat invalid : {KPixelFormat(0x00000002), KPixelFormat(0x00701001), KPixelFormat(0)}) {
    EXPECT_EQ(KImageConvertData(kpfRgb, 12, dstPlanes, invalid, 4, srcPlanes, 4, 1), K_E_ARGUMENT) << invalid;
    EXPECT_EQ(KImageConvertData(invalid, 12, dstPlanes, kpfGrayscale, 4, srcPlanes, 4, 1), K_E_ARGUMENT) << invalid;
  }
  EXPECT_EQ(KImageConvertData(kpfRgb, 12, nullptr, kpfGrayscale, 4, srcPlanes, 4, 1), K_E_ARGUMENT_NULL);
}

TEST(ImagePaletteForFormat, DerivedFromTheSourceOrDefault) {
  Image gray;
  KImageCreate(kpfGrayscale, 2, 2, 0, 0, 0, &gray);
  void* palette = nullptr;
  uint32_t length = 0;
  // Starts at a value different from the expected K_FALSE, so the check below proves that the call
  // wrote it.
  KBool given = 5;
  EXPECT_EQ(KImageCreatePaletteForFormat(gray, kpfIndexed8, nullptr, nullptr, nullptr, &length, &given),
            K_E_ARGUMENT_NULL);
  ASSERT_EQ(KImageCreatePaletteForFormat(gray, kpfIndexed8, nullptr, nullptr, &palette, &length, &given), K_OK);
  EXPECT_EQ(length, 256u);
  EXPECT_EQ(given, K_FALSE);
  // Each entry takes 3 bytes, so this reads the middle channel of entry 77.
  EXPECT_EQ(static_cast<uint8_t*>(palette)[3 * 77 + 1], 77);  // gray ramp for a gray source
  // The palette is allocated for the caller, who has to release it with KFree.
  KFree(palette);
}

TEST(ImagePixelConverter, ConvertsRowByRow) {
  Image gray;
  KImageCreate(kpfGrayscale, 3, 2, 0, 0, 0, &gray);
  FillRandom(gray, 2);
  uint8_t out[2][9] = {};
  void* planes[1] = {out[1]};
  KPixelConverter* converter = nullptr;
  // Bottom-up rows: a negative stride walks from the last row upwards.
  ASSERT_EQ(KImageCreatePixelConverter(gray, kpfRgb, nullptr, nullptr, nullptr, 0, planes, -9, K_TRUE, &converter), K_OK);
  // Each call converts one row and steps the destination by the stride, so two rows take two
  // calls. The first writes image row 0 to out[1], the second writes row 1 to out[0].
  ASSERT_EQ(KPixelConverterConvert(converter), K_OK);
  ASSERT_EQ(KPixelConverterConvert(converter), K_OK);
  KPixelConverterFree(converter);
  // Byte 3 is the first channel of pixel 1 and byte 8 the last channel of pixel 2; a gray source
  // puts the same value in all three.
  EXPECT_EQ(out[1][3], Row(gray, 0)[1]);
  EXPECT_EQ(out[0][8], Row(gray, 1)[2]);
  EXPECT_EQ(KImageCreatePixelConverter(nullptr, kpfRgb, nullptr, nullptr, nullptr, 0, planes, 9, K_TRUE, &converter),
            K_E_ARGUMENT_NULL);
}

TEST(ImageReinterpreted, SharedViewsAndConvertedCopies) {
  Image gray16;
  KImageCreate(kGray16, 2, 2, 0, 0, 0, &gray16);
  HKImage h = nullptr;
  // Samples of 16 bits cannot serve as 8-bit indices, so no shared view is possible.
  EXPECT_EQ(KImageCreateIndexedFromGrayscale(gray16, nullptr, nullptr, &h), K_E_ARGUMENT);

  Image gray;
  KImageCreate(kpfGrayscale, 4, 2, 0, 30, 40, &gray);
  FillRandom(gray, 8);
  Image view;
  // The view borrows gray's pixels and does not own them, so gray has to outlive it. Declaring
  // view after gray ensures this, since locals are destroyed in reverse order.
  ASSERT_EQ(KImageCreateIndexedFromGrayscale(gray, nullptr, nullptr, &view), K_OK);
  EXPECT_EQ(view->PixelFormat, kpfIndexed8);
  EXPECT_EQ(view->Planes[0], gray->Planes[0]);
  EXPECT_EQ(view->OwnsPixels, K_FALSE);
  EXPECT_EQ(view->PaletteLength, 256u);
  EXPECT_EQ(view->VertResolution, 40.0f);
  uint8_t entry[3] = {};
  KImageGetPaletteEntry(view, 200, entry);
  EXPECT_EQ(entry[0], 200);

  // A gray image whose range runs from white to black shares its pixels under the
  // reversed ramp.
  const uint8_t white = 255, black = 0;
  Image inverted, reversed;
  KImageCreateEx(kpfGrayscale, &white, &black, nullptr, 0, 2, 1, 0, 0, 0, &inverted);
  ASSERT_EQ(KImageCreateReinterpreted(inverted, kpfIndexed8, nullptr, nullptr, K_TRUE, K_FALSE, &reversed), K_OK);
  // A stored 0 means white in this image, so index 0 has to look up 255 and index 255 has to look
  // up 0 for the shared bytes to keep their colours.
  KImageGetPaletteEntry(reversed, 0, entry);
  EXPECT_EQ(entry[0], 255);
  KImageGetPaletteEntry(reversed, 255, entry);
  EXPECT_EQ(entry[0], 0);

  Image rgb;
  KImageCreate(kpfRgb, 2, 2, 0, 0, 0, &rgb);
  FillRandom(rgb, 1);
  // RGB pixels cannot be read as grayscale in place. With the first flag set the call is refused;
  // with it clear, as in the next call, the result is a converted copy in memory of its own.
  EXPECT_EQ(KImageCreateReinterpreted(rgb, kpfGrayscale, nullptr, nullptr, K_TRUE, K_TRUE, &h), K_E_ARGUMENT);
  Image copy;
  ASSERT_EQ(KImageCreateReinterpreted(rgb, kpfGrayscale, nullptr, nullptr, K_FALSE, K_TRUE, &copy), K_OK);
  EXPECT_NE(copy->Planes[0], rgb->Planes[0]);
  EXPECT_EQ(TypeName(copy), L"KGrayscaleImage");
  Image same;
  // The format does not change here, so the pixels can be shared and the first flag is no
  // obstacle. As with the indexed view, rgb must outlive same.
  ASSERT_EQ(KImageCreateReinterpreted(rgb, kpfRgb, nullptr, nullptr, K_TRUE, K_FALSE, &same), K_OK);
  EXPECT_EQ(same->Planes[0], rgb->Planes[0]);

  EXPECT_EQ(KImageCreateReinterpreted(nullptr, kpfRgb, nullptr, nullptr, 0, 0, &h), K_E_ARGUMENT_NULL);
  EXPECT_EQ(KImageCreateReinterpreted(rgb, kpfRgb, nullptr, nullptr, 0, 0, nullptr), K_E_ARGUMENT_NULL);
  EXPECT_EQ(KImageCreateReinterpreted(rgb, 0x00302001, nullptr, nullptr, 0, 0, &h), K_E_ARGUMENT);
}

}  // namespace
