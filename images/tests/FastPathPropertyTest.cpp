// The direct copies and the fixed row functions against the general path and against a
// slow reference written here, over random pixels of every pair they serve.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "PixelKernels.h"
#include "PixelSamples.h"
#include "PixelTestSupport.h"

using namespace PixelTest;

namespace {

using Pixel = std::vector<uint64_t>;

// Reads pixel x of a row laid out in consecutive planes (as ConvertRow builds them).
Pixel ReadPixel(KPixelFormat f, const uint8_t* row, uint32_t count, uint32_t x) {
  // An indexed format is read as one channel of index bits, so the value returned for such a pixel
  // is its palette index and not a colour.
  const uint32_t bits = KPixelFormatIsIndexed(f) ? KPixelFormatGetIndexBits(f) : KPixelFormatGetBitsPerChannel(f);
  const uint32_t channels = KPixelFormatIsIndexed(f) ? 1 : KPixelFormatGetChannelCount(f);
  const size_t planeBytes = RowBytes(f, count);
  Pixel p;
  for (uint32_t c = 0; c < channels; ++c) {
    // Position of the sample in bits from the start of its plane. Interleaved rows count the
    // channels of all earlier pixels, while in a planar row the channel picks the plane through
    // base and does not enter here.
    uint64_t bit = KPixelFormatIsPlanar(f) ? (uint64_t)x * bits : ((uint64_t)x * channels + c) * bits;
    const uint8_t* base = row + (KPixelFormatIsPlanar(f) ? c * planeBytes : 0);
    uint64_t v = 0;
    if (bits < 8) {
      // Narrow samples are packed from the most significant bit down. With 2 bits and x = 5 in a
      // one-channel row, bit is 10, so byte 1 is shifted right by 8 - 2 - 2 = 4 and masked with 3.
      v = (base[bit >> 3] >> (8 - bits - (bit & 7))) & ((1u << bits) - 1);
    } else {
      // The sample goes into the first bytes of a zeroed 64-bit value, so the upper bytes stay
      // zero and samples of equal width from two formats compare directly. The copy also copes
      // with samples at odd addresses.
      std::memcpy(&v, base + bit / 8, bits / 8);
    }
    p.push_back(v);
  }
  return p;
}

using Reference = Pixel (*)(const Pixel&, const Bytes& srcPalette, uint32_t srcLength);

// One conversion under test. The reference maps one source pixel, as ReadPixel returns it, to the
// destination pixel expected from the fast path.
struct Pair {
  const char* name;
  KPixelFormat dst, src;
  bool match;
  bool direct;  // a direct copy, else a row function
  Reference reference;
};

Pixel Identity(const Pixel& p, const Bytes&, uint32_t) { return p; }
// Integer luma with halves rounded up: (10, 20, 30) gives 18150, plus 500 is 18650, and the
// division leaves 18.
Pixel GrayOf(const Pixel& p, const Bytes&, uint32_t) {
  return {(299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000};
}
Pixel RgbOf(const Pixel& p, const Bytes&, uint32_t) { return {p[0], p[0], p[0]}; }
// Entries are three consecutive bytes, so index 3 reads bytes 9 to 11. An index at or past the
// palette length gives black, which also keeps the lookup inside the random palette.
Pixel EntryOf(const Pixel& p, const Bytes& pal, uint32_t n) {
  if (p[0] >= n) return {0, 0, 0};
  return {pal[3 * p[0]], pal[3 * p[0] + 1], pal[3 * p[0] + 2]};
}
Pixel EntryGrayOf(const Pixel& p, const Bytes& pal, uint32_t n) { return GrayOf(EntryOf(p, pal, n), {}, 0); }

// Each random row is converted twice, once through the usual creation and once with the fast paths
// disabled, and both results are compared pixel by pixel with the reference. A separate probe
// converter shows which path the usual creation chose, since equal pixels alone would not reveal a
// silent fall back to the general path.
TEST(FastPathProperty, FastPathsAgreeWithGeneralPathAndReference) {
  // Formats without a name here are spelled as bit fields, composed as in AllValidFormats of the
  // fuzz test: 0x00201001 is colour space 1, one channel and 2 in the log2 field, which means
  // 4-bit samples.
  const Pair pairs[] = {
      {"rgb to gray", kpfGrayscale, kpfRgb, false, false, GrayOf},
      {"planar rgb to gray", kpfGrayscale, kpfPlanarRgb, false, false, GrayOf},
      {"gray to rgb", kpfRgb, kpfGrayscale, false, false, RgbOf},
      {"gray to planar rgb", kpfPlanarRgb, kpfGrayscale, false, false, RgbOf},
      {"indexed8 to gray", kpfGrayscale, kpfIndexed8, false, false, EntryGrayOf},
      {"indexed8 to rgb", kpfRgb, kpfIndexed8, false, false, EntryOf},
      {"indexed8 to planar rgb", kpfPlanarRgb, kpfIndexed8, false, false, EntryOf},
      {"rgb copy", kpfRgb, kpfRgb, false, true, Identity},
      {"rgb to planar", kpfPlanarRgb, kpfRgb, false, true, Identity},
      {"planar to rgb", kpfRgb, kpfPlanarRgb, false, true, Identity},
      {"planar copy", kpfPlanarRgb, kpfPlanarRgb, false, true, Identity},
      {"rgba64 to planar", 0x10404103u, kpfRgba64, false, true, Identity},
      {"planar rgb48 to rgb48", kpfRgb48, 0x10403003u, false, true, Identity},
      {"gray copy", kpfGrayscale, kpfGrayscale, false, true, Identity},
      {"monochrome copy", kpfMonochrome, kpfMonochrome, false, true, Identity},
      {"2-bit gray copy", 0x00101001u, 0x00101001u, false, true, Identity},
      {"gray to indexed8", kpfIndexed8, kpfGrayscale, false, true, Identity},
      {"4-bit gray to indexed4", kpfIndexed4, 0x00201001u, false, true, Identity},
      {"monochrome to indexed1", kpfIndexed1, kpfMonochrome, false, true, Identity},
      {"indexed8 copy", kpfIndexed8, kpfIndexed8, false, true, Identity},
      {"indexed2 copy", kpfIndexed2, kpfIndexed2, false, true, Identity},
  };
  // The seed is fixed, so a failing pair and round come back with the same bytes on the next run.
  std::mt19937 random(20261218);
  const uint32_t count = 517;  // odd, so that partial bytes and loop tails are exercised
  for (const Pair& pair : pairs) {
    for (int round = 0; round < 4; ++round) {
      // The planes of a planar source lie one after another in this buffer, one row each, which is
      // the layout ReadPixel expects.
      Bytes in(RowBytes(pair.src, count) * KPixelFormatGetPlaneCount(pair.src));
      for (uint8_t& b : in) b = (uint8_t)random();
      // Palettes of random length, so that indices beyond them occur.
      const uint32_t srcRange = KPixelFormatGetPaletteRange(pair.src);
      // The length runs from 1 to srcRange, so a paletted source always has an entry. A range of 0
      // marks a format without a palette and must not reach the modulo.
      const uint32_t srcLength = srcRange ? 1 + random() % srcRange : 0;
      Bytes srcPalette(3 * srcLength);
      for (uint8_t& b : srcPalette) b = (uint8_t)random();
      const uint32_t dstRange = KPixelFormatGetPaletteRange(pair.dst);
      // The destination palette has its full range of entries, so in the copies between indexed
      // formats only the source palette can be too short for an index.
      Bytes dstPalette(3 * dstRange, 0);
      Side dst(pair.dst, {}, {}, dstRange ? dstPalette : Bytes(), dstRange);
      Side src(pair.src, {}, {}, srcPalette, srcLength);

      Bytes fast;
      ASSERT_EQ(ConvertRow(dst, src, in, count, pair.match, &fast), 0) << pair.name;
      {
        // The pair really takes the fast path it is listed under.
        Bytes scratch(RowBytes(pair.dst, count) * 4 + 64);
        Bytes source = in;
        // Four plane pointers are formed below whatever the format, so the copy of the input is
        // enlarged to hold four rows.
        source.resize(RowBytes(pair.src, count) * 4 + 64);
        void* dp[4];
        const void* sp[4];
        for (int p = 0; p < 4; ++p) {
          dp[p] = scratch.data() + p * RowBytes(pair.dst, count);
          sp[p] = source.data() + p * RowBytes(pair.src, count);
        }
        // The probe is created and inspected but never run; its buffers only have to satisfy the
        // creation call.
        KPixelConverter* probe = nullptr;
        ASSERT_EQ(KPixelConverterCreate(pair.dst, nullptr, nullptr, OrNull(dst.Palette), dst.PaletteLength, dp, 0,
                                        pair.src, nullptr, nullptr, OrNull(srcPalette), srcLength, sp, 0, count,
                                        pair.match, &probe),
                  0);
        // The two fast paths exclude each other: a direct copy must have no row function, and a
        // pair served by a row function must not be flagged as a direct copy.
        EXPECT_EQ(probe->IsDirectCopy != 0, pair.direct) << pair.name;
        EXPECT_EQ(probe->RowProc != nullptr, !pair.direct) << pair.name;
        KPixelConverterFree(probe);
      }

      // The same conversion with the fast paths switched off.
      const size_t dstRow = RowBytes(pair.dst, count), srcRow = RowBytes(pair.src, count);
      Bytes general(dstRow * KPixelFormatGetPlaneCount(pair.dst), 0xCD);
      void* d[4];
      const void* s[4];
      for (int p = 0; p < 4; ++p) {
        d[p] = general.data() + p * dstRow;
        s[p] = in.data() + p * srcRow;
      }
      KPixelConverter* conv = nullptr;
      ASSERT_EQ(Kestrel::Images::CreateConverter(pair.dst, nullptr, nullptr, OrNull(dst.Palette), dst.PaletteLength, d,
                                                 0, pair.src, nullptr, nullptr, OrNull(srcPalette), srcLength, s, 0,
                                                 count, pair.match, false, &conv),
                0)
          << pair.name;
      // Without these two checks the comparison below could pit a fast path against itself.
      EXPECT_FALSE(conv->IsDirectCopy);
      EXPECT_EQ(conv->RowProc, nullptr);
      ASSERT_EQ(KPixelConverterConvert(conv), 0) << pair.name;
      KPixelConverterFree(conv);

      // Cleared at the first pixel that differs, so that a broken conversion reports one pixel per
      // round and not all 517.
      bool same = true;
      for (uint32_t x = 0; x < count && same; ++x) {
        const Pixel source = ReadPixel(pair.src, in.data(), count, x);
        const Pixel want = pair.reference(source, srcPalette, srcLength);
        const Pixel got = ReadPixel(pair.dst, fast.data(), count, x);
        Pixel slow = ReadPixel(pair.dst, general.data(), count, x);
        EXPECT_EQ(got, want) << pair.name << " pixel " << x;
        // The general path computes the luma in doubles: where the exact value lies
        // halfway between two levels it may round down instead of up, and only there.
        if (pair.reference == GrayOf || pair.reference == EntryGrayOf) {
          // The tie test needs the colour behind the pixel, so an indexed source is looked up in
          // its palette first.
          const Pixel rgb = pair.reference == GrayOf ? source : EntryOf(source, srcPalette, srcLength);
          const bool tie = (299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2]) % 1000 == 500;
          // Blue 250 alone gives 28500, exactly between 28 and 29: the reference says 29 and a 28
          // from the general path is accepted. Any other difference still fails.
          if (tie && slow[0] + 1 == want[0]) slow = want;
        }
        // Carried over on the general path, indices outside either palette become 0.
        Pixel slowWant = want;
        // With 100 source entries, index 200 stays 200 in the direct copy but is expected as 0
        // from the general path. Conversions from indices to colours need no such case, because
        // EntryOf already gives black.
        if (KPixelFormatIsIndexed(pair.src) && KPixelFormatIsIndexed(pair.dst) && want[0] >= srcLength)
          slowWant = {0};
        EXPECT_EQ(slow, slowWant) << pair.name << " general path, pixel " << x;
        same = got == want && slow == slowWant;
      }
    }
  }
}

TEST(FastPathProperty, GrayFromRgbIsExactForEveryColour) {
  // All 2^24 colours through the row function, one red level per row.
  const uint32_t count = 65536;
  Bytes rgb(3 * count * 256);
  for (uint32_t r = 0; r < 256; ++r)
    for (uint32_t gb = 0; gb < count; ++gb) {
      // Green is the high byte of gb and blue the low one, so the pixel number over all rows is
      // the colour itself, red on top.
      uint8_t* p = &rgb[3 * (r * count + gb)];
      p[0] = (uint8_t)r;
      p[1] = (uint8_t)(gb >> 8);
      p[2] = (uint8_t)gb;
    }
  Bytes gray(count * 256);
  void* d[1] = {gray.data()};
  const void* s[1] = {rgb.data()};
  KPixelConverter* conv = nullptr;
  // The strides are given in full, 65536 bytes for gray and 196608 for rgb, because this converter
  // is run over 256 consecutive rows.
  ASSERT_EQ(KPixelConverterCreate(kpfGrayscale, nullptr, nullptr, nullptr, 0, d, count, kpfRgb, nullptr, nullptr,
                                  nullptr, 0, s, 3 * count, count, K_FALSE, &conv),
            0);
  ASSERT_NE(conv->RowProc, nullptr);
  // Each call has to move on to the next row by itself; the check below covers the whole gray
  // buffer and relies on that.
  for (uint32_t r = 0; r < 256; ++r) ASSERT_EQ(KPixelConverterConvert(conv), 0);
  KPixelConverterFree(conv);
  uint32_t wrong = 0;
  for (uint32_t i = 0; i < count * 256; ++i) {
    // Takes the colour back out of the pixel number: 0x0A141E is (10, 20, 30), for which 18 is
    // expected.
    const uint32_t r = i >> 16, g = (i >> 8) & 255, b = i & 255;
    // Mismatches are counted and checked once, since an expectation for each of 16777216 pixels
    // would be slow and could flood the log.
    wrong += gray[i] != (299 * r + 587 * g + 114 * b + 500) / 1000;
  }
  EXPECT_EQ(wrong, 0u);
}

}  // namespace

namespace {

// Every version of the vector loops this processor can run against the portable loops, at
// every length up to a few vector widths (the tails) and at odd offsets.
TEST(FastPathProperty, VectorLoopsMatchThePortableLoops) {
  using namespace Kestrel::Images::Kernels;
  // Room for three sets; the returned n says how many were filled in, and entries from n on must
  // not be read.
  const KernelSet* sets[3];
  const uint32_t n = SupportedKernels(sets);
  ASSERT_GE(n, 1u);
  EXPECT_STREQ(sets[0]->Name, "portable");
  std::mt19937 random(99);
  for (uint32_t s = 0; s < n; ++s) {
    const KernelSet& k = *sets[s];
    for (uint32_t count = 0; count <= 200; ++count) {
      // The offset cycles through 0, 1 and 2 as the length grows, so neighbouring lengths start at
      // different addresses.
      const uint32_t offset = count % 3;
      Bytes rgb(3 * count + 8), gray(count + 8), planes[3] = {Bytes(count + 8), Bytes(count + 8), Bytes(count + 8)};
      for (uint8_t& b : rgb) b = (uint8_t)random();
      for (uint8_t& b : gray) b = (uint8_t)random();
      for (Bytes& p : planes)
        for (uint8_t& b : p) b = (uint8_t)random();

      // Both buffers get the same fill and are compared whole, so a write before or after the row
      // fails the test just as a wrong pixel does.
      Bytes got(count + 8, 0x11), want(count + 8, 0x11);
      k.RgbToGray(got.data() + offset, rgb.data() + offset, count);
      Portable::RgbToGray(want.data() + offset, rgb.data() + offset, count);
      ASSERT_EQ(got, want) << k.Name << " rgb to gray, " << count;

      Bytes got3(3 * count + 8, 0x22), want3(3 * count + 8, 0x22);
      k.GrayToRgb(got3.data() + offset, gray.data() + offset, count);
      Portable::GrayToRgb(want3.data() + offset, gray.data() + offset, count);
      ASSERT_EQ(got3, want3) << k.Name << " gray to rgb, " << count;

      // The red plane starting at every place against a 32-byte boundary, the others 5
      // and 16 bytes further into theirs: heads of every length, planes alike and unlike.
      for (uint32_t shift = 0; shift < 32; ++shift) {
        Bytes gr(count + 72, 1), gg(count + 72, 2), gb(count + 72, 3), wr = gr, wg = gg, wb = gb;
        // First the distance to the next 32-byte boundary, then shift bytes more. For an address
        // 16 past a boundary and shift 3 this is 16 + 3 = 19, which lands 3 past the next one. The
        // outer modulo turns a distance of 32 into 0 when the buffer is already aligned.
        const size_t at = (32 - ((uintptr_t)gr.data() & 31)) % 32 + shift;
        k.Split3(gr.data() + at, gg.data() + at + 5, gb.data() + at + 16, rgb.data() + offset, count);
        Portable::Split3(wr.data() + at, wg.data() + at + 5, wb.data() + at + 16, rgb.data() + offset, count);
        ASSERT_TRUE(gr == wr && gg == wg && gb == wb) << k.Name << " split, " << count << ", " << shift;
      }

      // Wipes the gray to rgb result, so that a pixel the merge leaves out shows as 0x33 and not
      // as an old value.
      std::fill(got3.begin(), got3.end(), 0x33);
      std::fill(want3.begin(), want3.end(), 0x33);
      k.Merge3(got3.data() + offset, planes[0].data(), planes[1].data(), planes[2].data(), count);
      Portable::Merge3(want3.data() + offset, planes[0].data(), planes[1].data(), planes[2].data(), count);
      ASSERT_EQ(got3, want3) << k.Name << " merge, " << count;

      // Rows of 0 to 600 bytes: the 128-byte and 32-byte steps and every tail, starting at
      // every place against a 32-byte boundary; the bytes around the row stay as they were.
      for (uint32_t shift = 0; shift < 32; ++shift) {
        // The start is at most 31 + 31 = 62 bytes in, so at least 10 of the 72 extra bytes remain
        // behind the row to show an overrun.
        Bytes copied(3 * count + 72, 0x55), expected(3 * count + 72, 0x55);
        const size_t at = (32 - ((uintptr_t)copied.data() & 31)) % 32 + shift;
        k.CopyRow(copied.data() + at, rgb.data(), 3 * size_t(count));
        // Here std::copy is the reference. It uses the same start, although the expected buffer
        // may be aligned differently, because only positions within the buffers are compared.
        std::copy(rgb.begin(), rgb.begin() + 3 * count, expected.begin() + at);
        ASSERT_EQ(copied, expected) << k.Name << " copy, " << 3 * count << " bytes, " << shift << " past a boundary";
      }

      Bytes pg(count + 8, 0x44), pw(count + 8, 0x44);
      // Called directly and not through k, so every round of the set loop tests the same function
      // on new random planes, and the message names no set.
      PlanarRgbToGray(pg.data(), planes[0].data(), planes[1].data(), planes[2].data(), count);
      Portable::PlanarRgbToGray(pw.data(), planes[0].data(), planes[1].data(), planes[2].data(), count);
      ASSERT_EQ(pg, pw) << "planar rgb to gray, " << count;
    }
  }
}

}  // namespace
