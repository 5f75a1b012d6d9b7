// Flips in place and rotation by quarter turns, checked pixel by pixel against the
// definition for every pixel size from packed bits to pixels of many bytes.
#include "ImageTestUtil.h"

using namespace ImageTest;

namespace {

const KPixelFormat kGray2 = 0x00101001;
const KPixelFormat kGray4 = 0x00201001;
const KPixelFormat kRgb96 = 0x00503003;    // three 32-bit channels, 12-byte pixels
const KPixelFormat kGray2x64 = 0x00602000;  // two 64-bit channels, 16-byte pixels

// The loops over formats run this list, so a new pixel size needs an entry here. kpfPlanarRgb is
// the reason the checks also walk over planes.
const KPixelFormat kAllSizes[] = {kpfMonochrome, kGray2, kGray4, kpfGrayscale, 0x00401001, kpfRgb, kpfRgba,
                                  0x00403000 /* 6 bytes: 3 x 16-bit, no colour space */, kpfRgba64, kRgb96,
                                  kGray2x64, kpfPlanarRgb};

// Uses EXPECT_EQ because GoogleTest's ASSERT macros return without a value and so cannot stand in
// a function that returns an Image.
Image MakeRandom(KPixelFormat format, uint32_t w, uint32_t h, uint32_t seed, float hres = 0, float vres = 0) {
  HKImage image = nullptr;
  EXPECT_EQ(KImageCreate(format, w, h, 0, hres, vres, &image), K_OK) << std::hex << format;
  FillRandom(image, seed);
  return Image(image);
}

// Where source pixel (x, y) lands after `q` quarter turns and the two flips.
void Place(uint32_t q, bool fh, bool fv, uint32_t w, uint32_t h, uint32_t x, uint32_t y, uint32_t* px, uint32_t* py) {
  uint32_t nx = x, ny = y, nw = w, nh = h;
  for (uint32_t i = 0; i < q; ++i) {
    // One clockwise quarter turn: row y becomes column nh - 1 - y. In a 3 x 2 image (0, 1) goes to
    // (0, 0) and (0, 0) to (1, 0). The sizes swap afterwards because the next turn and the flips
    // measure in the turned image.
    const uint32_t tx = nh - 1 - ny, ty = nx;
    nx = tx;
    ny = ty;
    std::swap(nw, nh);
  }
  // Flips come after the turns, and the order matters: after one turn, a horizontal flip equals a
  // vertical flip made before it.
  if (fh) nx = nw - 1 - nx;
  if (fv) ny = nh - 1 - ny;
  *px = nx;
  *py = ny;
}

// Place sends each source pixel to a different target, so walking the source covers the whole
// result when the sizes agree. A failed ASSERT leaves only this function, so callers ask
// HasFatalFailure before going on.
void ExpectPlaced(HKImage src, HKImage dst, uint32_t q, bool fh, bool fv) {
  const KImage* s = reinterpret_cast<const KImage*>(src);
  for (uint32_t c = 0; c < KPixelFormatGetPlaneCount(s->PixelFormat); ++c)
    for (uint32_t y = 0; y < s->Height; ++y)
      for (uint32_t x = 0; x < s->Width; ++x) {
        uint32_t dx, dy;
        Place(q, fh, fv, s->Width, s->Height, x, y, &dx, &dy);
        ASSERT_EQ(RawPixel(dst, dx, dy, c), RawPixel(src, x, y, c))
            << std::hex << s->PixelFormat << std::dec << " q" << q << " h" << fh << " v" << fv << " at " << x << ","
            << y;
      }
}

TEST(ImageRotate, EveryFlagCombinationPlacesEveryPixel) {
  // 21 x 19 reaches the block kernels of the quarter turn and their ragged edges; 70 x 65
  // spans several tiles each way and ends in a row of blocks with no two rows after it.
  const uint32_t sizes[][2] = {{13, 6}, {21, 19}, {70, 65}};
  for (const auto& size : sizes)
    for (KPixelFormat format : kAllSizes)
      for (uint32_t flags = 0; flags < 16; ++flags) {
        Image src = MakeRandom(format, size[0], size[1], flags * 31 + format);
        Image dst;
        ASSERT_EQ(KImageRotate(src, flags, &dst), K_OK);
        // The low two bits count quarter turns, 4 flips horizontally and 8 vertically: flags 13 is
        // one turn followed by both flips.
        uint32_t q = flags % 4;
        bool fh = flags & 4, fv = flags & 8;
        EXPECT_EQ(dst->Width, q % 2 ? size[1] : size[0]);
        ExpectPlaced(src, dst, q, fh, fv);
        if (::testing::Test::HasFatalFailure()) return;
      }
}

TEST(ImageRotate, FourQuarterTurnsGiveTheOriginalBack) {
  for (KPixelFormat format : kAllSizes) {
    // 17 x 5 leaves unused bits at the row ends of the packed formats both before and after a
    // turn.
    Image src = MakeRandom(format, 17, 5, format);
    Image a, b, c, d;
    ASSERT_EQ(KImageRotate(src, 1, &a), K_OK);
    ASSERT_EQ(KImageRotate(a, 1, &b), K_OK);
    ASSERT_EQ(KImageRotate(b, 1, &c), K_OK);
    ASSERT_EQ(KImageRotate(c, 1, &d), K_OK);
    EXPECT_EQ(PixelBytes(d), PixelBytes(src)) << std::hex << format;
    EXPECT_EQ(d->Stride, src->Stride);
  }
}

TEST(ImageRotate, SpecialCases) {
  // Unequal resolutions make it visible that an odd turn swaps them along with the sides.
  Image src = MakeRandom(kpfRgb, 3, 2, 1, 300, 100);
  Image turned;
  ASSERT_EQ(KImageRotate(src, 1, &turned), K_OK);
  EXPECT_EQ(turned->Width, 2u);
  EXPECT_EQ(turned->Height, 3u);
  EXPECT_EQ(turned->HorzResolution, 100.0f);
  EXPECT_EQ(turned->VertResolution, 300.0f);
  EXPECT_EQ(RawPixel(turned, 0, 0), RawPixel(src, 0, 1));
  EXPECT_EQ(RawPixel(turned, 1, 0), RawPixel(src, 0, 0));

  // Flags 2 is a flip both ways; flags 3 is flags 1 followed by a half turn.
  Image half, flipped, three, oneThenHalf;
  ASSERT_EQ(KImageRotate(src, 2, &half), K_OK);
  ASSERT_EQ(KImageClone(src, &flipped), K_OK);
  ASSERT_EQ(KImageFlipBoth(flipped), K_OK);
  EXPECT_EQ(PixelBytes(half), PixelBytes(flipped));
  ASSERT_EQ(KImageRotate(src, 3, &three), K_OK);
  ASSERT_EQ(KImageRotate(turned, 2, &oneThenHalf), K_OK);
  EXPECT_EQ(PixelBytes(three), PixelBytes(oneThenHalf));

  Image mirrored;
  ASSERT_EQ(KImageRotate(src, 4, &mirrored), K_OK);
  EXPECT_EQ(mirrored->Width, 3u);
  EXPECT_EQ(mirrored->HorzResolution, 300.0f);
  EXPECT_EQ(RawPixel(mirrored, 0, 1), RawPixel(src, 2, 1));

  HKImage h = nullptr;
  EXPECT_EQ(KImageRotate(src, 16, &h), K_E_ARGUMENT);
  EXPECT_EQ(KImageRotate(src, 1, nullptr), K_E_ARGUMENT_NULL);
  EXPECT_EQ(KImageRotate(nullptr, 1, &h), K_E_ARGUMENT_NULL);
  EXPECT_EQ(LastMessage(), L"hImage is NULL");
}

TEST(ImageRotate, PackedQuarterTurnClearsTheRowPadding) {
  Image src;
  KImageCreate(kpfMonochrome, 10, 3, 0, 0, 0, &src);
  // Sets the padding after the 10 pixels as well. Each turned row has 3 pixels, 1110 0000 or 0xE0,
  // so a source padding bit carried over would show in the low five bits.
  memset(src->Planes[0], 0xFF, src->Stride * 3);
  Image turned;
  ASSERT_EQ(KImageRotate(src, 1, &turned), K_OK);
  EXPECT_EQ(turned->Width, 3u);
  EXPECT_EQ(turned->Height, 10u);
  for (uint32_t y = 0; y < 10; ++y) EXPECT_EQ(Row(turned, y)[0], 0xE0) << y;
}

TEST(ImageFlip, InPlaceFlipsMatchTheDefinition) {
  // Width 75 runs the wide-register mirror paths with their remainders.
  for (KPixelFormat format : kAllSizes)
    for (uint32_t w : {11u, 75u})
      for (uint32_t h : {1u, 2u, 3u, 6u})
        for (int which = 0; which < 3; ++which) {
          // Height 1 has no row to swap with and 3 leaves the middle row in place, while 2 and 6
          // pair up fully.
          Image src = MakeRandom(format, w, h, h * 7 + which + w);
          Image work;
          ASSERT_EQ(KImageClone(src, &work), K_OK);
          KResult r =
              which == 0 ? KImageFlipHorizontally(work) : which == 1 ? KImageFlipVertically(work) : KImageFlipBoth(work);
          ASSERT_EQ(r, K_OK);
          ExpectPlaced(src, work, 0, which != 1, which != 0);
          if (::testing::Test::HasFatalFailure()) return;
        }
}

TEST(ImageFlip, PackedRowsAreReassembledWithZeroPadding) {
  Image mono;
  KImageCreate(kpfMonochrome, 12, 1, 0, 0, 0, &mono);
  Row(mono, 0)[0] = 0xC4;  // 1100 0100
  Row(mono, 0)[1] = 0x3F;  // 0011 + padding 1111
  // Reversing all 16 bits would give 1111 1100 0010 0011 with the padding in front; it has to be
  // shifted out by 4 to give C2 30.
  ASSERT_EQ(KImageFlipHorizontally(mono), K_OK);
  EXPECT_EQ(Row(mono, 0)[0], 0xC2);  // mirrored: 1100 0010 0011
  EXPECT_EQ(Row(mono, 0)[1], 0x30);
}

TEST(ImageFlip, WidePixelsMoveWhole) {
  Image image;
  KImageCreate(kRgb96, 2, 1, 0, 0, 0, &image);
  for (int i = 0; i < 24; ++i) Row(image, 0)[i] = uint8_t(i);
  ASSERT_EQ(KImageFlipHorizontally(image), K_OK);
  // The two 12-byte pixels change places with their bytes in order: byte 0 becomes 12, whereas a
  // plain byte reversal would put 23 there.
  for (int i = 0; i < 24; ++i) EXPECT_EQ(Row(image, 0)[i], uint8_t((i + 12) % 24));
  EXPECT_EQ(KImageFlipVertically(nullptr), K_E_ARGUMENT_NULL);
}

TEST(ImageFlip, OnlyPixelBytesAreTouched) {
  Image image;
  KImageCreate(kpfRgb, 3, 3, 16, 0, 0, &image);
  // The stride of 16 leaves 7 bytes after the 9 pixel bytes of each row. Pixel values run from 0
  // to 26, so one that strayed into those bytes cannot pass for 0xAB.
  memset(image->Planes[0], 0xAB, 16 * 3);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 9; ++x) Row(image, y)[x] = uint8_t(y * 9 + x);
  ASSERT_EQ(KImageFlipBoth(image), K_OK);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 9; x < 16; ++x) EXPECT_EQ(Row(image, y)[x], 0xAB);
}

}  // namespace
