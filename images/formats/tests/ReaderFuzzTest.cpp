// Bounded mutation loops over real files, one per reader: damaged input must end in
// a result, never in a crash, a hang or an image larger than the file can justify.
// They run for a fixed time (under the sanitizers too) from a fixed seed.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "FormatTestSupport.h"
#include "KBmp.h"
#include "KPng.h"
#include "KTiff.h"

using namespace FormatTest;

namespace {

constexpr double kSecondsPerReader = 1.5;

Bytes Mutate(const Bytes& seed, std::mt19937& rng) {
  Bytes b = seed;
  static const uint32_t interesting[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF, 16, 4096};
  int edits = 1 + (int)(rng() % 6);
  for (int i = 0; i < edits && !b.empty(); i++) {
    size_t at = rng() % b.size();
    switch (rng() % 6) {
      case 0: b[at] ^= (uint8_t)(1u << (rng() % 8)); break;
      case 1: b[at] = (uint8_t)rng(); break;
      case 2: {
        uint32_t v = interesting[rng() % (sizeof interesting / sizeof *interesting)];
        for (int k = 0; k < 4 && at + k < b.size(); k++) b[at + k] = (uint8_t)(v >> (8 * k));
        break;
      }
      case 3: b.resize(at + 1); break;
      case 4: {
        size_t from = rng() % b.size(), n = std::min<size_t>(rng() % 64, b.size() - from);
        Bytes slice(b.begin() + (long)from, b.begin() + (long)(from + n));
        b.insert(b.begin() + (long)at, slice.begin(), slice.end());
        break;
      }
      default:
        // Header bytes matter most: aim a change at the first 128.
        b[at % std::min<size_t>(b.size(), 128)] = (uint8_t)rng();
        break;
    }
  }
  return b;
}

// Runs decode over mutated copies of the seeds for a fixed time; decode returns the
// image it made (or null) and the bound the file's size allows for its pixel bytes.
template <class Decode>
void Fuzz(const std::vector<Bytes>& seeds, uint64_t expansion, Decode decode) {
  ASSERT_FALSE(seeds.empty());
  std::mt19937 rng(20261218);
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kSecondsPerReader);
  int runs = 0, decoded = 0;
  while (std::chrono::steady_clock::now() < end) {
    const Bytes& seed = seeds[rng() % seeds.size()];
    Bytes input = Mutate(seed, rng);
    HKImage image = decode(input);
    runs++;
    if (image) {
      decoded++;
      size_t size = 0;
      ASSERT_EQ(KImageGetSize(image, &size), K_OK);
      ASSERT_LE((uint64_t)size, (uint64_t)input.size() * expansion + 65536) << "run " << runs;
      KObjectFree(image);
    }
  }
  EXPECT_GT(runs, 50);
  ::testing::Test::RecordProperty("runs", runs);
  ::testing::Test::RecordProperty("decoded", decoded);
}

Bytes Saved(KResult (*save)(HKImage, void**, uint32_t*), HKImage image) {
  void* buffer = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(save(image, &buffer, &length), K_OK);
  Bytes out((uint8_t*)buffer, (uint8_t*)buffer + length);
  KFree(buffer);
  return out;
}

TEST(ReaderFuzz, Bmp) {
  std::vector<Bytes> seeds;
  for (KPixelFormat f : {kpfRgb, kpfRgba, kpfIndexed4, kpfIndexed1, kpfGrayscale}) {
    ImageHolder image(PatternImage(f, 21, 13, f));
    seeds.push_back(Saved(BmpSaveImageToMemory, image));
  }
  ImageHolder rgb(PatternImage(kpfRgb, 9, 7));
  for (uint32_t code : {K_BMP_WRITE_16_565_FIELDS, K_BMP_WRITE_16_1555_FIELDS, K_BMP_WRITE_32_FIELDS}) {
    BmpOptions options{code, K_FALSE};
    void* buffer = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(BmpSaveImageToMemoryEx(rgb, &options, &buffer, &length), K_OK);
    seeds.emplace_back((uint8_t*)buffer, (uint8_t*)buffer + length);
    KFree(buffer);
  }
  // A run-length file: 4 x 3 RLE8 with runs, a literal, a delta and the end escape.
  Bytes rle = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 70, 0, 0, 0, 40, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0, 1, 0, 8, 0,
               1, 0, 0, 0, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 4; i++) rle.insert(rle.end(), {(uint8_t)(60 * i), (uint8_t)(30 * i), 9, 0});
  rle.insert(rle.end(), {4, 1, 0, 0, 0, 3, 2, 3, 1, 0, 0, 2, 1, 1, 2, 2, 0, 1});
  seeds.push_back(rle);
  Fuzz(seeds, 2048, [](const Bytes& in) {
    HKImage image = nullptr;
    BmpInfo info;
    if (BmpLoadImageFromMemoryEx(in.data(), (uint32_t)in.size(), 0, &info, &image) >= 0) BmpInfoFree(&info);
    return image;
  });
}

TEST(ReaderFuzz, Tiff) {
  std::vector<Bytes> seeds;
  std::string color = KTest::DataFile("chicky_512.png");
  if (!color.empty()) {
    // Real files from libtiff's own writer: LZW with the predictor, and big-endian tiles.
    std::string base = Temp("fuzz-base.tif");
    const char* copies[] = {"-c lzw:2", "-B -t -w 16 -l 16 -c packbits", "-p separate -c lzw"};
    if (RunPeer("/usr/bin/convert '" + color + "' -resize 24x20! -alpha off -compress none " + base))
      for (const char* options : copies) {
        std::string out = Temp("fuzz-" + std::to_string(seeds.size()) + ".tif");
        if (RunPeer(std::string("tiffcp ") + options + " " + base + " " + out)) seeds.push_back(ReadFile(out));
      }
  }
  for (bool big : {false, true}) {
    TiffBuilder b(big);
    // PackBits strips of a 6 x 4 gray image, two pages, a tiled LZW page.
    Bytes strip = {0xFD, 7, 2, 1, 2, 3};
    uint32_t s0 = b.Data(strip), s1 = b.Data(strip);
    b.Directory({b.Long(256, {6}), b.Long(257, {4}), b.Short(258, {8}), b.Short(259, {32773}), b.Short(262, {1}),
                 b.Long(273, {s0, s1}), b.Long(278, {2}), b.Long(279, {6, 6}), b.Ascii(305, "fuzz")});
    // Codes of 9 bits: Clear, then bytes and repeats of the strings just made.
    Bytes lzw = {0x80, 0x00, 0x20, 0x18, 0x0C, 0x06, 0x02, 0x01, 0x40, 0x60, 0x38, 0x20, 0x12, 0x0A, 0x05, 0x80};
    uint32_t t = b.Data(lzw);
    b.Directory({b.Long(256, {16}), b.Long(257, {16}), b.Short(258, {8}), b.Short(259, {5}), b.Short(262, {1}),
                 b.Short(317, {2}), b.Long(322, {16}), b.Long(323, {16}), b.Long(324, {t}),
                 b.Long(325, {(uint64_t)lzw.size()})});
    seeds.push_back(b.File());
  }
  HKImageFormat tiff = nullptr;
  ASSERT_EQ(KImageFormatGetTiff(&tiff), K_OK);
  Fuzz(seeds, 4096, [tiff](const Bytes& in) {
    // Every page of the file, through an image file; the first one is returned.
    HKImage first = nullptr;
    HKImageFile hFile = nullptr;
    if (KImageFormatOpenFileFromMemory(tiff, in.data(), (uint32_t)in.size(), &hFile) < 0) return first;
    for (int page = 0; page < 64; page++) {
      HKImage image = nullptr;
      TiffInfo info{};  // left as it is at the end of the file
      KResult r = TiffImageFileReadImage(hFile, K_TIFF_FLAG_UNKNOWN_FIELDS, &info, &image);
      TiffInfoFree(&info);
      if (r < 0 || !image) break;
      if (!first) first = image;
      else KObjectFree(image);
    }
    KObjectFree(hFile);
    return first;
  });
}

TEST(ReaderFuzz, Png) {
  std::vector<Bytes> seeds;
  for (KPixelFormat f : {kpfRgb, kpfRgba64, kpfIndexed4, kpfMonochrome, (KPixelFormat)0x00302101}) {
    ImageHolder image(PatternImage(f, 19, 11, f));
    void* buffer = nullptr;
    uint32_t length = 0;
    PngOptions options{f == kpfRgb ? K_TRUE : K_FALSE, 6};
    ASSERT_EQ(PngSaveImageToMemoryEx(image, &options, &buffer, &length), K_OK);
    seeds.emplace_back((uint8_t*)buffer, (uint8_t*)buffer + length);
    KFree(buffer);
  }
  Fuzz(seeds, 1100, [](const Bytes& in) {
    HKImage image = nullptr;
    PngInfo info;
    PngLoadImageFromMemoryEx(in.data(), (uint32_t)in.size(), 0, &info, &image);
    return image;
  });
}

}  // namespace
