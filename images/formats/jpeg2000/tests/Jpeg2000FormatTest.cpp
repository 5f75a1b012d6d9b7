/*
 * Tests the module's public functions on toolkit images: option profiles, saving, loading and the
 * error codes for files it does not take. Make fills an image with a pattern, SaveWith and
 * SaveLossless turn it into file bytes, and SamePixels or PnmSamples compares what comes back.
 * Several tests save a good file and then patch single header fields by offset, so that exactly
 * one property is wrong. The OpenJPEG command-line tools serve as an independent peer where they
 * are installed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KMemory.h"
#include "Jpeg2000Codec.h"
#include "KJpeg2000.h"
#include "KMemoryStream.h"
#include "MemoryPeak.h"
#include "TestData.h"

namespace {

// Frees the handle at the end of the scope, also when an ASSERT leaves the test early. One Image
// per handle: a copy would pass the same handle to KObjectFree twice.
struct Image {
  HKImage h = nullptr;
  ~Image() { KObjectFree(h); }
};

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Fills whole strides, padding included, with x * 3 + y + p * 50 modulo 256, where x counts bytes
// and not pixels. The plane term makes exchanged planes visible.
HKImage Make(KPixelFormat format, uint32_t w, uint32_t h, float dpi = 0) {
  HKImage image = nullptr;
  EXPECT_EQ(KImageCreate(format, w, h, 0, dpi, dpi, &image), 0);
  void* planes[16] = {};
  uint32_t stride = 0;
  KImageGetPlanes(image, planes);
  KImageGetStride(image, &stride);
  uint32_t planeCount = KPixelFormatGetPlaneCount(format);
  for (uint32_t p = 0; p < planeCount; p++)
    for (uint32_t y = 0; y < h; y++)
      for (uint32_t x = 0; x < stride; x++)
        static_cast<uint8_t*>(planes[p])[static_cast<size_t>(y) * stride + x] = static_cast<uint8_t>(x * 3 + y + p * 50);
  return image;
}

// Same rows in every plane (row padding aside).
bool SamePixels(HKImage a, HKImage b) {
  KPixelFormat fa, fb;
  uint32_t w, h, wb, hb, sa, sb;
  KImageGetPixelFormat(a, &fa);
  KImageGetPixelFormat(b, &fb);
  KImageGetWidth(a, &w);
  KImageGetHeight(a, &h);
  KImageGetWidth(b, &wb);
  KImageGetHeight(b, &hb);
  // Checked before the planes are touched, since the loop below uses the size and format of a for
  // both images.
  if (fa != fb || w != wb || h != hb) return false;
  KImageGetStride(a, &sa);
  KImageGetStride(b, &sb);
  void* pa[16] = {};
  void* pb[16] = {};
  KImageGetPlanes(a, pa);
  KImageGetPlanes(b, pb);
  // The bytes that hold pixels. The strides may differ between the two images, and so may what
  // lies in the padding.
  uint64_t row = KPixelFormatGetMinStride(fa, w);
  for (uint32_t p = 0; p < KPixelFormatGetPlaneCount(fa); p++)
    for (uint32_t y = 0; y < h; y++)
      if (std::memcmp(static_cast<uint8_t*>(pa[p]) + size_t(y) * sa, static_cast<uint8_t*>(pb[p]) + size_t(y) * sb, row))
        return false;
  return true;
}

// Copies the file into a vector and gives the module's buffer back with KFree, so callers have
// nothing to release.
std::vector<uint8_t> SaveWith(HKImage image, int32_t profile) {
  void* buffer = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(Jpeg2000SaveImageToMemoryWithProfile(image, profile, &buffer, &length), 0);
  std::vector<uint8_t> file(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + length);
  KFree(buffer);
  return file;
}

// Checks the options that each profile hands out, and that they depend on the image as well as on
// the profile.
TEST(Jpeg2000Format, ProfilesFillTheirOptions) {
  Image big, small, wide16, rgb;
  big.h = Make(kpfGrayscale, 1000, 700);
  small.h = Make(kpfGrayscale, 64, 64);
  Jpeg2000Options o{};
  ASSERT_EQ(Jpeg2000GetDefaultOptions(big.h, K_JPEG2000_PROFILE_FACE_LOSSY, &o), 0);
  EXPECT_EQ(o.NumResolutions, 4);
  EXPECT_EQ(o.NumLayers, 10);
  EXPECT_EQ(o.Irreversible, 1);
  // The same profile gives four levels at 1000 x 700 but 0 at 64 x 64; ClampResolutions takes 0 as
  // 1.
  ASSERT_EQ(Jpeg2000GetDefaultOptions(small.h, K_JPEG2000_PROFILE_FACE_LOSSY, &o), 0);
  EXPECT_EQ(o.NumResolutions, 0);
  ASSERT_EQ(Jpeg2000GetDefaultOptions(big.h, K_JPEG2000_PROFILE_FINGERPRINT_1000PPI, &o), 0);
  EXPECT_EQ(o.NumLayers, 9);
  EXPECT_EQ(o.ProgressionOrder, 2);
  // About 14.55 for the first of the nine layers.
  EXPECT_FLOAT_EQ(o.Rates[0], 160.0f / 11);
  wide16.h = Make(0x00401001u, 8, 8);  // 16-bit gray
  // The fingerprint profile is refused for 16-bit gray, while 8-bit gray was accepted above.
  EXPECT_EQ(Jpeg2000GetDefaultOptions(wide16.h, K_JPEG2000_PROFILE_FINGERPRINT_1000PPI, &o), K_E_FORMAT);
  rgb.h = Make(kpfRgb, 8, 8);
  ASSERT_EQ(Jpeg2000GetDefaultOptions(rgb.h, K_JPEG2000_PROFILE_FACE_LOSSLESS, &o), 0);
  EXPECT_EQ(o.Irreversible, 0);
  EXPECT_EQ(o.Rates[0], 0.0f);
  // An unknown profile number is not an error: it gives six levels and a rate of 10, the values
  // that EncodeParameters starts with.
  ASSERT_EQ(Jpeg2000GetDefaultOptions(rgb.h, 77, &o), 0);
  EXPECT_EQ(o.NumResolutions, 6);
  EXPECT_FLOAT_EQ(o.Rates[0], 10.0f);
  EXPECT_EQ(Jpeg2000GetDefaultOptions(nullptr, 0, &o), K_E_ARGUMENT_NULL);
  // Options without a layer are reported as a bad argument, not as an answer in ok.
  o.NumLayers = 0;
  KBool ok = K_FALSE;
  EXPECT_EQ(Jpeg2000CanWriteImage(rgb.h, &o, &ok), K_E_ARGUMENT);
}

// Like SaveWith, but with a rate in place of a profile; 0 means nothing is cut off.
std::vector<uint8_t> SaveLossless(HKImage image) {
  void* buffer = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(Jpeg2000SaveImageToMemoryWithRate(image, 0.0f, &buffer, &length), 0);
  std::vector<uint8_t> file(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + length);
  KFree(buffer);
  return file;
}

// Rate 0 (no truncation, reversible wavelet) gives back the same samples, for every
// kind of image the module writes.
TEST(Jpeg2000Format, LosslessRoundTrips) {
  // readAs is the format expected from loading. Interleaved RGB comes back planar, as the codec
  // works in component planes, and 4-bit gray comes back with 8 bits.
  struct Case { KPixelFormat format; KPixelFormat readAs; } cases[] = {
      {kpfGrayscale, kpfGrayscale}, {kpfPlanarRgb, kpfPlanarRgb}, {0x00401001u, 0x00401001u},
      {kpfRgb, kpfPlanarRgb}, {0x00201001u, kpfGrayscale} /* 4-bit gray goes as 8-bit */};
  for (const Case& c : cases) {
    Image image, back, expected;
    // The width of 33 is odd, so a row of 4-bit pixels takes 16.5 bytes and ends in the middle of
    // one.
    image.h = Make(c.format, 33, 21, 500);
    std::vector<uint8_t> file = SaveLossless(image.h);
    ASSERT_EQ(Jpeg2000LoadImageFromMemory(file.data(), static_cast<uint32_t>(file.size()), &back.h), 0);
    KPixelFormat format;
    ASSERT_EQ(KImageGetPixelFormat(back.h, &format), 0);
    EXPECT_EQ(format, c.readAs) << std::hex << c.format;
    // The reference is the source converted by the toolkit to the format that was read, so a
    // change of format is not taken for a loss.
    ASSERT_EQ(KImageCreateFromImage(format, 0, image.h, &expected.h), 0);
    EXPECT_TRUE(SamePixels(expected.h, back.h)) << std::hex << c.format;
    float dpi = 0;
    KImageGetHorzResolution(back.h, &dpi);
    // 500 dpi is stored exactly as 25/127 x 10^5 points per metre, which leaves just rounding to
    // float.
    EXPECT_NEAR(dpi, 500.0f, 1e-3);
  }
}

TEST(Jpeg2000Format, AlphaGoesAsFourComponentsAndNoResolutionWithoutDpi) {
  Image rgba, back;
  rgba.h = Make(kpfRgba, 16, 16, 0);
  std::vector<uint8_t> file = SaveWith(rgba.h, K_JPEG2000_PROFILE_FACE_LOSSLESS);
  ASSERT_EQ(Jpeg2000LoadImageFromMemory(file.data(), static_cast<uint32_t>(file.size()), &back.h), 0);
  KPixelFormat format;
  KImageGetPixelFormat(back.h, &format);
  // The alpha channel must survive as a channel of its own and still be marked as alpha.
  EXPECT_EQ(KPixelFormatGetChannelCount(format), 4u);
  EXPECT_EQ(KPixelFormatGetAlphaKind(format), 1u);
  // Starts at -1, so that the 0 expected below must have been written by the call.
  float dpi = -1;
  KImageGetHorzResolution(back.h, &dpi);
  EXPECT_EQ(dpi, 0.0f);
}

// Netpbm bytes of an 8-bit gray, 8-bit RGB or 16-bit gray image (samples big-endian).
std::vector<uint8_t> PnmSamples(HKImage image) {
  KPixelFormat format;
  uint32_t w, h;
  KImageGetPixelFormat(image, &format);
  KImageGetWidth(image, &w);
  KImageGetHeight(image, &h);
  Image packed;
  // Netpbm stores RGB interleaved, so planar images are repacked; 16-bit gray stays as it is.
  KPixelFormat as = format == 0x00401001u ? format : (KPixelFormatGetChannelCount(format) == 3 ? kpfRgb : kpfGrayscale);
  KImageCreateFromImage(as, 0, image, &packed.h);
  uint32_t stride;
  void* pixels = nullptr;
  KImageGetStride(packed.h, &stride);
  KImageGetPixels(packed.h, &pixels);
  uint64_t row = KPixelFormatGetMinStride(as, w);
  std::vector<uint8_t> out;
  for (uint32_t y = 0; y < h; y++) {
    const uint8_t* r = static_cast<uint8_t*>(pixels) + size_t(y) * stride;
    // Steps over whole samples. For 16-bit gray the two bytes are exchanged, from low byte first
    // in memory to the big-endian order of the file.
    for (uint64_t i = 0; i < row; i += (as == 0x00401001u ? 2 : 1)) {
      if (as == 0x00401001u) {
        out.push_back(r[i + 1]);
        out.push_back(r[i]);
      } else {
        out.push_back(r[i]);
      }
    }
  }
  return out;
}

// Files saved here must open in opj_decompress, and files made by opj_compress must load here.
// Lossy profiles just have to decode; the lossless one is also compared byte by byte, in both
// directions.
TEST(Jpeg2000Format, PeersReadOursAndWeReadTheirs) {
  if (!Shell("command -v opj_decompress") || !Shell("command -v opj_compress")) GTEST_SKIP() << "OpenJPEG tools missing";
  std::string dir = KTest::TempDir();
  struct Kind { KPixelFormat format; const char* extension; } kinds[] = {
      {kpfGrayscale, "pgm"}, {kpfPlanarRgb, "ppm"}, {0x00401001u, "pgm"}};
  for (const Kind& kind : kinds)
    for (int32_t profile : {K_JPEG2000_PROFILE_DEFAULT, K_JPEG2000_PROFILE_FINGERPRINT_1000PPI,
                            K_JPEG2000_PROFILE_FACE_LOSSY, K_JPEG2000_PROFILE_FACE_LOSSLESS}) {
      // ProfilesFillTheirOptions shows that this profile refuses 16-bit gray; here it is run for
      // 8-bit gray alone.
      if (profile == K_JPEG2000_PROFILE_FINGERPRINT_1000PPI && kind.format != kpfGrayscale) continue;
      Image image;
      image.h = Make(kind.format, 128, 96, 1000);
      // Format and profile are part of the name, so no case reads a file left by another.
      std::string name = dir + "/k" + std::to_string(kind.format) + "p" + std::to_string(profile);
      ASSERT_EQ(Jpeg2000SaveImageToFileWithProfileA(image.h, profile, (name + ".jp2").c_str()), 0);
      ASSERT_TRUE(Shell("opj_decompress -i " + name + ".jp2 -o " + name + "." + kind.extension)) << name;
      if (profile != K_JPEG2000_PROFILE_FACE_LOSSLESS) continue;
      std::vector<uint8_t> theirs = ReadFile(name + "." + kind.extension);
      std::vector<uint8_t> ours = PnmSamples(image.h);
      ASSERT_GE(theirs.size(), ours.size());
      // Compared from the end, which skips the text header of the file whatever its length.
      EXPECT_TRUE(std::equal(ours.begin(), ours.end(), theirs.end() - static_cast<ptrdiff_t>(ours.size()))) << name;
      // And back: the peer's lossless file of the same picture reads here unchanged.
      ASSERT_TRUE(Shell("opj_compress -n 3 -i " + name + "." + kind.extension + " -o " + name + ".theirs.jp2"));
      std::vector<uint8_t> file = ReadFile(name + ".theirs.jp2");
      Image back;
      ASSERT_EQ(Jpeg2000LoadImageFromMemory(file.data(), static_cast<uint32_t>(file.size()), &back.h), 0);
      EXPECT_EQ(PnmSamples(back.h), ours) << name;
    }
  // A 12-bit file from the peer loads as 16-bit gray stretched to the full range.
  std::string pgm = dir + "/twelve.pgm";
  {
    // The inner block closes the stream, and so flushes the file, before opj_compress opens it.
    std::ofstream out(pgm, std::ios::binary);
    out << "P5\n4 2\n4095\n";
    // A maximum of 4095 means 12 bits, and Netpbm stores samples above 255 as two bytes, high byte
    // first.
    uint16_t values[8] = {0, 4095, 2048, 1, 0, 0, 4095, 100};
    for (uint16_t v : values) out.put(char(v >> 8)).put(char(v & 0xFF));
  }
  ASSERT_TRUE(Shell("opj_compress -n 1 -i " + pgm + " -o " + dir + "/twelve.jp2"));
  std::vector<uint8_t> file = ReadFile(dir + "/twelve.jp2");
  Image back;
  ASSERT_EQ(Jpeg2000LoadImageFromMemory(file.data(), static_cast<uint32_t>(file.size()), &back.h), 0);
  KPixelFormat format;
  KImageGetPixelFormat(back.h, &format);
  EXPECT_EQ(format, 0x00401001u);
  void* pixels = nullptr;
  KImageGetPixels(back.h, &pixels);
  // 4095, the 12-bit maximum, must become 65535; a plain copy would leave 4095, and a shift by
  // four 65520.
  EXPECT_EQ(static_cast<uint16_t*>(pixels)[1], 65535);
  EXPECT_EQ(static_cast<uint16_t*>(pixels)[0], 0);
}

// A 4:2:0 sYCC file loads as full-size planar RGB: chroma widened and heightened,
// then turned into red, green and blue.
TEST(Jpeg2000Format, SubsampledSyccLoadsAsFullSizeRgb) {
  using namespace Kestrel::Jp2;
  const int w = 8, h = 6;
  // Halving 8 x 6 in both directions gives chroma planes of 4 x 3. Both are constant but for one
  // sample, away from the neutral 128, so that the conversion has a visible effect.
  std::vector<uint8_t> luma(w * h), cb(4 * 3, 100), cr(4 * 3, 180);
  for (int i = 0; i < w * h; i++) luma[i] = static_cast<uint8_t>(60 + i);
  cb[5] = 140;  // chroma sample (1, 1) covers pixels (2..3, 2..3)
  EncodeImage image;
  image.width = w;
  image.height = h;
  image.colorSpace = ColorSpace::Sycc;
  // After the pointer come the stride and then dx and dy; luma keeps the default of 1.
  image.planes = {{luma.data(), w}, {cb.data(), 4, 2, 2}, {cr.data(), 4, 2, 2}};
  EncodeParameters lossless;
  lossless.rates[0] = 0;
  // A single level means no wavelet step, which suits planes this small.
  lossless.numResolutions = 1;
  std::vector<uint8_t> file;
  ASSERT_EQ(EncodeMemory(image, lossless, &file), 0);
  Image back;
  ASSERT_EQ(Jpeg2000LoadImageFromMemory(file.data(), static_cast<uint32_t>(file.size()), &back.h), 0);
  KPixelFormat format;
  uint32_t width, stride;
  KImageGetPixelFormat(back.h, &format);
  KImageGetWidth(back.h, &width);
  KImageGetStride(back.h, &stride);
  EXPECT_EQ(format, kpfPlanarRgb);
  EXPECT_EQ(width, static_cast<uint32_t>(w));
  void* planes[16] = {};
  KImageGetPlanes(back.h, planes);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // A pixel takes the chroma sample at (x / 2, y / 2) as it is, without blending neighbours.
      // The changed sample cb[5] would show smoothing or a shift by one.
      double Y = luma[y * w + x], b = cb[(y / 2) * 4 + x / 2] - 128.0, r = cr[(y / 2) * 4 + x / 2] - 128.0;
      // Pixel (0, 0) has Y = 60, b = -28 and r = 52. That gives 132.90, 32.50 and 10.38, which
      // round to 133, 33 and 10.
      double expected[3] = {Y + 1.402 * r, Y - 0.34413 * b - 0.71414 * r, Y + 1.772 * b};
      for (int c = 0; c < 3; c++) {
        // Adding 0.5 and truncating rounds values from 0 up to the nearest; the next line brings
        // the rest into 0..255.
        int e = static_cast<int>(expected[c] + 0.5);
        e = e < 0 ? 0 : (e > 255 ? 255 : e);
        ASSERT_EQ(static_cast<uint8_t*>(planes[c])[y * stride + x], e) << x << "," << y << " c" << c;
      }
    }
}

// Two separate matters: a palette in the header is refused with its own error code, and loading
// from a stream starts where the stream stands and not at its beginning.
TEST(Jpeg2000Format, RefusesPalettesAndReadsFromTheStreamPosition) {
  Image gray;
  gray.h = Make(kpfGrayscale, 16, 16);
  std::vector<uint8_t> file = SaveWith(gray.h, K_JPEG2000_PROFILE_FACE_LOSSLESS);
  // A palette box placed into the header makes the file unreadable here.
  for (size_t i = 0; i + 8 <= file.size(); i++) {
    // A box type follows the four bytes of its length, so i is the start of the box once the type
    // matches at i + 4.
    if (std::memcmp(&file[i + 4], "jp2h", 4) != 0) continue;
    uint32_t length = (uint32_t(file[i]) << 24) | (uint32_t(file[i + 1]) << 16) | (uint32_t(file[i + 2]) << 8) | file[i + 3];
    std::vector<uint8_t> withPalette = file;
    // A box of just its 8-byte header. ReadHeaderContents looks at the type alone for a palette,
    // so no body is needed.
    const uint8_t box[] = {0, 0, 0, 8, 'p', 'c', 'l', 'r'};
    withPalette.insert(withPalette.begin() + static_cast<ptrdiff_t>(i + length), box, box + 8);
    // The length of jp2h must grow by the same 8 bytes, or the new box would lie behind the header
    // instead of inside it.
    length += 8;
    for (int b = 0; b < 4; b++) withPalette[i + b] = uint8_t(length >> (24 - 8 * b));
    Image none;
    EXPECT_EQ(Jpeg2000LoadImageFromMemory(withPalette.data(), static_cast<uint32_t>(withPalette.size()), &none.h),
              K_E_NOT_SUPPORTED);
    break;
  }
  // A loader that began at position 0 would read 0xEEEEEEEE as the first box length and fail.
  std::vector<uint8_t> padded(5, 0xEE);
  padded.insert(padded.end(), file.begin(), file.end());
  HKStream stream = nullptr;
  ASSERT_EQ(KMemoryStreamCreateFromReadOnlyBuffer(padded.data(), static_cast<uint32_t>(padded.size()), &stream), 0);
  ASSERT_EQ(KStreamSetPosition(stream, 5), 0);
  Image back;
  EXPECT_EQ(Jpeg2000LoadImageFromStream(stream, &back.h), 0);
  KObjectFree(stream);
  Image none;
  // As a box this has a length of 0x01010101, more than the 64 bytes there are.
  std::vector<uint8_t> junk(64, 1);
  EXPECT_EQ(Jpeg2000LoadImageFromMemory(junk.data(), 64, &none.h), K_E_FAILED);
}

// Offset of the first occurrence of a four-byte tag (a box type or a marker
// pair), or 0.
size_t Find(const std::vector<uint8_t>& file, const char* tag, size_t n = 4) {
  for (size_t i = 0; i + n <= file.size(); i++)
    if (std::memcmp(&file[i], tag, n) == 0) return i;
  // 0 can stand for "not found", because the tags looked for here do not open a JP2 file: a length
  // comes before even the first box type.
  return 0;
}

// Overwrites four existing bytes in big-endian order; the file keeps its size, so at + 4 must lie
// within it.
void PutU32(std::vector<uint8_t>& file, size_t at, uint32_t v) {
  for (int b = 0; b < 4; b++) file[at + b] = uint8_t(v >> (24 - 8 * b));
}

// A header announcing 65535 x 65535 in one tile over a couple of hundred bytes of
// codestream is refused at once, before OpenJPEG allocates the image; its header
// can still be read.
TEST(Jpeg2000Format, SizesTheCodestreamCannotHoldAreRefused) {
  Image gray;
  gray.h = Make(kpfGrayscale, 16, 16);
  std::vector<uint8_t> file = SaveWith(gray.h, K_JPEG2000_PROFILE_FACE_LOSSLESS);
  // Offset of the type, not of the box: the body with height and width starts four bytes on.
  size_t ihdr = Find(file, "ihdr");
  // The marker that opens the codestream's size segment. Two bytes of marker, two of length and
  // two of capabilities put the image width at offset 6.
  size_t siz = Find(file, "\xFF\x51", 2);
  ASSERT_GT(ihdr, 0u);
  ASSERT_GT(siz, 0u);
  // The sizes are stored in the header box and again in the codestream. Both are changed, so that
  // they agree and the file is not refused for a mismatch.
  PutU32(file, ihdr + 4, 65535);  // height, then width
  PutU32(file, ihdr + 8, 65535);
  // Offsets 14 and 18 hold the image origin and are left alone.
  for (size_t field : {6, 10, 22, 26}) PutU32(file, siz + field, 65535);  // image, then tile size
  const uint64_t before = KTest::PeakVirtualBytes();
  Image none;
  // 65535 x 65535 is about 4.3 billion samples, and 4096 for each byte of this short file come
  // nowhere near that.
  EXPECT_EQ(Jpeg2000LoadImageFromMemory(file.data(), static_cast<uint32_t>(file.size()), &none.h), K_E_FORMAT);
  EXPECT_EQ(none.h, nullptr);
  // The growth must stay below 256 MiB; at four bytes a sample the image alone would take about 16
  // GiB. This is what tells an early refusal from one after the allocation.
  EXPECT_LT(KTest::PeakVirtualBytes() - before, uint64_t(256) << 20);
  Jpeg2000Info info{};
  Image header;
  // K_TRUE asks for the header alone. Nothing is allocated for samples then, so the announced size
  // is returned as it stands.
  ASSERT_EQ(Jpeg2000DecodeMemory(file.data(), static_cast<uint32_t>(file.size()), &info, K_TRUE, &header.h), 0);
  EXPECT_EQ(info.Width, 65535);
  EXPECT_EQ(info.Height, 65535);
}

const KPixelFormat kGrayAlpha = 0x00302101u;  // eight-bit gray with straight alpha

// Two or four components in a colour space without a pixel format here (CMYK,
// an ICC profile) are an unsupported file, not a bad argument.
TEST(Jpeg2000Format, CmykAndIccFilesAreUnsupported) {
  // Each case saves a good file and changes one byte in its colour box. Four and two components
  // are both tried, since these counts could also be colour with alpha or gray with alpha.
  struct Case {
    const char* what;
    KPixelFormat format;
    size_t field;  // in the colour box's body: 0 the method, 3 the enumerated space
    uint8_t value;
  } cases[] = {{"CMYK with four components", kpfRgba, 6, 12},
               {"CMYK with two components", kGrayAlpha, 6, 12},
               {"ICC with four components", kpfRgba, 0, 2},
               {"ICC with two components", kGrayAlpha, 0, 2}};
  for (const Case& c : cases) {
    Image source;
    source.h = Make(c.format, 16, 16);
    std::vector<uint8_t> file = SaveWith(source.h, K_JPEG2000_PROFILE_FACE_LOSSLESS);
    // Find gives the offset of the type, so the body starts at colr + 4.
    size_t colr = Find(file, "colr");
    ASSERT_GT(colr, 0u) << c.what;
    // Field 6 is the last byte of the big-endian space at 3..6, which turns it into 12, and
    // FromEnumerated answers Unknown. Field 0 makes the method 2, so ReadHeaderContents records no
    // space and OpenJPEG's value is used.
    file[colr + 4 + c.field] = c.value;
    Image none;
    EXPECT_EQ(Jpeg2000LoadImageFromMemory(file.data(), static_cast<uint32_t>(file.size()), &none.h),
              K_E_NOT_SUPPORTED)
        << c.what;
  }
}

}  // namespace
