/*
 * Runs the TIFF reader through its public functions. The TiffReader tests assemble small files in
 * memory with TiffBuilder, entry by entry, and check the error code, the information record or the
 * pixels. The TiffPeers tests have convert and tiffcp write the files and compare the decoded
 * pixels with what the peer reads from them. A failed load is expected to leave the image handle
 * null, and a record that was filled is released with TiffInfoFree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "FormatTestSupport.h"
#include "KTiff.h"
#include "LzwTestEncoder.h"

using namespace FormatTest;

namespace {

// Without pInfo the directory is read without the fields that only the record keeps, so a file can
// load here and still fail with a record.
KResult Load(const Bytes& file, HKImage* ph, TiffInfo* pInfo = nullptr, uint32_t flags = 0) {
  return TiffLoadImageFromMemoryEx(file.data(), (uint32_t)file.size(), flags, pInfo, ph);
}

KResult LoadInfo(const Bytes& file, TiffInfo* pInfo, uint32_t flags = 0) {
  return TiffLoadImageInfoFromMemory(file.data(), (uint32_t)file.size(), flags, pInfo);
}

// An 8-bit gray image of width x height whose pixel (x, y) is x + 3 y, in strips.
Bytes GrayStrips(TiffBuilder& b, uint32_t width, uint32_t height, uint32_t rowsPerStrip, int declaredStrips = -1,
                 std::vector<TiffBuilder::Entry> extra = {}) {
  std::vector<uint64_t> offsets, counts;
  // The last strip holds only the rows that are left: height 40 with 16 rows per strip gives
  // strips of 16, 16 and 8 rows, which is 80, 80 and 40 bytes at width 5.
  for (uint32_t y0 = 0; y0 < height; y0 += rowsPerStrip) {
    Bytes strip;
    for (uint32_t y = y0; y < std::min(height, y0 + rowsPerStrip); y++)
      for (uint32_t x = 0; x < width; x++) strip.push_back((uint8_t)(x + 3 * y));
    offsets.push_back(b.Data(strip));
    counts.push_back(strip.size());
  }
  // Shortens only the two arrays; the pixel data of the dropped strips stays in the file, so
  // nothing but the declaration is incomplete.
  if (declaredStrips >= 0) offsets.resize(declaredStrips), counts.resize(declaredStrips);
  std::vector<TiffBuilder::Entry> e = {b.Long(256, {width}),       b.Long(257, {height}), b.Short(258, {8}),
                                       b.Short(262, {1}),          b.Long(273, offsets),  b.Short(277, {1}),
                                       b.Long(278, {rowsPerStrip}), b.Long(279, counts)};
  for (auto& x : extra) e.push_back(x);
  // The reader refuses tags that do not ascend, and extra entries may belong anywhere in the list.
  std::sort(e.begin(), e.end(), [](const auto& a, const auto& c) { return a.Tag < c.Tag; });
  b.Directory(e);
  return b.File();
}

TEST(TiffReader, StripsCoverTheImageAndMustAllBeDeclared) {
  TiffBuilder b;
  Bytes file = GrayStrips(b, 5, 40, 16);
  ImageHolder image;
  TiffInfo info;
  ASSERT_EQ(Load(file, &image, &info), K_OK);
  EXPECT_EQ(info.ChunkCount, 3u);
  EXPECT_EQ(image->PixelFormat, kpfGrayscale);
  // The first and last row of each of the three strips, where a wrong strip offset or row count
  // would show. Column 4 is the last one, so the stride is exercised too: row 39 holds 4 + 117 =
  // 121.
  for (uint32_t y : {0u, 15u, 16u, 31u, 32u, 39u})
    EXPECT_EQ(((uint8_t*)image->Planes[0])[y * image->Stride + 4], (uint8_t)(4 + 3 * y)) << y;
  TiffInfoFree(&info);

  TiffBuilder two;
  ImageHolder none;
  // Two declared strips cover 32 of the 40 rows; the image is refused as a whole instead of being
  // returned with 8 rows unfilled.
  EXPECT_EQ(Load(GrayStrips(two, 5, 40, 16, 2), &none), K_E_FORMAT);
  EXPECT_EQ(none.h, nullptr);
}

TEST(TiffReader, HeaderAndFieldRefusals) {
  struct Case {
    const char* name;
    std::function<Bytes()> file;
    KResult expected;
  };
  // Builds a file whose directory holds just the entries under test. It takes a plain function
  // pointer, so the lambdas passed in must not capture anything.
  auto withEntries = [](std::vector<TiffBuilder::Entry> (*make)(TiffBuilder&)) {
    TiffBuilder b;
    b.Directory(make(b));
    return b.File();
  };
  std::vector<Case> cases = {
      {"not a byte-order mark", [] { Bytes f = TiffBuilder().File(); f[1] = 'M'; return f; }, K_E_FORMAT},
      {"one byte", [] { return Bytes{'I'}; }, K_E_END_OF_STREAM},
      {"magic 43", [] { Bytes f = TiffBuilder().File(); f[2] = 43; return f; }, K_E_FORMAT},
      {"ASCII ImageWidth",
       [&] { return withEntries([](TiffBuilder& b) { return std::vector<TiffBuilder::Entry>{b.Ascii(256, "12")}; }); },
       K_E_FORMAT},
      {"tags out of order",
       [&] {
         // TiffBuilder writes entries in the order given, which is what makes this file possible.
         return withEntries(
             [](TiffBuilder& b) { return std::vector<TiffBuilder::Entry>{b.Long(257, {4}), b.Long(256, {4})}; });
       },
       K_E_FORMAT},
      {"SamplesPerPixel 3 without BitsPerSample",
       [&] { return withEntries([](TiffBuilder& b) { return std::vector<TiffBuilder::Entry>{b.Short(277, {3})}; }); },
       K_E_FORMAT},
      {"BitsPerSample 8,8,8 with SamplesPerPixel 4",
       [&] {
         // Three depths for four samples: the counts disagree, so the reader cannot tell the depth
         // of the fourth.
         return withEntries([](TiffBuilder& b) {
           return std::vector<TiffBuilder::Entry>{b.Short(258, {8, 8, 8}), b.Short(277, {4})};
         });
       },
       K_E_FORMAT},
      {"width 0",
       [&] { return withEntries([](TiffBuilder& b) { return std::vector<TiffBuilder::Entry>{b.Long(256, {0})}; }); },
       K_E_FORMAT},
      {"tile width not a multiple of 16",
       [&] { return withEntries([](TiffBuilder& b) { return std::vector<TiffBuilder::Entry>{b.Long(322, {20})}; }); },
       K_E_FORMAT},
      {"value array beyond the file's end",
       [&] {
         return withEntries([](TiffBuilder& b) {
           // A count of a billion LONGs at an offset inside the file: refused, never allocated.
           TiffBuilder::Entry e = b.Long(273, {1, 2});
           // Only the announced count changes. A billion LONGs take 4,000,000,000 bytes, far more
           // than lie between the array's offset and the end of the file.
           e.Count = 1000000000;
           return std::vector<TiffBuilder::Entry>{e};
         });
       },
       K_E_END_OF_STREAM},
      {"directory entries beyond the file's end",
       [] {
         TiffBuilder b;
         b.Directory({});
         Bytes f = b.File();
         // Byte 8 follows the 8-byte header and is the low byte of the directory's entry count in
         // this little-endian file. At 12 bytes each, 255 entries would need 3060 bytes.
         f[8] = 0xFF;  // 255 entries announced, none there
         return f;
       },
       K_E_END_OF_STREAM},
  };
  for (auto& c : cases) {
    ImageHolder image;
    EXPECT_EQ(Load(c.file(), &image), c.expected) << c.name;
    EXPECT_EQ(image.h, nullptr) << c.name;
  }
}

TEST(TiffReader, FieldTypesAcceptedAsTheTagExpects) {
  // SHORT and LONG widths read the same; BYTE-typed strip offsets are accepted.
  for (uint16_t widthType : {3, 4}) {
    TiffBuilder b;
    Bytes pixels(4 * 2, 9);
    uint32_t at = b.Data(pixels);
    // The strip offset below is stored as a single BYTE, so it must not exceed 255.
    ASSERT_LT(at, 256u);
    // Strip byte counts, rows per strip and samples per pixel are left out, so this also shows
    // that an uncompressed single-strip gray image loads without them.
    b.Directory({b.Field(256, widthType, {4}), b.Long(257, {2}), b.Short(258, {8}), b.Short(262, {1}),
                 b.Field(273, 1, {at})});
    ImageHolder image;
    ASSERT_EQ(Load(b.File(), &image), K_OK) << widthType;
    EXPECT_EQ(image->Width, 4u);
  }
}

TEST(TiffReader, PagesFollowTheChainAndACycleEnds) {
  // Three big-endian pages through one image file, then no image.
  TiffBuilder b(true);
  for (int page = 0; page < 3; page++) {
    // Each page is 3 x 2 pixels of one value, 0, 10 or 20, so the first pixel identifies the page.
    uint32_t at = b.Data(Bytes(6, (uint8_t)(10 * page)));
    b.Directory({b.Long(256, {3}), b.Long(257, {2}), b.Short(258, {8}), b.Short(262, {1}), b.Long(273, {at})});
  }
  Bytes file = b.File();
  HKImageFormat tiff = nullptr;
  ASSERT_EQ(KImageFormatGetTiff(&tiff), K_OK);
  HKImageFile hFile = nullptr;
  ASSERT_EQ(KImageFormatOpenFileFromMemory(tiff, file.data(), (uint32_t)file.size(), &hFile), K_OK);
  // Neither valid result, so the 1 for big-endian must have been written by the call.
  uint32_t order = 9;
  EXPECT_EQ(TiffGetByteOrder(hFile, &order), K_OK);
  EXPECT_EQ(order, 1u);
  for (int page = 0; page < 3; page++) {
    ImageHolder image;
    ASSERT_EQ(TiffImageFileReadImage(hFile, 0, nullptr, &image), K_OK);
    ASSERT_NE(image.h, nullptr);
    EXPECT_EQ(((uint8_t*)image->Planes[0])[0], 10 * page);
  }
  // The end of the chain is not an error: the call succeeds and the handle stays null.
  ImageHolder end;
  EXPECT_EQ(TiffImageFileReadImage(hFile, 0, nullptr, &end), K_OK);
  EXPECT_EQ(end.h, nullptr);
  KObjectFree(hFile);

  // The load members give the first page.
  ImageHolder first;
  ASSERT_EQ(Load(file, &first), K_OK);
  EXPECT_EQ(((uint8_t*)first->Planes[0])[0], 0);

  // Two directories pointing at each other: the walk ends with an error.
  TiffBuilder c;
  uint32_t at = c.Data(Bytes(6, 1));
  uint32_t firstDir = c.Directory({c.Long(256, {3}), c.Long(257, {2}), c.Short(258, {8}), c.Short(262, {1}),
                                   c.Long(273, {at})});
  c.Directory({c.Long(256, {3}), c.Long(257, {2}), c.Short(258, {8}), c.Short(262, {1}), c.Long(273, {at})});
  // Turns the chain into first, second, first again. Both directories share the same pixel data,
  // which is harmless: only a directory position met twice counts as a loop.
  c.LinkLastTo(firstDir);
  Bytes loop = c.File();
  ASSERT_EQ(KImageFormatOpenFileFromMemory(tiff, loop.data(), (uint32_t)loop.size(), &hFile), K_OK);
  KResult r = K_OK;
  int pages = 0;
  // The limit of 10 keeps the test finite should the loop go unnoticed. Two pages are read, then
  // the third call finds the first directory's position already visited and fails.
  for (int i = 0; i < 10 && r == K_OK; i++) {
    ImageHolder image;
    r = TiffImageFileReadImage(hFile, 0, nullptr, &image);
    if (r == K_OK && !image.h) break;
    if (r == K_OK) pages++;
  }
  EXPECT_EQ(pages, 2);
  EXPECT_EQ(r, K_E_FORMAT);
  // The failed read left the end mark in the file state, so a further call reports the end and not
  // the same error again.
  ImageHolder after;
  EXPECT_EQ(TiffImageFileReadImage(hFile, 0, nullptr, &after), K_OK);  // the file has ended
  EXPECT_EQ(after.h, nullptr);
  KObjectFree(hFile);
}

TEST(TiffReader, TilesClipAtTheEdges) {
  // 20 x 20 gray in 16 x 16 tiles: four tiles, the right and bottom ones clipped.
  TiffBuilder b;
  std::vector<uint64_t> offsets, counts;
  // Tiles are stored row by row from the top left. Each is a full 256 bytes, also where only 4 of
  // its 16 columns or rows lie inside the image.
  for (int ty = 0; ty < 2; ty++)
    for (int tx = 0; tx < 2; tx++) {
      Bytes tile(256);
      for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) tile[y * 16 + x] = (uint8_t)((tx * 16 + x) + 20 * (ty * 16 + y) / 4);
      offsets.push_back(b.Data(tile));
      counts.push_back(tile.size());
    }
  b.Directory({b.Long(256, {20}), b.Long(257, {20}), b.Short(258, {8}), b.Short(262, {1}), b.Long(322, {16}),
               b.Long(323, {16}), b.Long(324, offsets), b.Long(325, counts)});
  ImageHolder image;
  TiffInfo info;
  ASSERT_EQ(Load(b.File(), &image, &info), K_OK);
  EXPECT_EQ(info.TilesAcross, 2u);
  EXPECT_EQ(info.TilesDown, 2u);
  // The file has no RowsPerStrip entry, and for a tiled image the record keeps the cleared 0.
  EXPECT_EQ(info.RowsPerStrip, 0u);
  TiffInfoFree(&info);
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 20; x++)
      ASSERT_EQ(((uint8_t*)image->Planes[0])[y * image->Stride + x], (uint8_t)(x + 20 * y / 4)) << x << "," << y;
}

TEST(TiffReader, ParametersToPixelFormatAndRange) {
  // The format is compared only where the load succeeds, so refused cases leave it 0. An empty
  // extra means no ExtraSamples entry at all, which is not the same as an entry of kind 0: gray
  // and alpha loads without the entry and is refused with kind 0.
  struct Case {
    const char* name;
    std::vector<uint64_t> bits;
    uint16_t photometric;
    std::vector<uint64_t> extra;  // ExtraSamples, empty for none
    KResult expected;
    KPixelFormat format;
    uint32_t flags = 0;
  } cases[] = {
      {"RGB", {8, 8, 8}, 2, {}, K_OK, kpfRgb},
      {"RGB and 4th sample: associated alpha", {8, 8, 8, 8}, 2, {}, K_OK, 0x00304203},
      {"unassociated alpha", {8, 8, 8, 8}, 2, {2}, K_OK, kpfRgba},
      {"associated alpha", {8, 8, 8, 8}, 2, {1}, K_OK, 0x00304203},
      {"gray and alpha", {8, 8}, 1, {}, K_OK, 0x00302201},
      {"16-bit gray", {16}, 1, {}, K_OK, 0x00401001},
      {"RGB with 2 colour samples", {8, 8}, 2, {}, K_E_FORMAT, 0},
      {"mixed bit depths", {8, 16, 8}, 2, {}, K_E_NOT_SUPPORTED, 0},
      {"3 bits", {3}, 1, {}, K_E_NOT_SUPPORTED, 0},
      {"4-bit RGB", {4, 4, 4}, 2, {}, K_E_NOT_SUPPORTED, 0},
      {"CMYK", {8, 8, 8, 8}, 5, {}, K_E_NOT_SUPPORTED, 0},
      {"CMYK as raw channels", {8, 8, 8, 8}, 5, {}, K_OK, 0x00304000, K_TIFF_FLAG_RAW_CHANNELS},
      {"raw channels with alpha", {8, 8}, 5, {2}, K_E_NOT_SUPPORTED, 0, K_TIFF_FLAG_RAW_CHANNELS},
      {"extra sample kind 0", {8, 8}, 1, {0}, K_E_NOT_SUPPORTED, 0},
  };
  for (const Case& c : cases) {
    TiffBuilder b;
    size_t bytes = 0;
    for (uint64_t bits : c.bits) bytes += bits / 8;
    // Room for the 2 x 2 pixels plus one byte: 8-bit RGB gives 3 * 4 + 1 = 13. Depths of 3 and 4
    // bits count as 0 bytes in the sum, and the extra byte keeps their data from being empty;
    // those cases are refused anyway.
    uint32_t at = b.Data(Bytes(bytes * 4 + 1, 0x55));
    std::vector<TiffBuilder::Entry> e = {b.Long(256, {2}), b.Long(257, {2}), b.Short(258, c.bits),
                                         b.Short(262, {c.photometric}), b.Long(273, {at}),
                                         b.Short(277, {c.bits.size()})};
    // 338 is the highest tag used here, so appending it keeps the entries in order without a sort.
    if (!c.extra.empty()) e.push_back(b.Short(338, c.extra));
    b.Directory(e);
    ImageHolder image;
    EXPECT_EQ(Load(b.File(), &image, nullptr, c.flags), c.expected) << c.name;
    if (c.expected == K_OK) {
      EXPECT_EQ(image->PixelFormat, c.format) << c.name;
    }
  }

  // WhiteIsZero turns the range round: black is the format's maximum.
  TiffBuilder w;
  uint32_t at = w.Data(Bytes(4, 7));
  w.Directory({w.Long(256, {2}), w.Long(257, {2}), w.Short(258, {8}), w.Short(262, {0}), w.Long(273, {at})});
  ImageHolder white;
  ASSERT_EQ(Load(w.File(), &white), K_OK);
  // Both values are read as single bytes, the sample size of this 8-bit gray format.
  EXPECT_EQ(*(uint8_t*)white->MinValue, 255);
  EXPECT_EQ(*(uint8_t*)white->MaxValue, 0);
}

TEST(TiffReader, PaletteImages) {
  // A 2-bit palette with SHORT entries; a 32-bit index would need 3 x 2^32 entries.
  TiffBuilder b;
  uint32_t at = b.Data(Bytes{0x1B});  // indices 0, 1, 2, 3
  // The file lists all reds, then all greens, then all blues, four of each. The image's palette is
  // interleaved instead, so entry i has channel c at 3 * i + c: the green of entry 2 moves from
  // map[4 + 2] to entries[7].
  std::vector<uint64_t> map = {0, 65535, 0, 4096, /*green*/ 0, 0, 65535, 8192, /*blue*/ 0, 0, 0, 16384};
  b.Directory({b.Long(256, {4}), b.Long(257, {1}), b.Short(258, {2}), b.Short(262, {3}), b.Long(273, {at}),
               b.Short(320, map)});
  ImageHolder image;
  ASSERT_EQ(Load(b.File(), &image), K_OK);
  EXPECT_EQ(image->PixelFormat, (KPixelFormat)0x02403003);  // 2-bit indices, 16-bit RGB entries
  ASSERT_EQ(image->PaletteLength, 4u);
  const uint16_t* entries = (const uint16_t*)image->Palette;
  EXPECT_EQ(entries[3 * 1 + 0], 65535);
  EXPECT_EQ(entries[3 * 2 + 1], 65535);
  EXPECT_EQ(entries[3 * 3 + 2], 16384);

  TiffBuilder wide;
  // 16 bytes are exactly 2 x 2 indices of 32 bits, so the strip is complete and the ColorMap is
  // what cannot fit.
  uint32_t at2 = wide.Data(Bytes(16, 0));
  wide.Directory({wide.Long(256, {2}), wide.Long(257, {2}), wide.Short(258, {32}), wide.Short(262, {3}),
                  wide.Long(273, {at2}), wide.Short(320, {0, 0, 0})});
  ImageHolder refused;
  EXPECT_EQ(Load(wide.File(), &refused), K_E_FORMAT);
}

TEST(TiffReader, InformationOnlyReadsSkipPixelChecks) {
  // Orientation 3 and JPEG compression are refused for pixels, not for headers.
  for (auto tag : {std::pair<uint16_t, uint64_t>{274, 3}, {259, 7}}) {
    TiffBuilder b;
    uint32_t at = b.Data(Bytes(4, 1));
    std::vector<TiffBuilder::Entry> e = {b.Long(256, {2}), b.Long(257, {2}), b.Short(258, {8}), b.Short(262, {1}),
                                         b.Long(273, {at}), b.Long(279, {4}), b.Short(tag.first, {tag.second}),
                                         b.Field(282, 5, {100, 1}), b.Short(296, {3}),
                                         b.Ascii(306, "2024:05:06 07:08:09")};
    // The tag under test falls in different places, 259 before 262 and 274 after 273, so the list
    // is sorted after it is built.
    std::sort(e.begin(), e.end(), [](const auto& a, const auto& c) { return a.Tag < c.Tag; });
    b.Directory(e);
    ImageHolder image;
    EXPECT_EQ(Load(b.File(), &image), K_E_NOT_SUPPORTED) << tag.first;
    TiffInfo info;
    // The same bytes pass once no pixels are asked for: DecodeNext then stops after the layout
    // check and does not reach the decoding step that refuses these values.
    ASSERT_EQ(LoadInfo(b.File(), &info), K_OK) << tag.first;
    EXPECT_STREQ(info.DateTime, "2024:05:06 07:08:09");
    EXPECT_EQ(info.XResolutionNumerator, 100u);
    TiffInfoFree(&info);
    // Freeing also resets the pointers, so info can be filled again or looked at without meeting a
    // stale one.
    EXPECT_EQ(info.DateTime, nullptr);
  }

  // ResolutionUnit 3 (centimetres): 100 per cm is 254 dpi.
  TiffBuilder r;
  uint32_t at = r.Data(Bytes(4, 1));
  // Resolutions are fractions, here 100/1 and 50/2 per centimetre. Times 2.54 that is 254 and 63.5
  // dpi.
  r.Directory({r.Long(256, {2}), r.Long(257, {2}), r.Short(258, {8}), r.Short(262, {1}), r.Long(273, {at}),
               r.Field(282, 5, {100, 1}), r.Field(283, 5, {50, 2}), r.Short(296, {3})});
  ImageHolder image;
  ASSERT_EQ(Load(r.File(), &image), K_OK);
  EXPECT_FLOAT_EQ(image->HorzResolution, 254.0f);
  EXPECT_FLOAT_EQ(image->VertResolution, 63.5f);

  // A DateTime with hyphens fails, but only when the record is read.
  TiffBuilder d;
  uint32_t at3 = d.Data(Bytes(4, 1));
  d.Directory({d.Long(256, {2}), d.Long(257, {2}), d.Short(258, {8}), d.Short(262, {1}), d.Long(273, {at3}),
               d.Ascii(306, "2024-05-06 07:08:09")});
  TiffInfo info;
  // The date is checked while the record's fields are read. The load below passes no record, so
  // the entry is skipped and the same file gives its image.
  EXPECT_EQ(LoadInfo(d.File(), &info), K_E_FORMAT);
  ImageHolder plain;
  EXPECT_EQ(Load(d.File(), &plain), K_OK);
}

TEST(TiffReader, LzwStripsNeedByteCountsAndUnknownFieldsAreKept) {
  TiffBuilder b;
  uint32_t at = b.Data(Bytes{0x80, 0x00, 0x00});  // a Clear code and nothing else
  // There is no StripByteCounts entry. The size of an uncompressed strip follows from the image's
  // dimensions, but that of an LZW strip does not, so the file is refused.
  b.Directory({b.Long(256, {2}), b.Long(257, {2}), b.Short(258, {8}), b.Short(259, {5}), b.Short(262, {1}),
               b.Long(273, {at})});
  ImageHolder image;
  EXPECT_EQ(Load(b.File(), &image), K_E_FORMAT);

  TiffBuilder u;
  uint32_t at2 = u.Data(Bytes(4, 3));
  // The second 256 entry repeats the tag before it. Equal neighbours do not break the ascending
  // order, so the directory is read on and the repeat is collected beside the unrecognised 700.
  u.Directory({u.Long(256, {2}), u.Long(256, {9}), u.Long(257, {2}), u.Short(258, {8}), u.Short(262, {1}),
               u.Long(273, {at2}), u.Field(700, 1, {1, 2, 3, 4, 5, 6})});
  TiffInfo info;
  ASSERT_EQ(LoadInfo(u.File(), &info, K_TIFF_FLAG_UNKNOWN_FIELDS), K_OK);
  EXPECT_EQ(info.Width, 2u);  // the repeated tag is not taken as the width
  ASSERT_EQ(info.UnknownFieldCount, 2u);
  EXPECT_EQ(info.UnknownFields[0].Tag, 256);
  EXPECT_EQ(info.UnknownFields[1].Tag, 700);
  EXPECT_EQ(((uint8_t*)info.UnknownFields[1].Value.Data)[5], 6);
  TiffInfoFree(&info);
  // Without the flag the same two entries are passed over silently; they are not an error.
  ASSERT_EQ(LoadInfo(u.File(), &info), K_OK);
  EXPECT_EQ(info.UnknownFieldCount, 0u);
  TiffInfoFree(&info);
}

// Strips in the LZW of the writers before TIFF 6 (codes least significant bit
// first, widened late) decode to the same samples as TIFF 6 LZW.
TEST(TiffReader, OldStyleLzwStripsDecode) {
  const uint32_t width = 300, height = 40;
  Bytes samples;
  for (uint32_t y = 0; y < height; y++)
    for (uint32_t x = 0; x < width; x++) samples.push_back((uint8_t)((x * x + 7 * y) >> 3));
  // Both files carry Compression 5, so the tag does not say which packing follows. The streams
  // differ from the start: the opening Clear code makes the first byte 0x80 when written most
  // significant bit first and 0x00 the other way round.
  for (bool oldStyle : {false, true}) {
    TiffBuilder b;
    Bytes coded = LzwEncode(samples, oldStyle);
    uint32_t at = b.Data(coded);
    // One strip holds all 12000 samples, which keeps a single LZW stream running long enough for
    // its codes to widen, the point where the two styles differ by one code.
    b.Directory({b.Long(256, {width}), b.Long(257, {height}), b.Short(258, {8}), b.Short(259, {5}),
                 b.Short(262, {1}), b.Long(273, {at}), b.Short(277, {1}), b.Long(278, {height}),
                 b.Long(279, {(uint32_t)coded.size()})});
    ImageHolder image;
    ASSERT_EQ(Load(b.File(), &image), K_OK) << oldStyle;
    EXPECT_EQ(ImageRows(image), samples) << (oldStyle ? "old style" : "TIFF 6");
  }
}

TEST(TiffReader, ChunkSizesAreCheckedAgainstTheFile) {
  // A strip whose data would lie past the end of the file, and an image far larger than
  // its compressed data could ever produce: both refused before allocating.
  TiffBuilder b;
  uint32_t at = b.Data(Bytes(8, 0));
  // 4 x 2 pixels of 8 bits are 8 bytes, yet the strip claims 100000.
  b.Directory({b.Long(256, {4}), b.Long(257, {2}), b.Short(258, {8}), b.Short(262, {1}), b.Long(273, {at}),
               b.Long(279, {100000})});
  ImageHolder past;
  EXPECT_EQ(Load(b.File(), &past), K_E_FORMAT);  // uncompressed: the count must match the strip

  TiffBuilder huge;
  uint32_t at2 = huge.Data(Bytes(8, 0));
  // The image needs 3,600,000,000 bytes. PackBits yields at most 128 bytes for 2 bytes of input,
  // so the 8 bytes here can give no more than 512.
  huge.Directory({huge.Long(256, {60000}), huge.Long(257, {60000}), huge.Short(258, {8}), huge.Short(259, {32773}),
                  huge.Short(262, {1}), huge.Long(273, {at2}), huge.Long(279, {8})});
  ImageHolder big;
  EXPECT_EQ(Load(huge.File(), &big), K_E_FORMAT);

  // One tile of 2^31 x 2^31 pixels over a 16 x 16 image: a size past 64 bits, refused.
  TiffBuilder tile;
  uint32_t at3 = tile.Data(Bytes(8, 0));
  // At 6 bytes a pixel the tile takes 6 * 2^62 bytes, one and a half times 2^64; computed in 64
  // bits the product would wrap to 2^63. The side of 2^31 is a multiple of 16, so the check on
  // tile width does not catch it first.
  tile.Directory({tile.Long(256, {16}), tile.Long(257, {16}), tile.Short(258, {16, 16, 16}), tile.Short(259, {5}),
                  tile.Short(262, {2}), tile.Short(277, {3}), tile.Long(322, {0x80000000u}),
                  tile.Long(323, {0x80000000u}), tile.Long(324, {at3}), tile.Long(325, {8})});
  ImageHolder wide;
  EXPECT_EQ(Load(tile.File(), &wide), K_E_FORMAT);
}

// ---- Against the peers: files written by libtiff's tools, decoded by ImageMagick ----

struct PeerCase {
  const char* name;
  const char* source;  // "rgb", "gray", "gray16", "rgba", "palette", "bilevel"
  const char* tiffcp;  // options, or "" to keep the source file
};

// Shares one set of source files among the peer tests. They are made once for the suite, and the
// tests skip themselves when that did not work.
class TiffPeers : public ::testing::Test {
 protected:
  // Writes the six uncompressed files the tests start from. ok_ becomes true only if all the
  // commands succeed; without the shared pictures it stays false. The sizes are no multiples of
  // 16, so tiled copies have clipped edges: 67 columns make five tiles of 16, the last with 3
  // columns in use. The bilevel rows of 45 pixels end inside their sixth byte.
  static void SetUpTestSuite() {
    std::string color = KTest::DataFile("chicky_512.png"), gray = KTest::DataFile("box.png");
    if (color.empty() || gray.empty()) return;
    ok_ = RunPeer("/usr/bin/convert '" + color + "' -resize 67x45! -alpha off -compress none " + Temp("rgb.tif")) &&
          RunPeer("/usr/bin/convert '" + color + "' -resize 67x45! -compress none " + Temp("rgba.tif")) &&
          RunPeer("/usr/bin/convert '" + gray + "' -resize 53x41! -compress none " + Temp("gray.tif")) &&
          RunPeer("/usr/bin/convert '" + gray + "' -resize 53x41! -depth 16 -compress none " + Temp("gray16.tif")) &&
          RunPeer("/usr/bin/convert '" + color + "' -resize 40x30! -alpha off -colors 16 -type Palette -compress none " +
              Temp("palette.tif")) &&
          RunPeer("/usr/bin/convert '" + gray + "' -resize 45x33! -monochrome -compress none " + Temp("bilevel.tif"));
  }
  static bool ok_;
};
bool TiffPeers::ok_ = false;

TEST_F(TiffPeers, DecodesWhatLibtiffWritesPixelForPixel) {
  if (!ok_) GTEST_SKIP() << "shared data or peer tools missing";
  // Each case changes how tiffcp lays out the same pixels: compression, predictor, byte order,
  // tiles, separate planes, strip height or bit order. Strips of 7 rows split the 45 rows into
  // seven strips, the last with 3. Separate planes in 32 x 16 tiles give 3 x 3 tiles for each of
  // three planes, 27 in all.
  const PeerCase cases[] = {
      {"rgb none", "rgb", "-c none"},
      {"rgb lzw", "rgb", "-c lzw"},
      {"rgb lzw predictor", "rgb", "-c lzw:2"},
      {"rgb packbits", "rgb", "-c packbits"},
      {"rgb big-endian lzw predictor", "rgb", "-B -c lzw:2"},
      {"rgb tiles", "rgb", "-t -w 16 -l 32 -c lzw"},
      {"rgb planar", "rgb", "-p separate -c lzw:2"},
      {"rgb planar tiles big-endian", "rgb", "-B -p separate -t -w 32 -l 16 -c packbits"},
      {"rgb strips of 7 rows", "rgb", "-r 7 -c lzw"},
      {"rgba unassociated", "rgba", "-c lzw"},
      {"gray packbits", "gray", "-c packbits"},
      {"gray tiles", "gray", "-t -w 16 -l 16 -c none"},
      {"gray16 little-endian", "gray16", "-L -c lzw:2"},
      {"gray16 big-endian", "gray16", "-B -c lzw:2"},
      {"gray16 big-endian tiles", "gray16", "-B -t -w 16 -l 16 -c none"},
      {"palette", "palette", "-c lzw"},
      {"bilevel", "bilevel", "-c packbits"},
      {"bilevel fill order 2", "bilevel", "-f lsb2msb -c none"},
  };
  for (const PeerCase& c : cases) {
    std::string source = Temp(std::string(c.source) + ".tif");
    // The case's index in the array makes the file name unique; c must stay a reference for the
    // subtraction to be valid.
    std::string file = Temp(std::string("peer-") + std::to_string(&c - cases) + ".tif");
    ASSERT_TRUE(RunPeer(std::string("tiffcp ") + c.tiffcp + " " + source + " " + file)) << c.name;
    ImageHolder image;
    ASSERT_EQ(TiffLoadImageFromFileA(file.c_str(), &image), K_OK) << c.name;
    std::string kind = c.source;
    if (kind == "gray16") {
      // Compared as raw rows, without a conversion to another format, so both bytes of each sample
      // count. In the big-endian files with a predictor the samples have to be swapped before the
      // differences are summed, or carries would go into the wrong byte.
      EXPECT_EQ(ImageRows(image), PeerPixels(file, "gray", 16)) << c.name;
    } else if (kind == "gray" || kind == "bilevel") {
      EXPECT_EQ(PixelsAs(image, kpfGrayscale), PeerPixels(file, "gray")) << c.name;
    } else if (kind == "palette") {
      // The ColorMap holds 16-bit entries: compared exactly at that depth.
      EXPECT_EQ(PixelsAs(image, kpfRgb48), PeerPixels(file, "rgb", 16)) << c.name;
    } else if (kind == "rgba") {
      EXPECT_EQ(PixelsAs(image, kpfRgba), PeerPixels(file, "rgba")) << c.name;
    } else {
      EXPECT_EQ(PixelsAs(image, kpfRgb), PeerPixels(file, "rgb")) << c.name;
    }
  }
}

TEST_F(TiffPeers, MultiPageFilesAndFloatPredictor) {
  if (!ok_) GTEST_SKIP() << "shared data or peer tools missing";
  std::string multi = Temp("multi.tif");
  // Joins three sources into one file whose pages differ in size and pixel format, so nothing from
  // one page may carry over to the next.
  ASSERT_TRUE(RunPeer("tiffcp -c lzw " + Temp("rgb.tif") + " " + Temp("gray.tif") + " " + Temp("palette.tif") + " " +
                  multi));
  HKImageFile hFile = nullptr;
  // Opens and reads through the general image file functions, not the Tiff ones used above.
  ASSERT_EQ(KImageFileOpenA(multi.c_str(), nullptr, &hFile), K_OK);
  const char* expected[] = {"rgb", "gray", "palette"};
  for (const char* kind : expected) {
    ImageHolder image;
    ASSERT_EQ(KImageFileReadImage(hFile, &image), K_OK) << kind;
    ASSERT_NE(image.h, nullptr) << kind;
    std::string source = Temp(std::string(kind) + ".tif");
    // Colour and palette pages are compared at 16 bits per channel, which also keeps the full
    // depth of the palette's entries.
    if (std::string(kind) == "gray")
      EXPECT_EQ(PixelsAs(image, kpfGrayscale), PeerPixels(source, "gray")) << kind;
    else
      EXPECT_EQ(PixelsAs(image, kpfRgb48), PeerPixels(source, "rgb", 16)) << kind;
  }
  ImageHolder end;
  EXPECT_EQ(KImageFileReadImage(hFile, &end), K_OK);
  EXPECT_EQ(end.h, nullptr);
  KObjectFree(hFile);

  // 32-bit float samples with the floating-point predictor decode to the same values
  // as the uncompressed copy, which match the peer's reading.
  std::string plain = Temp("float.tif"), predicted = Temp("float-lzw3.tif");
  // ImageMagick reports libtiff's complaint about a tag it copies, yet writes the file.
  RunPeer("/usr/bin/convert " + Temp("gray.tif") + " -define quantum:format=floating-point -depth 32 -compress none " +
          plain);
  // The command's result is ignored above, so the file itself shows whether the conversion worked.
  ASSERT_FALSE(ReadFile(plain).empty());
  ASSERT_TRUE(RunPeer("tiffcp -c lzw:3 " + plain + " " + predicted));
  ImageHolder a, b;
  ASSERT_EQ(TiffLoadImageFromFileA(plain.c_str(), &a), K_OK);
  ASSERT_EQ(TiffLoadImageFromFileA(predicted.c_str(), &b), K_OK);
  EXPECT_EQ(KPixelFormatGetSampleType(b->PixelFormat), kpstFloat);
  // The predictor only rearranges and differences bytes, so the two copies must agree bit for bit;
  // no tolerance is needed here.
  EXPECT_EQ(ImageRows(a), ImageRows(b));
  Bytes peer = PeerPixels(plain, "gray", 16);
  Bytes ours = ImageRows(b);
  // Four bytes of float on this side stand against two bytes of 16-bit gray on the peer's.
  ASSERT_EQ(ours.size(), peer.size() * 2);
  for (size_t i = 0; i < peer.size() / 2; i++) {
    float v;
    std::memcpy(&v, ours.data() + 4 * i, 4);
    // The peer's sample is put together low byte first and scaled to 0..1: bytes 0x00 0x80 are
    // 32768, about 0.5. The tolerance of 1/4096 is about 16 steps of the 16-bit scale, which
    // leaves space for the peer's rounding.
    double ref = (peer[2 * i] | peer[2 * i + 1] << 8) / 65535.0;
    ASSERT_NEAR(v, ref, 1.0 / 4096) << i;
  }
}

}  // namespace
