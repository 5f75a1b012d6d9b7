/*
 * Checks the converter that turns one row of pixels of one format into another. A converter is
 * created from the formats, ranges, palettes, planes and strides of both sides, converts one row
 * per call while moving its plane pointers on by the stride, and is then freed. Creation also
 * fixes which path later calls take: a direct copy, a specialised row function, or a general path.
 * The first tests go through the ConvertRow helper and compare output bytes; the later ones hold
 * the converter themselves to look at its pointers, its path and its failures.
 */
#include <gtest/gtest.h>

#include <string>

#include "KPalette.h"
#include "PixelTestSupport.h"

using namespace PixelTest;

namespace {

const KPixelFormat kGray16 = 0x00401001u;
const KPixelFormat kGrayAlpha = 0x00302101u;
const KPixelFormat kPremultipliedRgba = 0x00304203u;
const KPixelFormat kGray2 = 0x00101001u;
const KPixelFormat kGray4 = 0x00201001u;
const KPixelFormat kGrayFloat = 0x00521001u;
const KPixelFormat kRgbFloat = 0x00523003u;
const KPixelFormat kRgbS16 = 0x00413003u;
const KPixelFormat kRgbaFloat = 0x00524103u;
const KPixelFormat kPremultipliedRgbaFloat = 0x00524203u;

// The 16-entry colour table, as the default palette of kpfIndexed4.
Bytes Color16() {
  void* p = nullptr;
  uint32_t n = 0;
  KBool given = 1;
  // No palette, length 0 and no source format ask for the default table. EXPECT_EQ is used because
  // a function that returns a value cannot contain ASSERT_EQ.
  EXPECT_EQ(KPixelFormatCreatePalette(kpfIndexed4, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, 0, &p,
                                      &n, &given),
            0);
  // Three bytes an entry, so 48 bytes for 16 entries, copied before the buffer is freed.
  Bytes b((uint8_t*)p, (uint8_t*)p + 3 * n);
  KFree(p);
  return b;
}

// One row of input and the row it must become. A Side lists format, minimum, maximum, palette and
// palette length, with empty or omitted members where a case has nothing to set. in and expected
// are raw bytes, planes one after the other, and count is in pixels, not bytes. match asks for the
// nearest palette colour where the index could otherwise be carried over or scaled.
struct Case {
  const char* name;
  Side dst, src;
  Bytes in;
  uint32_t count;
  bool match;
  Bytes expected;
};

// Worked values for the common steps: gray is 0.299 red + 0.587 green + 0.114 blue, so pure red
// gives 76.2, stored as 76, and pure green 149.7, stored as 150. Scaling goes through the range of
// each side: with a red maximum of 128, red 64 is half intensity and gives 38. Values outside a
// range are clamped, as in the window from 1000 to 2000, where 500 gives 0 and 3000 gives 255.
TEST(PixelConverter, ConversionCases) {
  // The 16-colour table lets the palette cases be followed by hand: index 4 is (0, 0, 128), 7 is
  // mid gray, 9 is red, 12 is (0, 0, 255) and 15 is white.
  const Bytes c16 = Color16();
  const Bytes red = {255, 0, 0};
  // Four entries, with red at both 0 and 2. Index 7 in the case that uses this table lies beyond
  // the end and comes out black, while entry 1 gives a gray of 18.
  const Bytes twoReds = {255, 0, 0, 10, 20, 30, 255, 0, 0, 200, 200, 200};
  // Packed pixels fill a byte from the high bits down, and unused low bits are 0: gray 255, 8, 9,
  // 136 scale to the indices 15, 0, 1, 8, stored as F0 18. When indices are carried over, one
  // beyond the destination palette becomes 0, so 15 turns into 0 for a ten-entry palette. With
  // matching, (0, 0, 255) instead finds entry 3, (0, 0, 128), the closest there is. Removing
  // premultiplication divides by alpha, except at alpha 0, where the colour passes through
  // unchanged.
  const Case cases[] = {
      {"rgb copy", {kpfRgb}, {kpfRgb}, {1, 2, 3, 4, 5, 6}, 2, false, {1, 2, 3, 4, 5, 6}},
      {"rgb split into planes", {kpfPlanarRgb}, {kpfRgb}, {1, 2, 3, 4, 5, 6}, 2, false, {1, 4, 2, 5, 3, 6}},
      {"planes interleaved", {kpfRgb}, {kpfPlanarRgb}, {1, 4, 2, 5, 3, 6}, 2, false, {1, 2, 3, 4, 5, 6}},
      {"rgb48 split", {0x10403003u}, {kpfRgb48}, Of<uint16_t>({1, 2, 3, 400, 500, 600}), 2, false,
       Of<uint16_t>({1, 400, 2, 500, 3, 600})},
      {"rgb to gray", {kpfGrayscale}, {kpfRgb}, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}, 4, false,
       {76, 150, 29, 255}},
      {"planar rgb to gray", {kpfGrayscale}, {kpfPlanarRgb}, {255, 0, 0, 0, 255, 0, 0, 0, 255}, 3, false,
       {76, 150, 29}},
      {"rgb to gray, non-default source maximum", {kpfGrayscale}, {kpfRgb, {}, {128, 255, 255}},
       {128, 0, 0, 64, 0, 0}, 2, false, {76, 38}},
      {"gray to rgb", {kpfRgb}, {kpfGrayscale}, {0, 77, 255}, 3, false, {0, 0, 0, 77, 77, 77, 255, 255, 255}},
      {"gray to planar rgb", {kpfPlanarRgb}, {kpfGrayscale}, {9, 77}, 2, false, {9, 77, 9, 77, 9, 77}},
      {"indexed8 beyond a 16-entry palette is black", {kpfRgb}, {kpfIndexed8, {}, {}, c16, 16}, {9, 20}, 2, false,
       {255, 0, 0, 0, 0, 0}},
      {"indexed8 to gray", {kpfGrayscale}, {kpfIndexed8, {}, {}, twoReds, 4}, {0, 1, 3, 7}, 4, false,
       {76, 18, 200, 0}},
      {"palette red to gray through the general path is its luma", {kpfGrayscale}, {kpfIndexed4, {}, {}, red, 1},
       {0x00}, 2, false, {76, 76}},
      {"palette red to gray, non-default destination range", {kpfGrayscale, {0}, {254}},
       {kpfIndexed8, {}, {}, red, 1}, {0}, 1, false, {76}},
      {"indexed4 to indexed8 carries indices", {kpfIndexed8, {}, {}, Bytes(3 * 10, 0), 10},
       {kpfIndexed4, {}, {}, c16, 16}, {0x19, 0xF2}, 4, false, {1, 9, 0, 2}},
      {"indexed4 to indexed8 matching colours", {kpfIndexed8, {}, {}, {0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 128}, 4},
       {kpfIndexed4, {}, {}, c16, 16}, {0x09, 0x4C}, 4, true, {0, 1, 3, 3}},
      {"indexed to indexed of the same size copies bytes", {kpfIndexed8}, {kpfIndexed8}, {5, 250, 7}, 3, false,
       {5, 250, 7}},
      {"gray to indexed8 copies bytes whatever the palette", {kpfIndexed8, {}, {}, red, 1}, {kpfGrayscale},
       {0, 128, 255}, 3, false, {0, 128, 255}},
      {"gray to indexed4 scales", {kpfIndexed4, {}, {}, c16, 16}, {kpfGrayscale}, {255, 8, 9, 136}, 4, false,
       {0xF0, 0x18}},
      {"gray to indexed4 matching colours", {kpfIndexed4, {}, {}, c16, 16}, {kpfGrayscale}, {255, 128}, 2, true,
       {0xF7}},
      {"rgb to indexed picks the nearest entry", {kpfIndexed4, {}, {}, c16, 16}, {kpfRgb},
       {250, 10, 10, 128, 128, 128, 0, 0, 0}, 3, false, {0x97, 0x00}},
      {"three 1-bit indices fill one byte", {kpfIndexed1, {}, {}, {0, 0, 0, 255, 255, 255}, 2}, {kpfRgb},
       {255, 255, 255, 0, 0, 0, 250, 250, 250}, 3, false, {0xA0}},
      {"index beyond the palette is black with full alpha", {kpfRgba}, {kpfIndexed2, {}, {}, red, 1}, {0x1C}, 4,
       false, {255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 0, 0, 255}},
      {"monochrome to gray", {kpfGrayscale}, {kpfMonochrome}, {0xA1, 0x80}, 9, false,
       {255, 0, 255, 0, 0, 0, 0, 255, 255}},
      {"gray to monochrome", {kpfMonochrome}, {kpfGrayscale}, {255, 0, 200, 127, 128, 0, 0, 0, 255}, 9, false,
       {0xA8, 0x80}},
      {"gray to 2-bit", {kGray2}, {kpfGrayscale}, {0, 85, 170, 255, 42}, 5, false, {0x1B, 0x00}},
      {"gray to 4-bit", {kGray4}, {kpfGrayscale}, {255, 128}, 2, false, {0xF8}},
      {"rgb to rgb48", {kpfRgb48}, {kpfRgb}, {255, 128, 0}, 1, false, Of<uint16_t>({65535, 32896, 0})},
      {"rgb48 to rgb", {kpfRgb}, {kpfRgb48}, Of<uint16_t>({65535, 32896, 128}), 1, false, {255, 128, 0}},
      {"straight rgba over black", {kpfRgb}, {kRgbaFloat}, Of<float>({1.0f, 0.5f, 0.0f, 0.5f}),
       1, false, {128, 64, 0}},
      {"premultiplied to straight", {kRgbaFloat}, {kPremultipliedRgbaFloat},
       Of<float>({0.5f, 0.25f, 0.0f, 0.5f, 0.3f, 0.2f, 0.1f, 0.0f}), 2, false,
       Of<float>({1.0f, 0.5f, 0.0f, 0.5f, 0.3f, 0.2f, 0.1f, 0.0f})},
      {"rgb to rgba gets full alpha", {kpfRgba}, {kpfRgb}, {1, 2, 3}, 1, false, {1, 2, 3, 255}},
      {"straight rgba to gray is luma times alpha", {kpfGrayscale}, {kpfRgba}, {255, 0, 0, 255, 255, 255, 255, 0},
       2, false, {76, 0}},
      {"gray alpha to rgba", {kpfRgba}, {kGrayAlpha}, {100, 7}, 1, false, {100, 100, 100, 7}},
      {"rgba to premultiplied", {kPremultipliedRgba}, {kpfRgba}, {200, 100, 50, 51}, 1, false, {40, 20, 10, 51}},
      {"reversed gray range", {kpfGrayscale}, {kpfGrayscale, {255}, {0}}, {0, 128, 255}, 3, false, {255, 127, 0}},
      {"gray16 window", {kpfGrayscale}, {kGray16, Of<uint16_t>({1000}), Of<uint16_t>({2000})},
       Of<uint16_t>({500, 1500, 3000}), 3, false, {0, 128, 255}},
      {"empty destination range", {kpfRgb, {7, 8, 9}, {7, 8, 9}}, {kpfRgb}, {1, 2, 3, 200, 100, 0}, 2, false,
       {7, 8, 9, 7, 8, 9}},
      {"empty 2-bit destination range", {kGray2, {2}, {2}}, {kpfGrayscale}, {0, 255, 9}, 3, false, {0xA8}},
      {"float to signed", {kRgbS16}, {kRgbFloat}, Of<float>({0.0f, 0.5f, 1.0f}), 1, false,
       Of<int16_t>({-32768, 0, 32767})},
      {"float gray clamps", {kpfGrayscale}, {kGrayFloat}, Of<float>({1.5f, -0.25f, 0.5f}), 3, false, {255, 0, 128}},
      {"no pixels", {kpfGrayscale}, {kpfRgb48}, {}, 0, false, {}},
  };
  for (const Case& c : cases) {
    Bytes out;
    // The assertion stops at the first case that fails to convert, and the label tells which one
    // it was.
    ASSERT_EQ(ConvertRow(c.dst, c.src, c.in, c.count, c.match, &out), 0) << c.name;
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

// Missing data is reported as a null argument even when the length is 0 too; a length is judged
// only once there is data. With data, 0 entries and 257 entries are both out of range, as an 8-bit
// index reaches 256 at most.
TEST(PixelConverter, IndexedSourcesNeedAValidPaletteBeforeAnyRowFunction) {
  // The 8-bit pairs have row functions; the palette must be checked before they are chosen.
  struct Fault { KPixelFormat dst; Bytes palette; uint32_t length; KResult code; } faults[] = {
      {kpfGrayscale, {}, 0, K_E_ARGUMENT_NULL},
      {kpfRgb, {}, 4, K_E_ARGUMENT_NULL},
      {kpfRgb, {1, 2, 3}, 0, K_E_ARGUMENT_OUT_OF_RANGE},
      {kpfGrayscale, Bytes(3 * 257, 1), 257, K_E_ARGUMENT_OUT_OF_RANGE},
      {kpfRgba, {}, 0, K_E_ARGUMENT_NULL},
  };
  for (const Fault& f : faults) {
    Bytes out;
    EXPECT_EQ(ConvertRow({f.dst}, {kpfIndexed8, {}, {}, f.palette, f.length}, {0, 1, 2}, 3, false, &out), f.code);
    // The returned code and the error record have to agree.
    EXPECT_EQ(KErrorGetCode(KErrorGetLast()), f.code);
  }
  // A palette shorter than the indices used is legal: those pixels are black.
  Bytes out;
  // Index 0 finds the single entry and index 200 finds none. The length check concerns the palette
  // alone, not the indices that the pixels use.
  ASSERT_EQ(ConvertRow({kpfRgb}, {kpfIndexed8, {}, {}, {9, 8, 7}, 1}, {0, 200}, 2, false, &out), 0);
  EXPECT_EQ(out, (Bytes{9, 8, 7, 0, 0, 0}));
}

// Whether a destination palette is needed depends on the conversion. Going from RGB the colours
// must be searched, so missing data, length 0 and three entries for 1-bit indices are all refused.
TEST(PixelConverter, DestinationPalettesThatMustBeExpandedAreChecked) {
  Bytes out;
  EXPECT_EQ(ConvertRow({kpfIndexed4, {}, {}, {}, 0}, {kpfRgb}, {1, 2, 3}, 1, false, &out), K_E_ARGUMENT_NULL);
  EXPECT_EQ(ConvertRow({kpfIndexed4, {}, {}, {1, 2, 3}, 0}, {kpfRgb}, {1, 2, 3}, 1, false, &out),
            K_E_ARGUMENT_OUT_OF_RANGE);
  EXPECT_EQ(ConvertRow({kpfIndexed1, {}, {}, Bytes(9, 0), 3}, {kpfRgb}, {1, 2, 3}, 1, false, &out),
            K_E_ARGUMENT_OUT_OF_RANGE);
  // Asking for matching colours makes the gray source need the palette as well.
  EXPECT_EQ(ConvertRow({kpfIndexed4, {}, {}, {}, 0}, {kpfGrayscale}, {1}, 1, true, &out), K_E_ARGUMENT_NULL);
  // Not expanded (indices carried over): no palette needed at all.
  EXPECT_EQ(ConvertRow({kpfIndexed4}, {kpfGrayscale}, {255}, 1, false, &out), 0);
  // Without matching, gray 255 scales to index 15, which sits in the high half of the byte.
  EXPECT_EQ(out, (Bytes{0xF0}));
}

// Each row spoils one destination argument; the source side stays a valid RGB row of four pixels,
// 12 bytes long. That makes a stride of 6 too short in either direction.
TEST(PixelConverter, CreationFailures) {
  uint8_t buffer[64] = {0};
  void* dst[3] = {buffer, buffer + 16, buffer + 32};
  const void* src[3] = {buffer, buffer + 16, buffer + 32};
  // Only the second plane is missing, so the fault shows for a planar format, which uses more than
  // the first one.
  void* nullPlane[3] = {buffer, nullptr, buffer};
  // A 1-bit sample holds 0 or 1, so a maximum of 2 cannot be represented.
  uint8_t two = 2;
  // A non-null start value is needed here: with nullptr, a creation that cleared the pointer on
  // failure would look the same as one that left it alone. It is never dereferenced.
  KPixelConverter* c = (KPixelConverter*)&buffer;  // must stay untouched on failure
  struct Fault {
    const char* name;
    KPixelFormat dstFormat;
    void* const* dstPlanes;
    int64_t dstStride;
    const void* dstMax;
    KResult code;
  } faults[] = {
      {"invalid format", 0x00303002u, dst, 0, nullptr, K_E_ARGUMENT},
      {"no plane array", kpfRgb, nullptr, 0, nullptr, K_E_ARGUMENT_NULL},
      {"a NULL plane", kpfPlanarRgb, nullPlane, 0, nullptr, K_E_ARGUMENT},
      {"stride of half a row", kpfRgb, dst, 6, nullptr, K_E_ARGUMENT},
      {"negative stride of half a row", kpfRgb, dst, -6, nullptr, K_E_ARGUMENT},
      {"1-bit maximum of 2", kpfMonochrome, dst, 0, &two, K_E_ARGUMENT},
  };
  for (const Fault& f : faults) {
    KPixelConverter* before = c;
    EXPECT_EQ(KPixelConverterCreate(f.dstFormat, nullptr, f.dstMax, nullptr, 0, f.dstPlanes, f.dstStride, kpfRgb,
                                    nullptr, nullptr, nullptr, 0, src, 0, 4, K_FALSE, &c),
              f.code)
        << f.name;
    EXPECT_EQ(c, before) << f.name;
  }
  // The source plane array is required just as the destination's is.
  EXPECT_EQ(KPixelConverterCreate(kpfRgb, nullptr, nullptr, nullptr, 0, dst, 0, kpfRgb, nullptr, nullptr, nullptr, 0,
                                  nullptr, 0, 4, K_FALSE, &c),
            K_E_ARGUMENT_NULL);
  EXPECT_EQ(KPixelConverterConvert(nullptr), K_E_ARGUMENT_NULL);
  // Freeing a null converter is accepted and does nothing visible.
  KPixelConverterFree(nullptr);
  // Full-row strides in both directions are accepted.
  for (int64_t stride : {12, -12, 100}) {
    // The size of the stride is what must cover the 12-byte row; its sign only gives the
    // direction. A stride of 100 would leave the 64-byte buffer after one row, which does not
    // matter here because nothing is converted.
    KPixelConverter* ok = nullptr;
    ASSERT_EQ(KPixelConverterCreate(kpfRgb, nullptr, nullptr, nullptr, 0, dst, stride, kpfRgb, nullptr, nullptr,
                                    nullptr, 0, src, 0, 4, K_FALSE, &ok),
              0);
    KPixelConverterFree(ok);
  }
}

// A converter can be created for a pair it cannot convert, so callers have to check the result of
// each conversion too. The second half reuses c, which is valid only because the first converter
// was freed and creation stores a new one.
TEST(PixelConverter, GeneralPathFailuresWriteNothingAndKeepPointers) {
  // Colour space none cannot be normalised: -6 at conversion, destination untouched.
  const KPixelFormat none2 = 0x00302000u;
  uint8_t in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The fill value does not occur in the input, so a written byte would be noticed.
  uint8_t out[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  void* dst[1] = {out};
  const void* src[1] = {in};
  KPixelConverter* c = nullptr;
  ASSERT_EQ(KPixelConverterCreate(kpfGrayscale, nullptr, nullptr, nullptr, 0, dst, 2, none2, nullptr, nullptr, nullptr,
                                  0, src, 4, 2, K_FALSE, &c),
            0);
  EXPECT_EQ(KPixelConverterConvert(c), K_E_NOT_SUPPORTED);
  // The strides are 2 and 4, so pointers that moved on despite the failure would differ from the
  // starting addresses. Keeping them leaves the converter at the row that failed.
  EXPECT_EQ(c->DstPlanes[0], (void*)out);
  EXPECT_EQ(c->SrcPlanes[0], (const void*)in);
  EXPECT_EQ(out[0], 0xEE);
  KPixelConverterFree(c);
  // The same layout on both sides is a direct copy, which needs no colour space.
  ASSERT_EQ(KPixelConverterCreate(none2, nullptr, nullptr, nullptr, 0, dst, 0, none2, nullptr, nullptr, nullptr, 0, src,
                                  0, 2, K_FALSE, &c),
            0);
  EXPECT_TRUE(c->IsDirectCopy);
  EXPECT_EQ(KPixelConverterConvert(c), 0);
  // Two pixels of two bytes each: the fourth byte shows that the copy reached the end of the row.
  EXPECT_EQ(out[3], 4);
  KPixelConverterFree(c);
}

// In gray, the three source rows are 76 150, then 29 255, then 10 20. The order in which they
// appear in the output shows how the pointers moved.
TEST(PixelConverter, StridesWalkRowsUpDownOrStayInPlace) {
  // Three source rows of two RGB pixels, stride 8 (padded).
  uint8_t image[24] = {255, 0, 0, 0, 255, 0, 9, 9, 0, 0, 255, 255, 255, 255, 9, 9, 10, 10, 10, 20, 20, 20, 9, 9};
  // A negative stride has to start at the last row, hence startRow 2 with -8. A source stride of 0
  // reads row 1 three times, and a destination stride of 0 overwrites the same two bytes, so the
  // other four keep their fill value.
  struct Case { int64_t srcStride, dstStride; int startRow; Bytes expected; } cases[] = {
      {8, 2, 0, {76, 150, 29, 255, 10, 20}},
      {-8, 2, 2, {10, 20, 29, 255, 76, 150}},
      {8, 0, 0, {10, 20, 0xEE, 0xEE, 0xEE, 0xEE}},  // every row into the same buffer: the last one stays
      {0, 2, 1, {29, 255, 29, 255, 29, 255}},
  };
  for (const Case& c : cases) {
    // Room for three output rows of two gray pixels.
    Bytes out(6, 0xEE);
    void* dst[1] = {out.data()};
    const void* src[1] = {image + 8 * c.startRow};
    KPixelConverter* conv = nullptr;
    ASSERT_EQ(KPixelConverterCreate(kpfGrayscale, nullptr, nullptr, nullptr, 0, dst, c.dstStride, kpfRgb, nullptr,
                                    nullptr, nullptr, 0, src, c.srcStride, 2, K_FALSE, &conv),
              0);
    for (int row = 0; row < 3; ++row) ASSERT_EQ(KPixelConverterConvert(conv), 0);
    // The pointer moves after each row, the last one included, so it ends one stride past the last
    // row read. Going up from row 2 that is 8 bytes before the image; the address is only
    // compared, not read.
    EXPECT_EQ(conv->SrcPlanes[0], (const void*)(image + 8 * c.startRow + 3 * c.srcStride));
    KPixelConverterFree(conv);
    EXPECT_EQ(out, c.expected) << c.srcStride << " " << c.dstStride;
  }
  // Zero pixels per row converts nothing and only advances the pointers.
  uint8_t planes[3][4] = {{1}, {2}, {3}};
  void* dst[3] = {planes[0], planes[1], planes[2]};
  const void* src[1] = {image};
  KPixelConverter* conv = nullptr;
  // With no pixels the row length is 0, so even a destination stride of 1 is long enough.
  ASSERT_EQ(KPixelConverterCreate(kpfPlanarRgb, nullptr, nullptr, nullptr, 0, dst, 1, kpfRgb, nullptr, nullptr, nullptr,
                                  0, src, -3, 0, K_FALSE, &conv),
            0);
  ASSERT_EQ(KPixelConverterConvert(conv), 0);
  // Planes advance together; the third one stands for them here.
  EXPECT_EQ(conv->DstPlanes[2], (void*)(planes[2] + 1));
  // Compared as integers, because the expected address lies before the start of the array.
  EXPECT_EQ((uintptr_t)conv->SrcPlanes[0], (uintptr_t)image - 3);
  // The first source byte is 255, so a written pixel would have replaced the 1.
  EXPECT_EQ(planes[0][0], 1);
  KPixelConverterFree(conv);
}

// Looks at the converter's fields after creation without converting anything. Equal sample layouts
// are copied directly, even when one side is planar, and common 8-bit pairs get a row function.
TEST(PixelConverter, ChoosesItsPathOnceAtCreation) {
  uint8_t buffer[64] = {0};
  void* dst[3] = {buffer, buffer + 16, buffer + 32};
  const void* src[3] = {buffer, buffer + 16, buffer + 32};
  // A red maximum other than 255 means the samples must be rescaled. This rules out the direct
  // copy and the row function, even from RGB to RGB.
  const uint8_t maxRed[3] = {200, 255, 255};
  // The last three columns are the expected path, at most one of them true. The indexed pair has
  // none: its indices are carried over without going through colours, which is also why it can be
  // created with no palette on either side.
  struct Case { KPixelFormat dstF, srcF; const void* srcMax; bool direct, rowProc, doubles; } cases[] = {
      {kpfRgb, kpfRgb, nullptr, true, false, false},
      {kpfPlanarRgb, kpfRgb, nullptr, true, false, false},
      {kpfGrayscale, kpfRgb, nullptr, false, true, false},
      {kpfGrayscale, kpfPlanarRgb, nullptr, false, true, false},
      {kpfPlanarRgb, kpfGrayscale, nullptr, false, true, false},
      {kpfGrayscale, kpfRgb, maxRed, false, false, true},
      {kpfRgb, kpfRgb, maxRed, false, false, true},
      {kpfRgba, kpfRgb, nullptr, false, false, true},
      {kpfIndexed8, kpfIndexed4, nullptr, false, false, false},
  };
  for (const Case& c : cases) {
    KPixelConverter* conv = nullptr;
    ASSERT_EQ(KPixelConverterCreate(c.dstF, nullptr, nullptr, nullptr, 0, dst, 0, c.srcF, nullptr, c.srcMax, nullptr,
                                    0, src, 0, 4, K_FALSE, &conv),
              0);
    EXPECT_EQ(conv->IsDirectCopy != 0, c.direct) << std::hex << c.dstF << " " << c.srcF;
    EXPECT_EQ(conv->RowProc != nullptr, c.rowProc) << std::hex << c.dstF << " " << c.srcF;
    // A set GrayRow is what marks the path through doubles, also for conversions where no side is
    // gray.
    EXPECT_EQ(conv->GrayRow != nullptr, c.doubles) << std::hex << c.dstF << " " << c.srcF;
    KPixelConverterFree(conv);
  }
}

}  // namespace
