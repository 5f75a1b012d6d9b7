/*
 * Tests the codec layer directly, without toolkit images. MakePlanes builds repeatable sample
 * planes, Planes::Image wraps them for EncodeMemory, and the decoded components are compared
 * sample by sample with the source. Further tests cover the capture resolution, the limit on
 * resolution levels, exchange with the OpenJPEG command-line tools and damaged input. Results are
 * compared with 0 for success, and errors are negative.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Jpeg2000Codec.h"
#include "TestData.h"

using namespace Kestrel::Jp2;

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// True when the command exits with 0; its output is thrown away.
bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

struct Planes {
  int width, height, components, bytes;
  std::vector<std::vector<uint8_t>> data;
  // The returned image points into data, so this object has to outlive it. The planes get no
  // subsampling: dx and dy keep their default of 1.
  EncodeImage Image(int precision, ColorSpace cs) const {
    EncodeImage image;
    image.width = width;
    image.height = height;
    image.precision = precision;
    image.colorSpace = cs;
    for (const auto& plane : data) image.planes.push_back({plane.data(), static_cast<ptrdiff_t>(width * bytes)});
    return image;
  }
};

// A slope in x and y with a little noise, offset by 40 per component so that swapped components
// would show. The fixed seed gives the same planes on each run.
Planes MakePlanes(int w, int h, int components, int bytes, int precision, unsigned seed) {
  std::mt19937 rng(seed);
  Planes p{w, h, components, bytes, {}};
  uint32_t mask = (1u << precision) - 1;
  for (int c = 0; c < components; c++) {
    std::vector<uint8_t> plane(static_cast<size_t>(w) * h * bytes);
    for (int i = 0; i < w * h; i++) {
      // The mask wraps values to the precision. In a 37 x 23 plane the last sample is at least 36
      // * 7 + 22 * 3 = 318, so 8-bit samples wrap and 16-bit ones use their high byte.
      uint32_t v = ((i % w) * 7 + (i / w) * 3 + c * 40 + rng() % 5) & mask;
      if (bytes == 1) plane[i] = static_cast<uint8_t>(v);
      else {
        uint16_t s = static_cast<uint16_t>(v);
        std::memcpy(&plane[2 * i], &s, 2);
      }
    }
    p.data.push_back(plane);
  }
  return p;
}

uint32_t Sample(const Planes& p, int c, int i) {
  if (p.bytes == 1) return p.data[c][i];
  uint16_t s;
  std::memcpy(&s, &p.data[c][2 * i], 2);
  return s;
}

// Rate 0 drops no data, and irreversible stays false by default; the default rate of 10 would lose
// some.
EncodeParameters Lossless() {
  EncodeParameters parameters;
  parameters.rates[0] = 0;
  return parameters;
}

TEST(Jpeg2000Codec, LosslessRoundTripsGrayRgbAnd16Bit) {
  // The 12-bit case is there for a precision that does not fill its two bytes.
  struct Case { int components, bytes, precision; ColorSpace cs; } cases[] = {
      {1, 1, 8, ColorSpace::Gray}, {3, 1, 8, ColorSpace::Srgb}, {1, 2, 16, ColorSpace::Gray},
      {4, 1, 8, ColorSpace::Srgb}, {1, 2, 12, ColorSpace::Gray}};
  for (const Case& c : cases) {
    // Odd sides make the halving in the wavelet levels uneven.
    Planes p = MakePlanes(37, 23, c.components, c.bytes, c.precision, 3);
    std::vector<uint8_t> file;
    ASSERT_EQ(EncodeMemory(p.Image(c.precision, c.cs), Lossless(), &file), 0);
    DecodedImage d;
    ASSERT_EQ(DecodeMemory(file.data(), file.size(), false, &d), 0);
    ASSERT_EQ(d.width, 37);
    ASSERT_EQ(d.components.size(), static_cast<size_t>(c.components));
    for (int k = 0; k < c.components; k++) {
      EXPECT_EQ(d.components[k].precision, c.precision);
      for (int i = 0; i < 37 * 23; i++) ASSERT_EQ(static_cast<uint32_t>(d.components[k].data[i]), Sample(p, k, i));
    }
  }
}

// The two axes differ, so an exchange of horizontal and vertical between writing and reading would
// be caught. Decoding with infoOnly shows that the resolution comes from the boxes alone.
TEST(Jpeg2000Codec, CaptureResolutionTravelsInTheHeader) {
  Planes p = MakePlanes(16, 16, 1, 1, 8, 1);
  EncodeImage image = p.Image(8, ColorSpace::Gray);
  image.horzDpi = 500;
  image.vertDpi = 300;
  std::vector<uint8_t> file;
  ASSERT_EQ(EncodeMemory(image, Lossless(), &file), 0);
  DecodedImage d;
  ASSERT_EQ(DecodeMemory(file.data(), file.size(), true, &d), 0);
  ASSERT_TRUE(d.boxes.hasCaptureResolution);
  EXPECT_NEAR(d.boxes.horzDpi, 500.0, 500.0 * 1e-6);
  EXPECT_NEAR(d.boxes.vertDpi, 300.0, 300.0 * 1e-6);
  ResolutionFraction f = FractionFromDpi(500);
  // N / D is the mantissa of 500 / 2.54 x 100 grid points per metre, to within 1e-7.
  double mantissa = 500 / 2.54 * 100 / std::pow(10.0, f.exponent);
  EXPECT_NEAR(double(f.numerator) / f.denominator, mantissa, 1e-7);

  // Without dpi no capture box is written, and the flag must stay false.
  std::vector<uint8_t> plain;
  ASSERT_EQ(EncodeMemory(p.Image(8, ColorSpace::Gray), Lossless(), &plain), 0);
  DecodedImage none;
  ASSERT_EQ(DecodeMemory(plain.data(), plain.size(), true, &none), 0);
  EXPECT_FALSE(none.boxes.hasCaptureResolution);
}

TEST(Jpeg2000Codec, TinyImagesGetAtLeastOneResolution) {
  EXPECT_EQ(ClampResolutions(0, 64, 64), 1);
  // 3 >> 1 is 1 and 3 >> 2 is 0, so two levels remain; 700 >> 5 is 21, so the six below are kept.
  EXPECT_EQ(ClampResolutions(6, 3, 40), 2);
  EXPECT_EQ(ClampResolutions(6, 1000, 700), 6);
  Planes p = MakePlanes(3, 2, 1, 1, 8, 2);
  EncodeParameters parameters;
  // Zero goes through EncodeMemory, which has to raise it to 1 before OpenJPEG sees it.
  parameters.numResolutions = 0;
  std::vector<uint8_t> file;
  EXPECT_EQ(EncodeMemory(p.Image(8, ColorSpace::Gray), parameters, &file), 0);
}

TEST(Jpeg2000Codec, InteroperatesWithOpenJpegTools) {
  // The tools are optional on a test machine, so their absence skips the test instead of failing
  // it.
  if (!Shell("command -v opj_compress") || !Shell("command -v opj_decompress")) GTEST_SKIP() << "OpenJPEG tools missing";
  std::string dir = KTest::TempDir();
  // Ours, read by opj_decompress.
  Planes p = MakePlanes(40, 30, 3, 1, 8, 4);
  std::vector<uint8_t> file;
  ASSERT_EQ(EncodeMemory(p.Image(8, ColorSpace::Srgb), Lossless(), &file), 0);
  WriteFile(dir + "/ours.jp2", file);
  ASSERT_TRUE(Shell("opj_decompress -i " + dir + "/ours.jp2 -o " + dir + "/ours.ppm"));
  std::vector<uint8_t> ppm = ReadFile(dir + "/ours.ppm");
  ASSERT_GE(ppm.size(), 40u * 30 * 3);
  // Counted back from the end, because the length of the text header is up to the tool that wrote
  // it.
  const uint8_t* rgb = ppm.data() + ppm.size() - 40 * 30 * 3;
  for (int i = 0; i < 40 * 30; i++)
    for (int c = 0; c < 3; c++) ASSERT_EQ(rgb[3 * i + c], p.data[c][i]);
  // Theirs, read here.
  ASSERT_TRUE(Shell("opj_compress -n 3 -i " + dir + "/ours.ppm -o " + dir + "/theirs.jp2"));
  std::vector<uint8_t> theirs = ReadFile(dir + "/theirs.jp2");
  DecodedImage d;
  ASSERT_EQ(DecodeMemory(theirs.data(), theirs.size(), false, &d), 0);
  ASSERT_EQ(d.components.size(), 3u);
  for (int i = 0; i < 40 * 30; i++)
    for (int c = 0; c < 3; c++) ASSERT_EQ(d.components[c].data[i], p.data[c][i]);
}

TEST(Jpeg2000Codec, RefusesWhatIsNotJp2) {
  // Read as a box, this has a length of 0x41414141, far beyond 200 bytes, so ReadHeaderBoxes
  // already says no.
  std::vector<uint8_t> junk(200, 0x41);
  DecodedImage d;
  EXPECT_LT(DecodeMemory(junk.data(), junk.size(), false, &d), 0);
  Planes p = MakePlanes(32, 32, 1, 1, 8, 5);
  std::vector<uint8_t> file;
  ASSERT_EQ(EncodeMemory(p.Image(8, ColorSpace::Gray), Lossless(), &file), 0);
  std::mt19937 rng(8);
  // Forty damaged copies, each with six bytes overwritten. The fixed seed makes a failing round
  // repeatable. The result is not checked, since some damage leaves a file that still decodes.
  for (int round = 0; round < 40; round++) {
    std::vector<uint8_t> broken = file;
    for (int e = 0; e < 6; e++) broken[rng() % broken.size()] = static_cast<uint8_t>(rng());
    // Every fourth round also cuts the file short, possibly to nothing.
    if (round % 4 == 0) broken.resize(rng() % broken.size());
    DecodedImage out;
    DecodeMemory(broken.data(), broken.size(), false, &out);  // must not crash or hang
  }
}

}  // namespace
