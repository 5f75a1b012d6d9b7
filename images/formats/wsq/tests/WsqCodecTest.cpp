#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "KMemory.h"
#include "TestData.h"
#include "WsqCodestream.h"

using namespace Kestrel::Wsq;

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> data;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return data;
  std::fseek(f, 0, SEEK_END);
  data.resize(static_cast<size_t>(std::ftell(f)));
  std::fseek(f, 0, SEEK_SET);
  if (std::fread(data.data(), 1, data.size(), f) != data.size()) data.clear();
  std::fclose(f);
  return data;
}

// Gray bytes of a picture, through ImageMagick (the reference images are RGB with R = G = B).
std::vector<uint8_t> GrayPixels(const std::string& png) {
  std::string raw = KTest::TempDir() + "/ref.gray";
  std::string command = "convert '" + png + "' -colorspace gray -depth 8 gray:'" + raw + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  return ReadFile(raw);
}

struct Decoded {
  std::vector<uint8_t> pixels;
  int width = 0, height = 0, depth = 0, ppi = 0, lossy = 0;
  KResult result = 0;
};

Decoded Decode(const std::vector<uint8_t>& file) {
  Decoded d;
  uint8_t* pixels = nullptr;
  d.result = WsqDecodeMemory(&pixels, &d.width, &d.height, &d.depth, &d.ppi, &d.lossy, file.data(),
                             static_cast<int32_t>(file.size()));
  if (d.result >= 0) {
    d.pixels.assign(pixels, pixels + static_cast<size_t>(d.width) * d.height);
    KFree(pixels);
  }
  return d;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& pixels, int w, int h, float rate, int ppi = 500,
                            const char* comment = nullptr) {
  uint8_t* out = nullptr;
  int32_t length = 0;
  KResult r = WsqEncodeMemory(&out, &length, rate, pixels.data(), w, h, 8, ppi, comment);
  EXPECT_GE(r, 0);
  if (r < 0) return {};
  std::vector<uint8_t> file(out, out + length);
  KFree(out);
  return file;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); i++) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  double mse = sum / a.size();
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

class WsqReference : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(WsqReference, DecodesAsTheIndependentDecoderDoes) {
  KTEST_REQUIRE_DATA(wsq, GetParam().first);
  KTEST_REQUIRE_DATA(png, GetParam().second);
  std::vector<uint8_t> expected = GrayPixels(png);
  ASSERT_FALSE(expected.empty()) << "ImageMagick could not read " << png;
  Decoded d = Decode(ReadFile(wsq));
  ASSERT_GE(d.result, 0);
  ASSERT_EQ(d.pixels.size(), expected.size());
  EXPECT_EQ(d.depth, 8);
  EXPECT_EQ(d.lossy, 1);
  int worst = 0;
  size_t off = 0;
  for (size_t i = 0; i < expected.size(); i++) {
    int diff = std::abs(int(d.pixels[i]) - int(expected[i]));
    if (diff > worst) worst = diff;
    if (diff > 1) off++;
  }
  EXPECT_LE(worst, 1) << off << " pixels differ by more than one grey level";
}

INSTANTIATE_TEST_SUITE_P(Files, WsqReference,
                         ::testing::Values(std::make_pair("sample.wsq", "sample-wsq-decoded.png"),
                                           std::make_pair("fp-1.wsq", "fp-1-decoded.png"),
                                           std::make_pair("fp-2.wsq", "fp-2-decoded.png")),
                         [](const auto& info) {
                           std::string name = info.param.first;
                           return name.substr(0, name.find('.')) == "fp-1" ? std::string("fp1")
                                  : name.substr(0, name.find('.')) == "fp-2" ? std::string("fp2")
                                                                           : std::string("sample");
                         });

TEST(WsqScaled, NumbersAreWrittenWithTheLargestExponent) {
  struct Case { float value; bool wide; int exponent; uint32_t mantissa; } cases[] = {
      {3.5f, false, 4, 35000}, {0.0004f, false, 8, 40000}, {0.0f, false, 0, 0},
      {0.8526986837387085f, true, 9, 852698573},
      // 65534.6 at exponent 4 would round onto the limit: one digit less.
      {6.55346f, false, 3, 6553},
      // Beyond any exponent: a mantissa the writers refuse, never a tenth of it.
      {100000.0f, false, 0, 65535}};
  for (const Case& c : cases) {
    uint8_t e;
    uint32_t m;
    WsqScaleValue(c.value, c.wide, &e, &m);
    EXPECT_EQ(e, c.exponent) << c.value;
    EXPECT_EQ(m, c.mantissa) << c.value;
  }
  EXPECT_FLOAT_EQ(WsqUnscaleValue(4, 35000), 3.5f);
}

TEST(WsqSymbols, RunsAndCoefficientsUseTheirSymbols) {
  std::vector<int16_t> indices(70000, 0);
  indices.push_back(74);
  indices.push_back(-73);
  indices.push_back(75);
  indices.push_back(-74);
  indices.push_back(300);
  int32_t counts[257];
  WsqCountSymbols(counts, indices.data(), static_cast<int32_t>(indices.size()), 74, 100);
  EXPECT_EQ(counts[106], 2);  // 65535 and 4465
  EXPECT_EQ(counts[254], 1);
  EXPECT_EQ(counts[107], 1);
  EXPECT_EQ(counts[101], 1);
  EXPECT_EQ(counts[102], 1);
  EXPECT_EQ(counts[103], 1);
}

std::vector<uint8_t> Fingerprint(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0, 6);
  std::vector<uint8_t> p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      double r = std::hypot(x - w / 2.0, y - h / 2.0);
      double v = 128 + 90 * std::sin(r / 3.0) + noise(rng);
      p[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
    }
  return p;
}

TEST(WsqRoundTrip, FilesHaveTheirMarkersAndDecodeBack) {
  std::vector<uint8_t> pixels = Fingerprint(300, 260, 3);
  for (float rate : {0.75f, 2.25f}) {
    std::vector<uint8_t> file = Encode(pixels, 300, 260, rate, 500);
    ASSERT_GT(file.size(), 4u);
    EXPECT_EQ(file[0], 0xFF);
    EXPECT_EQ(file[1], 0xA0);
    EXPECT_EQ(file[2], 0xFF);
    EXPECT_EQ(file[3], 0xA8);
    EXPECT_EQ(file[file.size() - 2], 0xFF);
    EXPECT_EQ(file[file.size() - 1], 0xA1);
    // In the entropy-coded data (from the first block on) every 0xFF is stuffed or a marker.
    size_t firstBlock = 0;
    for (size_t i = 0; i + 1 < file.size() && !firstBlock; i++)
      if (file[i] == 0xFF && file[i + 1] == 0xA3) firstBlock = i + 5;
    ASSERT_GT(firstBlock, 0u);
    for (size_t i = firstBlock; i + 1 < file.size(); i++) {
      if (file[i] != 0xFF) continue;
      EXPECT_TRUE(file[i + 1] == 0x00 || (file[i + 1] >= 0xA0 && file[i + 1] <= 0xA8)) << i;
      if (file[i + 1] == 0xA6) break;  // a table segment follows, not coded data
    }
    Decoded d = Decode(file);
    ASSERT_GE(d.result, 0);
    EXPECT_EQ(d.width, 300);
    EXPECT_EQ(d.height, 260);
    EXPECT_EQ(d.ppi, 500);
    double psnr = Psnr(pixels, d.pixels);
    EXPECT_GT(psnr, rate < 1 ? 25.0 : 32.0) << "rate " << rate;
    double bpp = file.size() * 8.0 / pixels.size();
    EXPECT_LT(bpp, rate * 1.6) << "rate " << rate;
  }
}

// Real pictures encoded at the two usual rates keep the quality those rates allow: a
// fingerprint (already WSQ-smoothed once) and a photograph with fine texture.
TEST(WsqRoundTrip, RealPicturesQualityAtUsualRates) {
  KTEST_REQUIRE_DATA(wsq, "fp-1.wsq");
  KTEST_REQUIRE_DATA(photo, "baboon.jpg");
  Decoded fingerprint = Decode(ReadFile(wsq));
  ASSERT_GE(fingerprint.result, 0);
  Decoded baboon;
  baboon.pixels = GrayPixels(photo);
  ASSERT_EQ(baboon.pixels.size(), 512u * 512u);
  baboon.width = baboon.height = 512;
  struct Case { const char* name; const Decoded* original; float rate; double minimum; } cases[] = {
      {"fingerprint", &fingerprint, 0.75f, 30.0}, {"fingerprint", &fingerprint, 2.25f, 38.0},
      {"baboon", &baboon, 0.75f, 20.0}, {"baboon", &baboon, 2.25f, 26.0}};
  for (const Case& c : cases) {
    const Decoded& original = *c.original;
    auto rate = std::make_pair(c.rate, c.minimum);
    std::vector<uint8_t> file = Encode(original.pixels, original.width, original.height, rate.first);
    Decoded back = Decode(file);
    ASSERT_GE(back.result, 0);
    double psnr = Psnr(original.pixels, back.pixels);
    double bpp = file.size() * 8.0 / original.pixels.size();
    std::printf("WSQ %s at %.2f bpp requested: %.3f bpp written, PSNR %.2f dB\n", c.name, rate.first, bpp, psnr);
    EXPECT_GT(psnr, rate.second);
  }
}

TEST(WsqRoundTrip, SmallNoisyAndUniformPicturesEncode) {
  std::mt19937 rng(1);
  std::vector<uint8_t> noisy(24 * 20);
  for (uint8_t& v : noisy) v = static_cast<uint8_t>(rng());
  std::vector<uint8_t> file = Encode(noisy, 24, 20, 8.0f, -1);
  ASSERT_FALSE(file.empty());
  Decoded d = Decode(file);
  ASSERT_GE(d.result, 0);
  EXPECT_EQ(d.ppi, -1);

  std::vector<uint8_t> uniform(64 * 48, 77);
  Decoded u = Decode(Encode(uniform, 64, 48, 0.75f));
  ASSERT_GE(u.result, 0);
  for (uint8_t v : u.pixels) ASSERT_EQ(v, 77);
}

double MeanAbsoluteError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); i++) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / a.size();
}

// Smooth ramps leave only a few subbands to code, at so high a rate per
// coefficient that the bins came out finer than 16-bit indices can count: the
// pictures decoded nearly flat, 26 to 36 grey levels off on average.
TEST(WsqRoundTrip, SmoothRampsKeepTheirShape) {
  const int w = 256, h = 256;
  struct Ramp { const char* name; int dx, dy; } ramps[] = {{"horizontal", 1, 0}, {"diagonal", 1, 1}};
  for (const Ramp& ramp : ramps) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
    int span = ramp.dx * (w - 1) + ramp.dy * (h - 1);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        pixels[static_cast<size_t>(y) * w + x] =
            static_cast<uint8_t>(std::lround(40.0 + 160.0 * (ramp.dx * x + ramp.dy * y) / span));
    Decoded d = Decode(Encode(pixels, w, h, 0.75f));
    ASSERT_GE(d.result, 0) << ramp.name;
    EXPECT_LT(MeanAbsoluteError(pixels, d.pixels), 1.5) << ramp.name;
    EXPECT_GT(Psnr(pixels, d.pixels), 40.0) << ramp.name;
  }
}

// A higher rate must never cost quality: at 8 bits per pixel the bins of an
// ordinary picture used to overflow the 16-bit indices and wreck it.
TEST(WsqRoundTrip, HigherRatesNeverLoseQuality) {
  std::vector<uint8_t> pixels = Fingerprint(300, 260, 3);
  double previous = 0;
  for (float rate : {0.75f, 2.25f, 8.0f}) {
    Decoded d = Decode(Encode(pixels, 300, 260, rate));
    ASSERT_GE(d.result, 0) << rate;
    double psnr = Psnr(pixels, d.pixels);
    EXPECT_GT(psnr, previous - 0.2) << "rate " << rate;
    previous = psnr;
  }
  EXPECT_GT(previous, 36.0);
}

// Narrow or short pictures have subbands one or two coefficients across, whose
// central measuring region is empty or a sample or two; such subbands used to be
// left out and the pictures came back at 12 to 26 dB at any rate. They must keep the quality of a
// wide picture of the same pattern (33, 37.5 and 38.4 dB at 300 x 260).
TEST(WsqRoundTrip, NarrowPicturesKeepTheirQuality) {
  struct Size { int width, height; } sizes[] = {{16, 16}, {16, 30},  {20, 96}, {32, 96},
                                                {46, 44}, {67, 30},  {16, 256}, {256, 16}};
  struct Rate { float rate; double minimum; } rates[] = {{0.75f, 30.0}, {2.25f, 35.0}, {8.0f, 36.0}};
  for (const Size& size : sizes)
    for (const Rate& rate : rates) {
      std::vector<uint8_t> pixels = Fingerprint(size.width, size.height, 3);
      Decoded d = Decode(Encode(pixels, size.width, size.height, rate.rate));
      ASSERT_GE(d.result, 0) << size.width << "x" << size.height;
      EXPECT_GT(Psnr(pixels, d.pixels), rate.minimum)
          << size.width << "x" << size.height << " at " << rate.rate << " bpp";
    }
}

// Offset of the n-th SOB marker (0-based) in a written file.
size_t BlockMarker(const std::vector<uint8_t>& file, int n) {
  for (size_t i = 0; i + 1 < file.size(); i++)
    if (file[i] == 0xFF && file[i + 1] == 0xA3 && n-- == 0) return i;
  return 0;
}

TEST(WsqDecode, UndefinedTablesFallBackAndLateCommentsAreSkipped) {
  std::vector<uint8_t> pixels = Fingerprint(120, 100, 8);
  std::vector<uint8_t> good = Encode(pixels, 120, 100, 1.0f);
  Decoded reference = Decode(good);
  ASSERT_GE(reference.result, 0);
  // The first block names table 5, which the file never defines: table 0 serves.
  std::vector<uint8_t> table5 = good;
  size_t sob = BlockMarker(table5, 0);
  ASSERT_GT(sob, 0u);
  table5[sob + 4] = 5;
  Decoded fallback = Decode(table5);
  ASSERT_GE(fallback.result, 0);
  EXPECT_EQ(fallback.pixels, reference.pixels);
  // A comment after the third block, before EOI.
  std::vector<uint8_t> late = good;
  const uint8_t comment[] = {0xFF, 0xA8, 0x00, 0x05, 'a', 'b', 'c'};
  late.insert(late.end() - 2, comment, comment + sizeof(comment));
  Decoded withComment = Decode(late);
  ASSERT_GE(withComment.result, 0);
  EXPECT_EQ(withComment.pixels, reference.pixels);
}

TEST(WsqDecode, RefusesBrokenFiles) {
  std::vector<uint8_t> good = Encode(Fingerprint(128, 128, 5), 128, 128, 0.75f);
  ASSERT_FALSE(good.empty());
  std::vector<uint8_t> noSoi = good;
  noSoi[1] = 0xD8;
  EXPECT_LT(Decode(noSoi).result, 0);
  std::vector<uint8_t> cut(good.begin(), good.end() - 40);
  EXPECT_LT(Decode(cut).result, 0);
  std::vector<uint8_t> noEoi(good.begin(), good.end() - 2);
  EXPECT_LT(Decode(noEoi).result, 0);
  EXPECT_LT(Decode({}).result, 0);
}

// A small picture whose frame header claims a height of 63504: the decoder must
// either produce that frame or refuse, and never write outside its image.
TEST(WsqDecode, TallFrameHeaderStaysInsideTheImage) {
  std::vector<uint8_t> file = Encode(Fingerprint(16, 16, 4), 16, 16, 2.25f);
  size_t sof = 0;
  for (size_t i = 0; i + 1 < file.size() && !sof; i++)
    if (file[i] == 0xFF && file[i + 1] == 0xA2) sof = i;
  ASSERT_GT(sof, 0u);
  file[sof + 6] = 0xF8;  // marker, length, black, white, then the height
  file[sof + 7] = 0x10;
  Decoded d = Decode(file);
  if (d.result >= 0) {
    EXPECT_EQ(d.width, 16);
    EXPECT_EQ(d.height, 63504);
  }
}

// Pictures beyond 32767 rows encode and decode back to their size, as well as a
// short picture of the same width does.
TEST(WsqRoundTrip, TallPicturesEncode) {
  const int w = 16;
  double shortPsnr = 0;
  for (int h : {1000, 50000}) {
    std::vector<uint8_t> pixels = Fingerprint(w, h, 6);
    std::vector<uint8_t> file = Encode(pixels, w, h, 0.75f);
    ASSERT_FALSE(file.empty());
    Decoded d = Decode(file);
    ASSERT_GE(d.result, 0);
    EXPECT_EQ(d.width, w);
    EXPECT_EQ(d.height, h);
    double psnr = Psnr(pixels, d.pixels);
    if (h == 1000) shortPsnr = psnr;
    else EXPECT_GT(psnr, shortPsnr - 1.0);
  }
}

void MutateAndDecode(const std::vector<uint8_t>& base, int rounds, unsigned seed) {
  std::mt19937 rng(seed);
  for (int round = 0; round < rounds; round++) {
    std::vector<uint8_t> file = base;
    int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; e++) {
      size_t at = rng() % (round % 3 == 0 ? std::min<size_t>(600, file.size()) : file.size());
      file[at] = static_cast<uint8_t>(rng());
    }
    if (round % 5 == 0) file.resize(rng() % file.size());
    Decoded d = Decode(file);
    if (d.result >= 0) {
      EXPECT_EQ(d.pixels.size(), static_cast<size_t>(d.width) * d.height);
    }
  }
}

// Mutated files must fail or decode, never crash, hang or over-allocate.
TEST(WsqDecode, SurvivesMutatedFiles) {
  MutateAndDecode(Encode(Fingerprint(160, 120, 9), 160, 120, 1.0f), 150, 11);
  KTEST_REQUIRE_DATA(wsq, "fp-1.wsq");
  MutateAndDecode(ReadFile(wsq), 4, 12);
}

}  // namespace
