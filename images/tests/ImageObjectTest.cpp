// Image objects: creation checks, subtypes, sizes, accessors, per-pixel and palette access.
#include <cmath>
#include <limits>

#include <unistd.h>

#include "ImageTestUtil.h"

using namespace ImageTest;

namespace {

const KPixelFormat kGray2 = 0x00101001;   // one 2-bit gray channel
const KPixelFormat kGray4 = 0x00201001;   // one 4-bit gray channel
const KPixelFormat kGray16 = 0x00401001;  // one 16-bit gray channel
const KPixelFormat kGrayFloat = 0x00521001;  // one 32-bit float gray channel
const KPixelFormat kRgb96 = 0x00503003;   // three 32-bit unsigned channels

// The rows break one check, or two at once to pin down which comes first. The first row has a bad
// format and zero sizes, and K_E_ARGUMENT shows the format is judged before the sizes. The second
// has width 0 and a NULL out pointer, and K_E_ARGUMENT_OUT_OF_RANGE shows sizes are judged before
// the pointer. Moving a check in KImageCreate changes which code callers see, so it fails here.
TEST(ImageCreate, ChecksRunInOrderAndLeaveNoImage) {
  struct Case {
    const char* what;
    KPixelFormat format;
    uint32_t width, height, stride;
    float hres, vres;
    bool nullOut;
    KResult expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"invalid format before sizes", 0x00302001, 0, 0, 0, 0, 0, false, K_E_ARGUMENT},
      {"width 0 before NULL out", kpfGrayscale, 0, 3, 0, 0, 0, true, K_E_ARGUMENT_OUT_OF_RANGE},
      {"height 0", kpfGrayscale, 5, 0, 0, 0, 0, false, K_E_ARGUMENT_OUT_OF_RANGE},
      {"negative resolution", kpfGrayscale, 5, 3, 0, -1.0f, 0, false, K_E_ARGUMENT_OUT_OF_RANGE},
      {"NaN resolution", kpfGrayscale, 5, 3, 0, 0, nan, false, K_E_ARGUMENT_OUT_OF_RANGE},
      {"NULL out with valid sizes", kpfGrayscale, 5, 3, 0, 0, 0, true, K_E_ARGUMENT_NULL},
      {"stride below the minimum row", kpfGrayscale, 5, 3, 4, 0, 0, false, K_E_ARGUMENT},
      {"stride equal to the minimum row", kpfGrayscale, 5, 3, 5, 0, 0, false, K_OK},
      {"zero resolution", kpfGrayscale, 5, 3, 0, 0.0f, 0.0f, false, K_OK},
  };
  for (const Case& c : cases) {
    // A non-null starting value makes the later nullptr check meaningful: it passes only if the
    // failed call cleared the handle itself.
    HKImage h = reinterpret_cast<HKImage>(uintptr_t(1));
    KResult r = KImageCreate(c.format, c.width, c.height, c.stride, c.hres, c.vres, c.nullOut ? nullptr : &h);
    EXPECT_EQ(r, c.expected) << c.what;
    // With no out pointer there is no handle to inspect, and h still holds the made-up value 1,
    // which must not reach KObjectFree.
    if (c.nullOut) continue;
    if (r < 0) {
      EXPECT_EQ(h, nullptr) << c.what;
      EXPECT_EQ(KErrorGetCode(KErrorGetLast()), c.expected) << c.what;
    }
    // On failure nullptr is passed rather than h, so a failing create that left the made-up handle
    // in place is reported by the check above instead of crashing in the free.
    KObjectFree(r < 0 ? nullptr : h);
  }
}

// Stride 0 asks for the default: the row's bits rounded up to whole bytes, then to a multiple of
// four. Nine monochrome pixels need 2 bytes and get 4; five RGB pixels need 15 and get 16. For a
// planar format the stride describes one plane, so five pixels give 8, not 16.
TEST(ImageCreate, DefaultStridePadsRowsToFourBytes) {
  struct Case {
    KPixelFormat format;
    uint32_t width;
    uint32_t stride;
  } cases[] = {{kpfGrayscale, 5, 8}, {kpfMonochrome, 9, 4}, {kpfRgb, 5, 16}, {kpfIndexed4, 3, 4}, {kpfPlanarRgb, 5, 8}};
  for (const auto& c : cases) {
    Image image;
    ASSERT_EQ(KImageCreate(c.format, c.width, 3, 0, 72, 96, &image), K_OK);
    uint32_t stride = 0;
    size_t plane = 0, size = 0;
    KImageGetStride(image, &stride);
    KImageGetPlaneSize(image, &plane);
    KImageGetSize(image, &size);
    EXPECT_EQ(stride, c.stride) << std::hex << c.format;
    EXPECT_EQ(plane, size_t(c.stride) * 3);
    // The image size counts each plane: planar RGB here has 8 * 3 = 24 bytes per plane and 72 in
    // total.
    EXPECT_EQ(size, KPixelFormatGetPlaneCount(c.format) * plane);
    EXPECT_EQ(image->OwnsPixels, K_TRUE);
  }
}

TEST(ImageCreate, SubtypeFollowsTheExactFormat) {
  struct Case {
    KPixelFormat format;
    const KType* type;
  } cases[] = {{kpfGrayscale, KGrayscaleImageTypeOf()}, {kpfMonochrome, KMonochromeImageTypeOf()},
               {kpfRgb, KRgbImageTypeOf()},             {kpfRgba, KImageTypeOf()},
               {kGray16, KImageTypeOf()},               {kpfPlanarRgb, KImageTypeOf()},
               {kpfRgb | 0x20000000u, KImageTypeOf()}};  // reserved bit set: valid, but not exactly kpfRgb
  for (const auto& c : cases) {
    Image image;
    ASSERT_EQ(KImageCreate(c.format, 2, 2, 0, 0, 0, &image), K_OK);
    const KType* type = nullptr;
    KObjectGetType(image, &type);
    EXPECT_EQ(type, c.type) << std::hex << c.format;
    // The specialised types must still pass as the general image type, or the common KImage
    // functions could not accept them.
    EXPECT_TRUE(KObjectIsOfType(KImageTypeOf(), image));
  }
  // An RGBA image has the general type, so the RGB accessor must turn it away by type, even with
  // valid coordinates and a valid value pointer.
  Image rgba;
  KImageCreate(kpfRgba, 2, 2, 0, 0, 0, &rgba);
  KRgb value;
  EXPECT_EQ(KRgbImageGetPixel(rgba, 0, 0, &value), K_E_ARGUMENT);
  EXPECT_EQ(LastMessage(), L"hImage type is not the one that is expected");
}

// Two limits with different codes are told apart. A row that does not fit 32 bits is an
// out-of-range argument: 0x20000000 pixels of 8 bytes make exactly 2^32. Rows that fit but
// multiply to an unobtainable block are K_E_OUT_OF_MEMORY, as with the planar case at 2^44 bytes
// per plane.
TEST(ImageCreate, HugeSizesFailWithoutAllocating) {
  struct Case {
    KPixelFormat format;
    uint32_t width, height;
    KResult expected;
  } cases[] = {
      {kpfRgb, 0xFFFFFFFFu, 1, K_E_ARGUMENT_OUT_OF_RANGE},  // the row alone does not fit 32 bits
      {kpfRgba64, 0x20000000u, 2, K_E_ARGUMENT_OUT_OF_RANGE},
      {kpfGrayscale, 0x80000000u, 0x80000000u, K_E_OUT_OF_MEMORY},  // 2^62 bytes
      {kpfPlanarRgb, 0x10000u, 0x10000000u, K_E_OUT_OF_MEMORY},
  };
  for (const auto& c : cases) {
    HKImage h = nullptr;
    EXPECT_EQ(KImageCreate(c.format, c.width, c.height, 0, 0, 0, &h), c.expected) << c.width << "x" << c.height;
    EXPECT_EQ(h, nullptr);
  }
  // A block within 2^40 bytes but beyond the machine's memory is refused too: it could
  // only be had lazily, and touching it would exhaust the machine.
  const uint64_t physical = uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE));
  const uint32_t rowBytes = 0x10000u * 8;  // kpfRgba64
  // Division rounds down, so adding one row always puts the request just above physical memory.
  // With 16 GiB and rows of 512 KiB this gives 32768 + 1 rows.
  const uint64_t rows = physical / rowBytes + 1;
  // On machines with about 2^40 bytes or more the request would no longer lie under that bound, so
  // the case is skipped. The guard also keeps rows below 2^21, which makes the cast to uint32_t
  // lossless.
  if (rows * rowBytes < (uint64_t(1) << 40)) {
    HKImage big = nullptr;
    EXPECT_EQ(KImageCreate(kpfRgba64, 0x10000u, uint32_t(rows), 0, 0, 0, &big), K_E_OUT_OF_MEMORY);
    EXPECT_EQ(big, nullptr);
  }
  // An explicit stride cannot wrap the minimum row either.
  HKImage h = nullptr;
  // The row needs 0x60000000 * 3 = 0x120000000 bytes, which cut to 32 bits is 0x20000000, exactly
  // the stride passed. A minimum computed in 32 bits would therefore accept it.
  EXPECT_EQ(KImageCreate(kpfRgb, 0x60000000u, 1, 0x20000000u, 0, 0, &h), K_E_ARGUMENT);
  // Sizes of a wrapper whose row count times stride overflows 32 bits.
  static uint8_t byte;
  Image wrapper;
  // One byte stands in for 4 GiB of pixels, which works because the test reads sizes and no
  // pixels. K_FALSE leaves ownership with the caller, as a static byte must not be freed by the
  // image.
  ASSERT_EQ(KImageCreateWrapper(kpfGrayscale, 0x10000u, 0x10000u, 0x10000u, 0, 0, &byte, K_FALSE, &wrapper), K_OK);
  size_t size = 0;
  KImageGetSize(wrapper, &size);
  EXPECT_EQ(size, size_t(1) << 32);
}

TEST(ImageWrapper, ChecksAndPlaneSharing) {
  uint8_t pixels[4 * 4] = {};
  void* planes[3] = {pixels, pixels, pixels};
  HKImage h = nullptr;
  // Stride 0 is refused here, whereas KImageCreate takes it as a request for the default: the
  // layout of existing memory has to be stated by the caller.
  EXPECT_EQ(KImageCreateWrapperEx(kpfGrayscale, nullptr, nullptr, nullptr, 0, 4, 4, 0, 0, 0, planes, K_FALSE, &h),
            K_E_ARGUMENT);
  EXPECT_EQ(KImageCreateWrapperEx(kpfGrayscale, nullptr, nullptr, nullptr, 0, 4, 4, 4, 0, 0, nullptr, K_FALSE, &h),
            K_E_ARGUMENT_NULL);
  // An indexed format without a palette is refused, since its stored indices would have no colours
  // to refer to. KImageCreate differs and supplies a default table.
  EXPECT_EQ(KImageCreateWrapperEx(kpfIndexed8, nullptr, nullptr, nullptr, 0, 4, 4, 4, 0, 0, planes, K_FALSE, &h),
            K_E_ARGUMENT);
  // A single pixel pointer cannot describe three planes, so planar formats must go through the Ex
  // variant with its plane array.
  EXPECT_EQ(KImageCreateWrapper(kpfPlanarRgb, 4, 4, 4, 0, 0, pixels, K_FALSE, &h), K_E_ARGUMENT);
  EXPECT_EQ(KImageCreateWrapper(kpfGrayscale, 4, 4, 4, 0, 0, nullptr, K_FALSE, &h), K_E_ARGUMENT_NULL);
  EXPECT_EQ(KImageCreateWrapper(kpfIndexed8, 4, 4, 4, 0, 0, pixels, K_FALSE, &h), K_E_ARGUMENT);
  // A NULL inside the array gives K_E_ARGUMENT, while a NULL array gives K_E_ARGUMENT_NULL. The
  // gap is in the middle, so checking just the first plane would miss it.
  void* withNull[3] = {pixels, nullptr, pixels};
  EXPECT_EQ(KImageCreateWrapperEx(kpfPlanarRgb, nullptr, nullptr, nullptr, 0, 4, 4, 4, 0, 0, withNull, K_FALSE, &h),
            K_E_ARGUMENT);
  EXPECT_EQ(h, nullptr);

  Image planar;
  // The three plane pointers are equal on purpose: planes may share memory, and the wrapper must
  // not demand distinct buffers.
  ASSERT_EQ(KImageCreateWrapperEx(kpfPlanarRgb, nullptr, nullptr, nullptr, 0, 4, 4, 4, 0, 0, planes, K_FALSE, &planar),
            K_OK);
  void* out = nullptr;
  // There is no single pixel block to return for a planar image, so callers use KImageGetPlanes
  // instead.
  EXPECT_EQ(KImageGetPixels(planar, &out), K_E_INVALID_OPERATION);
  void* got[3] = {};
  EXPECT_EQ(KImageGetPlanes(planar, got), K_OK);
  EXPECT_EQ(got[2], pixels);
  EXPECT_EQ(planar->OwnsPixels, K_FALSE);
}

TEST(ImageWrapper, RectangleWrappersStartAtTheRectangle) {
  uint8_t pixels[4 * 8] = {};
  void* planes[1] = {pixels};
  HKImage h = nullptr;
  // Left 3 falls inside a byte at one bit per pixel, and a plane pointer can address whole bytes
  // only. Left 8 below is accepted because it starts a new byte.
  EXPECT_EQ(KImageCreateWrapperForRectEx(kpfMonochrome, nullptr, nullptr, nullptr, 0, 8, 2, 4, 0, 0, planes, 3, 0, &h),
            K_E_ARGUMENT);
  EXPECT_EQ(KImageCreateWrapperForRectEx(kpfMonochrome, nullptr, nullptr, nullptr, 0, 8, 2, 4, 0, 0, nullptr, 8, 0, &h),
            K_E_ARGUMENT_NULL);
  Image mono;
  ASSERT_EQ(KImageCreateWrapperForRectEx(kpfMonochrome, nullptr, nullptr, nullptr, 0, 8, 2, 4, 0, 0, planes, 8, 1, &mono),
            K_OK);
  // Top 1 skips one stride of 4 bytes and left 8 skips 8 / 8 = 1 byte, so the plane starts at byte
  // 5.
  EXPECT_EQ(mono->Planes[0], pixels + 4 + 1);

  Image source;
  ASSERT_EQ(KImageCreate(kpfRgb, 6, 4, 0, 300, 150, &source), K_OK);
  FillRandom(source, 7);
  // Both edges are checked against the source: 4 + 3 = 7 exceeds width 6, and in the next call 3 +
  // 2 = 5 exceeds height 4.
  EXPECT_EQ(KImageCreateWrapperForImageRect(source, 4, 1, 3, 2, &h), K_E_ARGUMENT_OUT_OF_RANGE);
  EXPECT_EQ(KImageCreateWrapperForImageRect(source, 1, 3, 2, 2, &h), K_E_ARGUMENT_OUT_OF_RANGE);
  // In 32 bits 0xFFFFFFFF + 2 wraps to 1, which would look like a valid right edge, so the bounds
  // check must not add that way.
  EXPECT_EQ(KImageCreateWrapperForImageRect(source, 0xFFFFFFFFu, 0, 2, 1, &h), K_E_ARGUMENT_OUT_OF_RANGE);
  EXPECT_EQ(KImageCreateWrapperForImageRect(nullptr, 0, 0, 1, 1, &h), K_E_ARGUMENT_NULL);
  EXPECT_EQ(LastMessage(), L"hSrcImage is NULL");
  Image view;
  ASSERT_EQ(KImageCreateWrapperForImageRect(source, 3, 1, 3, 2, &view), K_OK);  // left + width == Width
  // The view must keep the source's stride, not one derived from its own width of 3, because its
  // rows are still spaced as in the source.
  EXPECT_EQ(view->Stride, source->Stride);
  EXPECT_EQ(view->HorzResolution, 300.0f);
  KRgb v = {1, 2, 3};
  // The view shares the source's memory: its pixel (2, 1) plus the offset (3, 1) is source pixel
  // (5, 2), where the written bytes must appear.
  ASSERT_EQ(KRgbImageSetPixel(view, 2, 1, &v), K_OK);
  EXPECT_EQ(RawPixel(source, 5, 2), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(ImagePixels, CoordinatesAreCheckedAfterTheValuePointer) {
  Image image;
  KImageCreate(kpfGrayscale, 4, 3, 0, 0, 0, &image);
  uint8_t v = 0;
  // x is out of range here as well, so the NULL code shows that the pointer is judged first.
  EXPECT_EQ(KGrayscaleImageGetPixel(image, 4, 0, nullptr), K_E_ARGUMENT_NULL);
  EXPECT_EQ(KGrayscaleImageGetPixel(image, 4, 0, &v), K_E_ARGUMENT_OUT_OF_RANGE);
  EXPECT_EQ(LastMessage(), L"x is greater than or equal to image width");
  EXPECT_EQ(LastParam(), L"x");
  EXPECT_EQ(KImageSetPixel(image, 0, 3, &v), K_E_ARGUMENT_OUT_OF_RANGE);
  EXPECT_EQ(LastParam(), L"y");
  EXPECT_EQ(KImageSetPixel(nullptr, 0, 0, &v), K_E_ARGUMENT_NULL);
  EXPECT_EQ(LastMessage(), L"hImage is NULL");
}

// Every pixel written through KImageSetPixel reads back through KImageGetPixel, lands at
// its place in the row, and leaves the neighbouring pixels alone.
TEST(ImagePixels, SetAndGetRoundTripInEveryLayout) {
  // Multi-channel values use a different byte for each position, so swapped channels or bytes show
  // up. Formats below 8 bits take the value in one whole byte, and wider channels take their raw
  // bytes, such as 0x34, 0x12 for 0x1234 in little-endian order.
  struct Case {
    KPixelFormat format;
    std::vector<uint8_t> value;  // one colour value
  } cases[] = {
      {kpfMonochrome, {1}},
      {kGray2, {2}},
      {kGray4, {11}},
      {kpfGrayscale, {200}},
      {kGray16, {0x34, 0x12}},
      {kGrayFloat, {0, 0, 0x40, 0x3F}},
      {kpfRgb, {1, 2, 3}},
      {kpfRgba, {1, 2, 3, 4}},
      {kpfRgb48, {1, 2, 3, 4, 5, 6}},
      {kpfRgba64, {1, 2, 3, 4, 5, 6, 7, 8}},
      {kRgb96, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {kpfPlanarRgb, {10, 20, 30}},
  };
  for (const auto& c : cases) {
    Image image;
    ASSERT_EQ(KImageCreate(c.format, 9, 2, 0, 0, 0, &image), K_OK);
    // Both rows are cleared in each plane, because the neighbour checks below expect zeros and the
    // test does not count on a new image being blank.
    for (uint32_t c2 = 0; c2 < KPixelFormatGetPlaneCount(c.format); ++c2)
      memset(image->Planes[c2], 0, image->Stride * 2);
    ASSERT_EQ(KImageSetPixel(image, 5, 1, c.value.data()), K_OK) << std::hex << c.format;
    // The filler 0xEE exposes a getter that reports success without writing every byte.
    std::vector<uint8_t> back(c.value.size(), 0xEE);
    ASSERT_EQ(KImageGetPixel(image, 5, 1, back.data()), K_OK);
    EXPECT_EQ(back, c.value) << std::hex << c.format;
    if (KPixelFormatIsPlanar(c.format)) {
      for (uint32_t p = 0; p < 3; ++p) EXPECT_EQ(RawPixel(image, 5, 1, p)[0], c.value[p]);
    } else {
      // Looking at the stored bytes as well as the getter's answer catches a setter and getter
      // that share the same wrong position.
      EXPECT_EQ(RawPixel(image, 5, 1), c.value);
    }
    // Pixels 4 and 6 are where a bad mask would show. At 4 bits pixel 4 shares a byte with pixel
    // 5; at 1 or 2 bits all three share one.
    for (uint32_t x : {4u, 6u}) {
      std::vector<uint8_t> zero(c.value.size(), 0), other(c.value.size(), 0xEE);
      KImageGetPixel(image, x, 1, other.data());
      EXPECT_EQ(other, zero) << std::hex << c.format << " x " << x;
    }
  }
  Image gray2;
  KImageCreate(kGray2, 4, 1, 0, 0, 0, &gray2);
  // Two bits hold 0 to 3, so 4 is refused rather than cut down to 0.
  uint8_t tooBig = 4;
  EXPECT_EQ(KImageSetPixel(gray2, 0, 0, &tooBig), K_E_ARGUMENT);
}

TEST(ImagePixels, TypedAccessorsOfTheThreeSubtypes) {
  Image gray, mono, rgb;
  KImageCreate(kpfGrayscale, 3, 2, 0, 0, 0, &gray);
  KImageCreate(kpfMonochrome, 10, 2, 0, 0, 0, &mono);
  KImageCreate(kpfRgb, 3, 2, 0, 0, 0, &rgb);
  uint8_t g = 0;
  ASSERT_EQ(KGrayscaleImageSetPixel(gray, 2, 1, 77), K_OK);
  KGrayscaleImageGetPixel(gray, 2, 1, &g);
  EXPECT_EQ(g, 77);
  EXPECT_EQ(Row(gray, 1)[2], 77);
  KGrayscaleImageGetMaxValue(gray, &g);
  EXPECT_EQ(g, 255);

  // The stored bit keeps the format's convention (a set value stores 0); the getter
  // reports the value the setter was given.
  memset(mono->Planes[0], 0xFF, mono->Stride * 2);
  uint32_t bit = 7;
  ASSERT_EQ(KMonochromeImageSetPixel(mono, 0, 0, K_TRUE), K_OK);
  // Pixel 0 is the top bit, and setting it true clears that bit: 0xFF becomes 0x7F.
  EXPECT_EQ(Row(mono, 0)[0], 0x7F);
  KMonochromeImageGetPixel(mono, 0, 0, &bit);
  EXPECT_EQ(bit, 1u);
  // Any nonzero value counts as true, so 5 must read back as 1. Pixel 9 lies in the second byte at
  // bit 6, and clearing 0x40 from 0xFF gives the 0xBF checked below.
  ASSERT_EQ(KMonochromeImageSetPixel(mono, 9, 1, 5), K_OK);
  ASSERT_EQ(KMonochromeImageSetPixel(mono, 0, 0, K_FALSE), K_OK);
  EXPECT_EQ(Row(mono, 0)[0], 0xFF);
  KMonochromeImageGetPixel(mono, 0, 0, &bit);
  EXPECT_EQ(bit, 0u);
  KMonochromeImageGetPixel(mono, 9, 1, &bit);
  EXPECT_EQ(bit, 1u);
  EXPECT_EQ(Row(mono, 1)[1], 0xBF);
  // Starting from 2, which is neither boolean value, proves the getter wrote its answer.
  KBool b = 2;
  KMonochromeImageGetMaxValue(mono, &b);
  EXPECT_EQ(b, K_TRUE);
  KMonochromeImageGetMinValue(mono, &b);
  EXPECT_EQ(b, K_FALSE);

  KRgb v = {9, 8, 7}, back = {};
  EXPECT_EQ(KRgbImageSetPixel(rgb, 0, 0, nullptr), K_E_ARGUMENT_NULL);
  EXPECT_EQ(LastMessage(), L"pValue is NULL");
  ASSERT_EQ(KRgbImageSetPixel(rgb, 2, 1, &v), K_OK);
  KRgbImageGetPixel(rgb, 2, 1, &back);
  EXPECT_EQ(memcmp(&back, &v, 3), 0);
  EXPECT_EQ(memcmp(Row(rgb, 1) + 6, &v, 3), 0);
  KRgbImageGetMaxValue(rgb, &back);
  // Each channel is a byte, so a sum of 765 is possible only if all three are 255.
  EXPECT_EQ(back.Red + back.Green + back.Blue, 3 * 255);
  EXPECT_EQ(KGrayscaleImageSetPixel(rgb, 0, 0, 1), K_E_ARGUMENT);
}

TEST(ImagePalette, IndicesPackFromTheTopBits) {
  Image image;
  ASSERT_EQ(KImageCreate(kpfIndexed4, 5, 2, 0, 0, 0, &image), K_OK);
  // No palette was given, so the image gets a default one that fills the whole 4-bit index range.
  EXPECT_EQ(image->PaletteLength, 16u);
  memset(image->Planes[0], 0, image->Stride * 2);
  ASSERT_EQ(KImageSetPixelIndex(image, 0, 1, 5), K_OK);
  ASSERT_EQ(KImageSetPixelIndex(image, 1, 1, 9), K_OK);
  // The even pixel takes the high half of the byte: 5 << 4 | 9 is 0x59. Writing the second index
  // must keep the first.
  EXPECT_EQ(Row(image, 1)[0], 0x59);
  EXPECT_EQ(KImageSetPixelIndex(image, 1, 1, 16), K_E_ARGUMENT_OUT_OF_RANGE);
  uint32_t index = 0;
  KImageGetPixelIndex(image, 1, 1, &index);
  EXPECT_EQ(index, 9u);
  EXPECT_EQ(KImageGetPixelIndex(image, 1, 1, nullptr), K_E_ARGUMENT_NULL);
  EXPECT_EQ(LastMessage(), L"pValue is NULL");

  // Setting a colour stores the nearest entry's index; reading gives the entry's colour.
  const uint8_t red[3] = {250, 10, 10};
  uint8_t back[3] = {};
  // This write is lossy: (250, 10, 10) is not in the table, so the pixel reads back as the chosen
  // entry, with 255 and 0 in place of 250 and 10.
  ASSERT_EQ(KImageSetPixel(image, 4, 0, red), K_OK);
  KImageGetPixelIndex(image, 4, 0, &index);
  EXPECT_EQ(index, 9u);  // pure red in the default 16-colour table
  KImageGetPixel(image, 4, 0, back);
  EXPECT_EQ(back[0], 255);
  EXPECT_EQ(back[1], 0);

  Image gray;
  KImageCreate(kpfGrayscale, 2, 2, 0, 0, 0, &gray);
  EXPECT_EQ(KImageSetPixelIndex(gray, 0, 0, 0), K_E_INVALID_OPERATION);
  // The value pointer is NULL too, yet the format error wins, so the check for an indexed format
  // comes before the pointer check.
  EXPECT_EQ(KImageGetPixelIndex(gray, 0, 0, nullptr), K_E_INVALID_OPERATION);
  EXPECT_EQ(KImageCopyPalette(gray, nullptr), K_E_INVALID_OPERATION);
}

// Per-pixel colours of every index width: a palette colour stores its own index, reads
// back as itself, and leaves the neighbouring indices alone.
TEST(ImagePalette, ColoursRoundTripInEveryIndexWidth) {
  for (KPixelFormat format : {kpfIndexed1, kpfIndexed2, kpfIndexed4, kpfIndexed8}) {
    const uint32_t entries = 1u << KPixelFormatGetIndexBits(format);
    std::vector<uint8_t> palette(entries * 3);
    for (uint32_t i = 0; i < entries; ++i) {
      palette[i * 3] = uint8_t(i * 37);
      // Green differs for each of up to 256 entries, so no two colours are equal and the
      // nearest-colour search has exactly one perfect match. Duplicate colours would make the
      // expected index ambiguous.
      palette[i * 3 + 1] = uint8_t(255 - i);
      palette[i * 3 + 2] = uint8_t(i * 11);
    }
    Image image;
    ASSERT_EQ(KImageCreateEx(format, nullptr, nullptr, palette.data(), entries, 9, 2, 0, 0, 0, &image), K_OK);
    memset(image->Planes[0], 0, image->Stride * 2);
    for (uint32_t x = 0; x < 9; ++x) {
      // Neighbours get different indices: with 16 entries the row is 1, 6, 11, 0, 5, 10, 15, 4, 9.
      // Nine pixels also carry the 1-bit format into a second byte.
      const uint32_t index = (x * 5 + 1) % entries;
      ASSERT_EQ(KImageSetPixel(image, x, 1, &palette[index * 3]), K_OK);
    }
    // Reading starts after the whole row is written, so a write that damaged an earlier pixel is
    // noticed.
    for (uint32_t x = 0; x < 9; ++x) {
      const uint32_t index = (x * 5 + 1) % entries;
      // The largest index written is 8 * 5 + 1 = 41, so 99 cannot pass for a right answer if the
      // getter writes nothing.
      uint32_t stored = 99;
      uint8_t colour[3] = {};
      KImageGetPixelIndex(image, x, 1, &stored);
      KImageGetPixel(image, x, 1, colour);
      EXPECT_EQ(stored, index) << std::hex << format << " x " << x;
      EXPECT_EQ(memcmp(colour, &palette[index * 3], 3), 0);
      // Row 0 was cleared and not written since, so a nonzero index here means a write hit the
      // wrong row.
      KImageGetPixelIndex(image, x, 0, &stored);
      EXPECT_EQ(stored, 0u);
    }
  }
}

TEST(ImagePalette, StoredIndexBeyondThePaletteReadsEntryZero) {
  const uint8_t palette[3 * 3] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  Image image;
  ASSERT_EQ(KImageCreateEx(kpfIndexed4, nullptr, nullptr, palette, 3, 2, 1, 0, 0, 0, &image), K_OK);
  // The byte is stored directly because this state is the point of the test: a 4-bit field can
  // hold 7 although the palette has three entries. Reading must fall back to entry 0, not run past
  // the palette.
  Row(image, 0)[0] = 0x71;  // index 7 at x 0, index 1 at x 1
  uint8_t v[3] = {};
  KImageGetPixel(image, 0, 0, v);
  EXPECT_EQ(std::vector<uint8_t>(v, v + 3), (std::vector<uint8_t>{10, 20, 30}));
  KImageGetPixel(image, 1, 0, v);
  EXPECT_EQ(std::vector<uint8_t>(v, v + 3), (std::vector<uint8_t>{40, 50, 60}));
}

TEST(ImagePalette, ReplaceCopyAndEntries) {
  Image image;
  ASSERT_EQ(KImageCreate(kpfIndexed4, 2, 2, 0, 0, 0, &image), K_OK);
  // One entry more than 4 bits can address, so the oversized call below is backed by real data.
  std::vector<uint8_t> palette(17 * 3);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i);
  EXPECT_EQ(KImageSetPalette(image, palette.data(), 17), K_E_ARGUMENT_OUT_OF_RANGE);
  EXPECT_EQ(KImageSetPalette(image, palette.data(), 0), K_E_ARGUMENT_OUT_OF_RANGE);
  EXPECT_EQ(KImageSetPalette(image, nullptr, 4), K_E_ARGUMENT_NULL);
  // A shorter palette replaces the 16 default entries, and the length drops to 4. The entry checks
  // below follow this current length, so index 4 is refused although 4 bits could hold it.
  ASSERT_EQ(KImageSetPalette(image, palette.data(), 4), K_OK);
  EXPECT_EQ(image->PaletteLength, 4u);
  // KImageCopyPalette takes no buffer size, so the caller must provide room for the current
  // length, here 4 entries of 3 bytes.
  std::vector<uint8_t> copy(4 * 3);
  ASSERT_EQ(KImageCopyPalette(image, copy.data()), K_OK);
  EXPECT_EQ(copy, std::vector<uint8_t>(palette.begin(), palette.begin() + 12));
  EXPECT_EQ(KImageCopyPalette(image, nullptr), K_E_ARGUMENT_NULL);

  const uint8_t entry[3] = {7, 7, 7};
  uint8_t back[3] = {};
  EXPECT_EQ(KImageSetPaletteEntry(image, 4, entry), K_E_ARGUMENT_OUT_OF_RANGE);
  EXPECT_EQ(KImageSetPaletteEntry(image, 0, nullptr), K_E_ARGUMENT_NULL);
  ASSERT_EQ(KImageSetPaletteEntry(image, 3, entry), K_OK);
  ASSERT_EQ(KImageGetPaletteEntry(image, 3, back), K_OK);
  EXPECT_EQ(memcmp(back, entry, 3), 0);
  EXPECT_EQ(KImageGetPaletteEntry(image, 4, back), K_E_ARGUMENT_OUT_OF_RANGE);
}

TEST(ImageAccessors, FieldsAndValues) {
  const uint8_t minValue[3] = {1, 2, 3}, maxValue[3] = {200, 201, 202};
  Image image;
  // Seven RGB pixels need 21 bytes, so the explicit stride of 24 is valid and leaves 3 bytes of
  // padding. The two resolutions differ so that swapped getters would be noticed.
  ASSERT_EQ(KImageCreateEx(kpfRgb, minValue, maxValue, nullptr, 0, 7, 5, 24, 150.0f, 75.5f, &image), K_OK);
  KPixelFormat f = 0;
  uint32_t w = 0, h = 0, s = 0, len = 9;
  float hr = 0, vr = 0;
  // The palette pointer starts non-null and the length at 9, so an RGB image must actively report
  // no palette through nullptr and 0.
  void* palette = &f;
  void* pixels = nullptr;
  uint8_t v[3] = {};
  EXPECT_EQ(KImageGetPixelFormat(image, &f), K_OK);
  KImageGetWidth(image, &w);
  KImageGetHeight(image, &h);
  KImageGetStride(image, &s);
  KImageGetHorzResolution(image, &hr);
  KImageGetVertResolution(image, &vr);
  KImageGetPaletteLength(image, &len);
  KImageGetPalette(image, &palette);
  KImageGetPixels(image, &pixels);
  EXPECT_EQ(f, kpfRgb);
  EXPECT_EQ(w, 7u);
  EXPECT_EQ(h, 5u);
  EXPECT_EQ(s, 24u);
  EXPECT_EQ(hr, 150.0f);
  EXPECT_EQ(vr, 75.5f);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(palette, nullptr);
  EXPECT_EQ(pixels, image->Planes[0]);
  KImageGetMinValue(image, v);
  EXPECT_EQ(memcmp(v, minValue, 3), 0);
  KImageGetMaxValue(image, v);
  EXPECT_EQ(memcmp(v, maxValue, 3), 0);
  EXPECT_EQ(KImageGetWidth(image, nullptr), K_E_ARGUMENT_NULL);
  EXPECT_EQ(LastMessage(), L"pValue is NULL");
  EXPECT_EQ(KImageGetPlanes(image, nullptr), K_E_ARGUMENT_NULL);
  EXPECT_EQ(LastMessage(), L"arPlanes is NULL");
}

}  // namespace
