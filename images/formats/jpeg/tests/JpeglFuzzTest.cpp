/*
 * Feeds damaged lossless JPEG files to JpeglDecodeMemory and checks the result code of each kind
 * of damage. The input comes from Encode and is then cut short or patched at known offsets, or it
 * is built marker by marker when a test needs its own Huffman table. The last test mutates several
 * encoded seeds and pushes those that still decode on through colour choice and row output.
 */
#include <gtest/gtest.h>

#include "FuzzSupport.h"
#include "JpeglTestImages.h"

namespace {

using namespace JpeglTest;

TEST(JpeglDecoderRobustness, CutFilesAreReportedAsTruncated) {
  Raw raw = MakeImage(Kind::Natural, 64, 48, 3);
  EncodeSettings s;
  s.RestartRows = 8;
  Bytes file = Encode(raw, s);
  // Cut inside each part of the file: headers, the first scan, the last scan, before EOI.
  for (size_t cut : {(size_t)2, (size_t)40, file.size() / 3, file.size() / 2, file.size() - 100, file.size() - 3}) {
    // The last cut, size - 3, drops the two EOI bytes and one byte before them, so it must fail.
    // The later cut of just the two EOI bytes must succeed.
    Bytes part(file.begin(), file.begin() + cut);
    JpeglSamples samples;
    EXPECT_EQ(JpeglDecodeMemory(part.data(), part.size(), &samples), kJpeglTruncated) << "cut at " << cut;
    // A truncated file must leave no partly filled plane behind.
    EXPECT_TRUE(samples.Planes[0].empty());
  }
  // Without its EOI marker the file is still complete.
  Bytes noEoi(file.begin(), file.end() - 2);
  Raw back;
  ASSERT_EQ(Decode(noEoi, &back), 0);
  EXPECT_TRUE(back.Pixels == raw.Pixels);
}

TEST(JpeglDecoderRobustness, RefusesWhatItDoesNotDecode) {
  Raw raw = MakeImage(Kind::Natural, 16, 16, 3);
  Bytes file = Encode(raw, {});
  // Offset of the 0xFF of the SOF3 marker. From there the length is at +2, precision at +4, height
  // at +5 and +6, width at +7 and +8, and the first component's sampling factors at +11; the
  // changes below rely on these positions.
  size_t sof = 0;
  while (!(file[sof] == 0xFF && file[sof + 1] == 0xC3)) ++sof;
  struct Case {
    const char* what;
    void (*change)(Bytes&, size_t sof);
    int result;
  } cases[] = {
      {"arithmetic lossless frame", [](Bytes& b, size_t at) { b[at + 1] = 0xCB; }, kJpeglUnsupported},
      {"differential lossless frame", [](Bytes& b, size_t at) { b[at + 1] = 0xC7; }, kJpeglUnsupported},
      {"baseline frame", [](Bytes& b, size_t at) { b[at + 1] = 0xC0; }, kJpeglNotSof3},
      {"subsampled chroma", [](Bytes& b, size_t at) { b[at + 11] = 0x22; }, kJpeglUnsupported},
      {"height from a DNL marker", [](Bytes& b, size_t at) { b[at + 5] = b[at + 6] = 0; }, kJpeglUnsupported},
      {"precision 1", [](Bytes& b, size_t at) { b[at + 4] = 1; }, kJpeglCorrupt},
      {"no SOI", [](Bytes& b, size_t) { b[1] = 0xD9; }, kJpeglCorrupt},
      {"frame larger than its data", [](Bytes& b, size_t at) { b[at + 5] = b[at + 6] = 0xFF; }, kJpeglTruncated},
  };
  for (const Case& c : cases) {
    // Each case patches a fresh copy, so one change cannot hide the effect of the next.
    Bytes b = file;
    c.change(b, sof);
    JpeglSamples samples;
    EXPECT_EQ(JpeglDecodeMemory(b.data(), b.size(), &samples), c.result) << c.what;
  }
}

// A one-component lossless file written byte by byte, with the given DC table and
// entropy-coded data.
Bytes HandMadeFile(int precision, int width, int height, const std::vector<uint8_t>& counts,
                   const std::vector<uint8_t>& values, const Bytes& data) {
  // The frame length 11 is 8 fixed bytes plus 3 for the single component: id 1, sampling 1x1,
  // table 0.
  Bytes b = {0xFF, 0xD8, 0xFF, 0xC3, 0, 11, (uint8_t)precision, (uint8_t)(height >> 8), (uint8_t)height,
             (uint8_t)(width >> 8), (uint8_t)width, 1, 1, 0x11, 0};
  // The length counts itself (2), the class and id byte (1), the 16 code counts and the values;
  // nine values give 28.
  size_t dhtLength = 2 + 1 + 16 + values.size();
  Bytes dht = {0xFF, 0xC4, (uint8_t)(dhtLength >> 8), (uint8_t)dhtLength, 0x00};
  dht.insert(dht.end(), counts.begin(), counts.end());
  dht.insert(dht.end(), values.begin(), values.end());
  b.insert(b.end(), dht.begin(), dht.end());
  // One component with id 1 and DC table 0, predictor 1, no point transform.
  Bytes sos = {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 1, 0, 0};
  b.insert(b.end(), sos.begin(), sos.end());
  // The data goes in as given, without byte stuffing, so a caller that needs a 0xFF data byte must
  // add the 0x00 itself.
  b.insert(b.end(), data.begin(), data.end());
  b.push_back(0xFF);
  b.push_back(0xD9);
  return b;
}

// A one-bit code for category 17 beside codes up to 14 bits: the category is
// refused wherever its code appears, and the long codes still decode.
TEST(JpeglDecoderRobustness, ShortCodesOfMeaninglessCategoriesAreRefused) {
  // The counts add up to the nine values. Canonical assignment gives 0 to category 17, 100 to 110
  // to categories 6 to 8, then 1110, 11110, 111110 and 1111110 to 4, 5, 2 and 1. The 14-bit code
  // 11111110000000 is left for category 0.
  const std::vector<uint8_t> counts = {1, 0, 3, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0};
  const std::vector<uint8_t> values = {0x11, 6, 7, 8, 4, 5, 2, 1, 0};
  struct Case {
    const char* what;
    Bytes data;
    int result;
  } cases[] = {
      {"category 17 first", Bytes(16, 0x00), kJpeglCorrupt},
      // 14-bit code 11111110000000 (category 0) for both samples, then padding.
      {"long codes only", {0xFE, 0x03, 0xF8, 0x0F}, 0},
      {"category 17 after a long code", {0xFE, 0x00, 0x00, 0x00}, kJpeglCorrupt},
  };
  for (const Case& c : cases) {
    // A 2x1 image needs two codes. In the last case 0xFE 0x00 supplies the 14-bit code, and the
    // next zero bit is the code of category 17.
    Bytes file = HandMadeFile(8, 2, 1, counts, values, c.data);
    JpeglSamples samples;
    EXPECT_EQ(JpeglDecodeMemory(file.data(), file.size(), &samples), c.result) << c.what;
  }
}

TEST(JpeglDecoderRobustness, RestartMarkersMustMatchTheirInterval) {
  Raw raw = MakeImage(Kind::Natural, 20, 12, 1);
  EncodeSettings s;
  s.RestartRows = 3;
  const Bytes file = Encode(raw, s);
  // Zero can stand for not found, because offset 0 holds the SOI marker. The markers count up from
  // 0xD0, so 0xD1 is the second one and ends rows 3 to 5.
  size_t dri = 0, rst = 0;
  for (size_t i = 0; i + 1 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0xDD && !dri) dri = i;
    if (file[i] == 0xFF && file[i + 1] == 0xD1 && !rst) rst = i;
  }
  ASSERT_TRUE(dri && rst);
  // Three rows of 20 samples make an interval of 60, stored in the two bytes at dri + 4. Setting
  // the low byte to 61 ends the interval inside a row. Writing 0x00 after 0xFF turns the marker
  // into a stuffed data byte.
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
    int result;
  } cases[] = {
      {"interval that splits a row", dri + 5, 61, kJpeglUnsupported},
      {"marker out of sequence", rst + 1, 0xD3, kJpeglCorrupt},
      {"marker missing", rst + 1, 0x00, kJpeglCorrupt},
  };
  for (const Case& c : cases) {
    Bytes b = file;
    b[c.at] = c.value;
    JpeglSamples samples;
    EXPECT_EQ(JpeglDecodeMemory(b.data(), b.size(), &samples), c.result) << c.what;
  }
}

TEST(JpeglDecoderRobustness, BoundedMutationLoop) {
  // The seeds cover different decoder paths: restart intervals with predictor 7, three components
  // with default settings, and a point transform over noise.
  std::vector<Bytes> seeds;
  EncodeSettings restart;
  restart.RestartRows = 3;
  restart.Predictor = 7;
  seeds.push_back(Encode(MakeImage(Kind::Natural, 24, 18, 1), restart));
  seeds.push_back(Encode(MakeImage(Kind::Natural, 20, 12, 3), {}));
  EncodeSettings pt;
  pt.PointTransform = 2;
  pt.Predictor = 4;
  seeds.push_back(Encode(MakeImage(Kind::Noise, 9, 9, 3), pt));
  int decoded = 0;
  int rounds = FuzzSupport::Run(seeds, 2.0, 20000, [&](const Bytes& b) {
    JpeglSamples samples;
    int r = JpeglDecodeMemory(b.data(), b.size(), &samples);
    // A mutated file may give any result code; only a successful decode has samples to convert.
    if (r == 0) {
      ++decoded;
      Raw out;
      JpeglColour colour = JpeglChooseColour(samples.Frame);
      // Three bytes per pixel also leave room for gray output, which needs one.
      out.Pixels.resize((size_t)samples.Frame.Width * samples.Frame.Height * 3);
      JpeglWriteRows(samples, colour, out.Pixels.data(), (ptrdiff_t)samples.Frame.Width * 3);
    }
  });
  EXPECT_GT(rounds, 100);
  EXPECT_GT(decoded, 0);  // some mutations leave a readable file: the loop reaches the sample decoder
}

}  // namespace
