/*
 * Checks the functions that read, build and validate packed pixel format codes, and those that
 * create and compare minimum and maximum values for a format. The tests are largely tables: a loop
 * passes each row to the library and prints the row's name or hex code when it fails. Code()
 * builds codes that have no named constant, while Bytes() and Repeat() turn values into byte
 * vectors so that different sample types compare the same way. Values created by the library
 * belong to the test, which releases them with KFree. The failure tests also read the library's
 * last error, which a later success clears.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "KCore.h"
#include "KPixelFormat.h"

namespace {

// Field composer used only to spell test codes readably.
KPixelFormat Code(uint32_t space, uint32_t alpha, uint32_t channels, uint32_t type, uint32_t log2,
                  uint32_t palette = 0, uint32_t planar = 0) {
  // Fields start at bits 0, 8, 12, 16, 20, 24 and 28. Nothing is masked, so an argument too large
  // for its field spills into the next one. Code(3, 0, 3, 0, 3) gives 0x303003: colour space 3 and
  // three channels of 1 << 3 = 8 bits.
  return space | alpha << 8 | channels << 12 | type << 16 | log2 << 20 | palette << 24 | planar << 28;
}

TEST(PixelFormat, ValidityRule) {
  // Neighbouring rows pin both sides of a rule. Gray with alpha passes with two channels, but RGB
  // with alpha fails with three and passes with four, because alpha takes a channel of its own.
  // Sub-byte samples are refused as soon as there is a second channel.
  struct Case { KPixelFormat f; bool valid; const char* why; } cases[] = {
      {kpfMonochrome, true, "monochrome"},
      {kpfGrayscale, true, "grayscale"},
      {kpfRgb, true, "rgb"},
      {kpfRgba, true, "rgba"},
      {kpfRgb48, true, "rgb48"},
      {kpfRgba64, true, "rgba64"},
      {kpfIndexed1, true, "indexed1"},
      {kpfIndexed2, true, "indexed2"},
      {kpfIndexed4, true, "indexed4"},
      {kpfIndexed8, true, "indexed8"},
      {kpfPlanarRgb, true, "planar rgb"},
      {Code(3, 0, 2, 0, 3), false, "rgb with two channels"},
      {Code(1, 1, 2, 0, 3), true, "gray with straight alpha"},
      {Code(1, 2, 2, 0, 4), true, "gray with premultiplied alpha, 16 bits"},
      {Code(1, 0, 1, 0, 3, 0, 1), false, "planar one-channel"},
      {kpfIndexed8 | 0x10000000u, false, "planar indexed"},
      {Code(3, 0, 3, 0, 3, 5), false, "16-bit indices"},
      {Code(1, 0, 1, 1, 2), false, "signed 4-bit"},
      {Code(1, 0, 1, 2, 4), false, "16-bit float"},
      {Code(1, 0, 1, 2, 5), true, "32-bit float gray"},
      {Code(3, 0, 3, 2, 6), true, "64-bit float rgb"},
      {Code(1, 0, 1, 1, 3), true, "signed 8-bit gray"},
      {Code(1, 0, 1, 3, 3), false, "sample type 3"},
      {Code(2, 0, 1, 0, 3), false, "colour space 2"},
      {kpfRgb | 0xE0000000u, true, "reserved bits set"},
      {Code(1, 0, 0, 0, 3), false, "no channels"},
      {Code(1, 0, 1, 0, 7), false, "128 bits per channel"},
      {Code(1, 0, 2, 0, 2), false, "sub-byte with two channels"},
      {Code(1, 0, 3, 0, 3, 1), false, "palette with gray entries"},
      {Code(3, 0, 3, 0, 2, 1), false, "palette with 4-bit entries"},
      {Code(3, 1, 4, 0, 3, 4), true, "palette with straight-alpha RGB entries"},
      {Code(1, 3, 2, 0, 3), false, "alpha kind 3"},
      {Code(0, 1, 1, 0, 3), false, "alpha on a single channel"},
      {Code(0, 0, 7, 0, 4), true, "no colour space, any channel count"},
      {Code(0, 1, 2, 0, 3), false, "no colour space with alpha"},
      {Code(3, 1, 3, 0, 3), false, "rgb with alpha but three channels"},
      {Code(3, 1, 4, 0, 3, 0, 1), true, "planar straight RGBA"},
  };
  // The != 0 maps any nonzero answer to true, so the check does not depend on which nonzero value
  // comes back.
  for (const Case& c : cases) EXPECT_EQ(KPixelFormatIsValid(c.f) != 0, c.valid) << c.why;
}

TEST(PixelFormat, DerivedSizes) {
  // Bits per pixel and strides describe one plane, while valueSize covers all channels: planar RGB
  // has 8 bits per pixel but 3-byte values. Indexed formats take valueSize from the palette entry,
  // not the index. The minimum stride rounds bits up to whole bytes and the default stride rounds
  // that up to a multiple of four: 33 monochrome pixels need 33 bits, so 5 bytes, then 8.
  struct Case { KPixelFormat f; uint32_t width; int32_t bpp; uint32_t valueSize; uint64_t minStride, defStride; } cases[] = {
      {kpfIndexed4, 3, 4, 3, 2, 4},     {kpfPlanarRgb, 5, 8, 3, 5, 8},
      {kpfRgba64, 2, 64, 8, 16, 16},    {kpfMonochrome, 33, 1, 1, 5, 8},
      {kpfRgb, 5, 24, 3, 15, 16},       {kpfGrayscale, 4, 8, 1, 4, 4},
      {kpfIndexed1, 9, 1, 3, 2, 4},     {kpfIndexed2, 17, 2, 3, 5, 8},
      {kpfRgb48, 1, 48, 6, 6, 8},       {Code(1, 0, 1, 0, 2), 3, 4, 1, 2, 4},
      {Code(3, 0, 3, 2, 6, 0, 1), 2, 64, 24, 16, 16},
      {kpfRgb, 0, 24, 3, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KPixelFormatGetBitsPerPixel(c.f), c.bpp) << std::hex << c.f;
    EXPECT_EQ(KPixelFormatGetValueSize(c.f), c.valueSize) << std::hex << c.f;
    EXPECT_EQ(KPixelFormatGetMinStride(c.f, c.width), c.minStride) << std::hex << c.f;
    EXPECT_EQ(KPixelFormatGetDefaultStride(c.f, c.width), c.defStride) << std::hex << c.f;
  }
  // Outside widths must not wrap in 32 bits.
  EXPECT_EQ(KPixelFormatGetMinStride(kpfRgba64, 0x100000000ull), 0x800000000ull);
  // 256 entries of three bytes each.
  EXPECT_EQ(KPixelFormatGetPaletteSize(kpfIndexed8, 256), 768u);
  // Entries are packed without padding between them: 5 * 2 = 10 bits, rounded up to 2 bytes.
  EXPECT_EQ(KPixelFormatGetPaletteSize(Code(1, 0, 1, 0, 1), 5), 2u);  // 2-bit entries
  // The range is the number of entries an index can reach, 1 << 4 = 16 here, and zero for a format
  // without a palette.
  EXPECT_EQ(KPixelFormatGetPaletteRange(kpfIndexed4), 16u);
  EXPECT_EQ(KPixelFormatGetPaletteRange(kpfRgb), 0u);
  EXPECT_EQ(KPixelFormatGetEntryFormat(kpfIndexed2), kpfRgb);
  EXPECT_EQ(KPixelFormatGetPlaneCount(kpfPlanarRgb), 3u);
  EXPECT_EQ(KPixelFormatGetPlaneCount(kpfRgb), 1u);
}

// Make takes widths in bits, not as log2 values, and returns 0 when a width or count has no
// encoding.
TEST(PixelFormat, MakeComposesFieldsAndRefusesImpossibleWidths) {
  EXPECT_EQ(KPixelFormatMake(kpcsRgb, kpakNone, 3, kpstUnsigned, 8, 0, K_FALSE), kpfRgb);
  EXPECT_EQ(KPixelFormatMake(kpcsRgb, kpakStraight, 4, kpstUnsigned, 16, 0, K_FALSE), kpfRgba64);
  EXPECT_EQ(KPixelFormatMake(kpcsGrayscale, kpakNone, 1, kpstUnsigned, 1, 0, K_FALSE), kpfMonochrome);
  EXPECT_EQ(KPixelFormatMake(kpcsRgb, kpakNone, 3, kpstUnsigned, 8, 4, K_FALSE), kpfIndexed4);
  EXPECT_EQ(KPixelFormatMake(kpcsRgb, kpakNone, 3, kpstUnsigned, 8, 0, K_TRUE), kpfPlanarRgb);
  // 12 is not a power of two, so the log2 field cannot express it.
  EXPECT_EQ(KPixelFormatMake(kpcsRgb, kpakNone, 3, kpstUnsigned, 12, 0, K_FALSE), 0u);
  EXPECT_EQ(KPixelFormatMake(kpcsRgb, kpakNone, 3, kpstUnsigned, 8, 16, K_FALSE), 0u);
  // The channel field is four bits wide, so 15 is the largest count and 16 would run into the
  // sample type.
  EXPECT_EQ(KPixelFormatMake(kpcsRgb, kpakNone, 16, kpstUnsigned, 8, 0, K_FALSE), 0u);
}

// The caller must guarantee that n bytes are readable at p.
std::vector<uint8_t> Bytes(const void* p, size_t n) {
  return std::vector<uint8_t>((const uint8_t*)p, (const uint8_t*)p + n);
}
// Builds the bytes of a value with n equal channels, in the machine's own byte order, which is
// also how the library's values are read back.
template <class T>
std::vector<uint8_t> Repeat(T v, int n) {
  std::vector<uint8_t> out;
  for (int i = 0; i < n; ++i) {
    const uint8_t* p = (const uint8_t*)&v;
    out.insert(out.end(), p, p + sizeof(T));
  }
  return out;
}

TEST(PixelFormat, DefaultMinimumAndMaximumValues) {
  // Integer defaults span the whole sample type, but floats use 0 to 1. Sub-byte values sit in the
  // low bits of one byte, so the 4-bit maximum is 15. Indexed8 expects three bytes because its
  // values describe RGB palette entries.
  struct Case { KPixelFormat f; std::vector<uint8_t> min, max; } cases[] = {
      {kpfGrayscale, {0}, {255}},
      {kpfMonochrome, {0}, {1}},
      {Code(1, 0, 1, 0, 1), {0}, {3}},
      {Code(1, 0, 1, 0, 2), {0}, {15}},
      {kpfRgba, Repeat<uint8_t>(0, 4), Repeat<uint8_t>(255, 4)},
      {kpfRgb48, Repeat<uint16_t>(0, 3), Repeat<uint16_t>(65535, 3)},
      {Code(1, 0, 1, 1, 3), Repeat<int8_t>(-128, 1), Repeat<int8_t>(127, 1)},
      {Code(1, 0, 1, 1, 4), Repeat<int16_t>(-32768, 1), Repeat<int16_t>(32767, 1)},
      {Code(1, 1, 2, 1, 5), Repeat<int32_t>(INT32_MIN, 2), Repeat<int32_t>(INT32_MAX, 2)},
      {Code(1, 0, 1, 1, 6), Repeat<int64_t>(INT64_MIN, 1), Repeat<int64_t>(INT64_MAX, 1)},
      {Code(1, 0, 1, 0, 5), Repeat<uint32_t>(0, 1), Repeat<uint32_t>(UINT32_MAX, 1)},
      {Code(1, 0, 1, 0, 6), Repeat<uint64_t>(0, 1), Repeat<uint64_t>(UINT64_MAX, 1)},
      {Code(3, 0, 3, 2, 5), Repeat<float>(0.0f, 3), Repeat<float>(1.0f, 3)},
      {Code(3, 1, 4, 2, 6), Repeat<double>(0.0, 4), Repeat<double>(1.0, 4)},
      {Code(0, 0, 15, 2, 6), Repeat<double>(0.0, 15), Repeat<double>(1.0, 15)},
      {kpfIndexed8, Repeat<uint8_t>(0, 3), Repeat<uint8_t>(255, 3)},
      {kpfPlanarRgb, Repeat<uint8_t>(0, 3), Repeat<uint8_t>(255, 3)},
  };
  for (const Case& c : cases) {
    void* v = nullptr;
    // A null given value asks for the default. ASSERT is needed because the next line reads
    // through v.
    ASSERT_EQ(KPixelFormatCreateMinValue(&v, nullptr, c.f), 0) << std::hex << c.f;
    EXPECT_EQ(Bytes(v, c.min.size()), c.min) << std::hex << c.f;
    KBool is = 0;
    EXPECT_EQ(KPixelFormatIsDefaultMinValue(v, c.f, &is), 0);
    EXPECT_TRUE(is);
    // Asking whether the minimum is the maximum proves that the check can also answer no. It
    // leaves the flag false, so the later EXPECT_TRUE shows that the call really wrote it.
    EXPECT_EQ(KPixelFormatIsDefaultMaxValue(v, c.f, &is), 0);
    EXPECT_FALSE(is) << std::hex << c.f;
    // v is reused for the maximum, so the minimum must be released first.
    KFree(v);
    ASSERT_EQ(KPixelFormatCreateMaxValue(&v, nullptr, c.f), 0) << std::hex << c.f;
    EXPECT_EQ(Bytes(v, c.max.size()), c.max) << std::hex << c.f;
    EXPECT_EQ(KPixelFormatIsDefaultMaxValue(v, c.f, &is), 0);
    EXPECT_TRUE(is);
    KFree(v);
  }
}

TEST(PixelFormat, GivenValuesAreCopiedAndSubByteValuesChecked) {
  uint16_t given[3] = {1, 2, 3};
  void* v = nullptr;
  ASSERT_EQ(KPixelFormatCreateMaxValue(&v, given, kpfRgb48), 0);
  EXPECT_EQ(std::memcmp(v, given, 6), 0);
  // Starting from the opposite of the expected answer exposes a call that never writes its result.
  KBool is = 1;
  EXPECT_EQ(KPixelFormatIsDefaultMaxValue(v, kpfRgb48, &is), 0);
  EXPECT_FALSE(is);
  KBool eq = 0;
  EXPECT_EQ(KPixelFormatAreValuesEqual(v, given, kpfRgb48, &eq), 0);
  EXPECT_TRUE(eq);
  // Only the last channel differs, so a comparison that stops early would wrongly report equality.
  uint16_t other[3] = {1, 2, 4};
  EXPECT_EQ(KPixelFormatAreValuesEqual(v, other, kpfRgb48, &eq), 0);
  EXPECT_FALSE(eq);
  KFree(v);

  // Each sub-byte depth is tried at its largest value and one above it: 1 and 2, 3 and 4, 15 and
  // 16.
  struct Case { KPixelFormat f; uint8_t value; KResult expected; } cases[] = {
      {kpfMonochrome, 2, K_E_ARGUMENT}, {kpfMonochrome, 1, 0}, {kpfMonochrome, 0, 0},
      {Code(1, 0, 1, 0, 1), 4, K_E_ARGUMENT}, {Code(1, 0, 1, 0, 1), 3, 0},
      {Code(1, 0, 1, 0, 2), 16, K_E_ARGUMENT}, {Code(1, 0, 1, 0, 2), 15, 0},
  };
  for (const Case& c : cases) {
    for (bool maximum : {false, true}) {
      // The address of a local array can't come from an allocation, so any write to p shows up.
      // Starting from null would hide a stray write of null.
      void* sentinel = (void*)&cases;
      void* p = sentinel;
      KResult r = maximum ? KPixelFormatCreateMaxValue(&p, &c.value, c.f) : KPixelFormatCreateMinValue(&p, &c.value, c.f);
      EXPECT_EQ(r, c.expected) << std::hex << c.f << " " << int(c.value);
      if (r == 0) {
        EXPECT_EQ(*(uint8_t*)p, c.value);
        KFree(p);
      } else {
        EXPECT_EQ(p, sentinel) << "out-pointer must stay unchanged on failure";
        EXPECT_EQ(KErrorGetCode(KErrorGetLast()), K_E_ARGUMENT);
      }
    }
  }
}

// Unsupported sample kinds and null arguments must give different result codes.
TEST(PixelFormat, CreateAndCompareFailures) {
  void* p = nullptr;
  EXPECT_EQ(KPixelFormatCreateMaxValue(&p, nullptr, Code(1, 0, 1, 1, 2)), K_E_NOT_IMPLEMENTED);  // signed 4-bit
  EXPECT_EQ(KPixelFormatCreateMinValue(&p, nullptr, Code(1, 0, 1, 2, 4)), K_E_NOT_IMPLEMENTED);  // float 16
  EXPECT_EQ(KPixelFormatCreateMinValue(&p, nullptr, Code(1, 0, 1, 3, 3)), K_E_NOT_IMPLEMENTED);
  EXPECT_EQ(KPixelFormatCreateMinValue(nullptr, nullptr, kpfRgb), K_E_ARGUMENT_NULL);
  // None of the failed calls above may have stored a pointer.
  EXPECT_EQ(p, nullptr);
  KBool is = 0;
  EXPECT_EQ(KPixelFormatIsDefaultMaxValue(nullptr, kpfRgb, &is), 0);
  EXPECT_TRUE(is);
  is = 0;
  // A null value counts as the default even for 16-bit float, so null is handled before the format
  // is examined. The same format with a real value is refused below.
  EXPECT_EQ(KPixelFormatIsDefaultMinValue(nullptr, Code(1, 0, 1, 2, 4), &is), 0);
  EXPECT_TRUE(is);
  uint8_t v = 0;
  EXPECT_EQ(KPixelFormatIsDefaultMinValue(&v, Code(1, 0, 1, 2, 4), &is), K_E_NOT_IMPLEMENTED);
  EXPECT_EQ(KPixelFormatIsDefaultMinValue(&v, kpfGrayscale, nullptr), K_E_ARGUMENT_NULL);
  // Unlike the default checks, the comparison treats a null value as an error.
  EXPECT_EQ(KPixelFormatAreValuesEqual(&v, nullptr, kpfGrayscale, &is), K_E_ARGUMENT_NULL);
  // A success clears an earlier failure.
  EXPECT_EQ(KPixelFormatIsDefaultMinValue(&v, kpfGrayscale, &is), 0);
  EXPECT_EQ(KErrorGetLast(), nullptr);
}

}  // namespace
