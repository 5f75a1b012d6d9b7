// Random pairs of valid formats with random ranges, palettes and row lengths: every
// conversion either succeeds or fails with one of its documented codes, and never writes
// outside the destination rows (the sanitizer build also watches the reads).
#include <gtest/gtest.h>

#include <random>

#include "PixelTestSupport.h"

using namespace PixelTest;

namespace {

std::vector<KPixelFormat> AllValidFormats() {
  std::vector<KPixelFormat> out;
  for (uint32_t space : {0u, 1u, 3u})
    for (uint32_t alpha = 0; alpha <= 2; ++alpha)
      for (uint32_t channels = 1; channels <= 5; ++channels)
        for (uint32_t type = 0; type <= 2; ++type)
          for (uint32_t log2 = 0; log2 <= 6; ++log2)
            for (uint32_t palette = 0; palette <= 4; ++palette)
              for (uint32_t planar = 0; planar <= 1; ++planar) {
                KPixelFormat f = space | alpha << 8 | channels << 12 | type << 16 | log2 << 20 | palette << 24 |
                                 planar << 28;
                if (KPixelFormatIsValid(f)) out.push_back(f);
              }
  return out;
}

TEST(ConverterFuzz, RandomPairsStayInsideTheirRows) {
  const std::vector<KPixelFormat> formats = AllValidFormats();
  ASSERT_GT(formats.size(), 50u);
  std::mt19937 random(4242);
  auto pick = [&](uint32_t n) { return n ? (uint32_t)(random() % n) : 0u; };
  auto bytes = [&](size_t n) {
    Bytes b(n);
    for (uint8_t& x : b) x = (uint8_t)random();
    return b;
  };
  const uint8_t guard = 0xC3;
  for (int round = 0; round < 3000; ++round) {
    const KPixelFormat df = formats[pick((uint32_t)formats.size())];
    const KPixelFormat sf = round % 4 == 0 ? KPixelFormatGetEntryFormat(df) : formats[pick((uint32_t)formats.size())];
    const uint32_t count = pick(40);
    const bool match = pick(2) == 1;
    // Ranges: default (NULL) most of the time, else random values (sub-byte ones kept in range).
    auto range = [&](KPixelFormat f) {
      if (pick(3) != 0) return Bytes();
      Bytes v = bytes(KPixelFormatGetValueSize(f));
      const uint32_t bits = KPixelFormatGetBitsPerChannel(f);
      if (bits < 8) v[0] &= (uint8_t)((1u << bits) - 1u);
      if (KPixelFormatGetSampleType(f) == kpstFloat) {  // finite values only
        for (size_t i = 0; i + 4 <= v.size(); i += 4) v[i + 3] &= 0x3F;
      }
      return v;
    };
    auto palette = [&](KPixelFormat f, uint32_t* length) {
      const uint32_t rangeLength = KPixelFormatGetPaletteRange(f);
      *length = rangeLength ? 1 + pick(rangeLength) : 0;
      return bytes((size_t)KPixelFormatGetPaletteSize(f, *length));
    };
    uint32_t dstLength = 0, srcLength = 0;
    Side dst(df, range(df), range(df), palette(df, &dstLength), 0);
    Side src(sf, range(sf), range(sf), palette(sf, &srcLength), 0);
    dst.PaletteLength = dstLength;
    src.PaletteLength = srcLength;
    Bytes out;
    const KResult r = ConvertRow(dst, src, bytes(RowBytes(sf, count) * KPixelFormatGetPlaneCount(sf)), count, match,
                                 &out, guard);
    EXPECT_TRUE(r == 0 || r == K_E_NOT_IMPLEMENTED || r == K_E_NOT_SUPPORTED)
        << std::hex << df << " from " << sf << ": " << std::dec << r;
  }
}

}  // namespace
