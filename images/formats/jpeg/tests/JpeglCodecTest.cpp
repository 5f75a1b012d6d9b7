/*
 * Tests the lossless codec at the level of bytes and records, without the module around it. One
 * group encodes small pictures and compares the headers, comments and scan order with literal
 * bytes; another hands the encoder settings and records it must refuse. The round trips encode and
 * decode again, expecting identical samples or, with a point transform, samples without their low
 * bits. Pictures come from MakeImage and pass through the Encode and Decode helpers, while the
 * record checks call JpeglEncodeMemory directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "JpeglTestImages.h"

namespace {

using namespace JpeglTest;

std::string Text(const Bytes& b, size_t from, size_t n) { return std::string(b.begin() + from, b.begin() + from + n); }

// Walks the file front to back with one running offset, so a segment of the wrong size also makes
// the checks after it fail.
TEST(JpeglEncoder, GrayFileLayout) {
  Raw raw = MakeImage(Kind::Natural, 640, 480, 1);
  EncodeSettings s;
  s.Predictor = 4;
  s.Ppi = 8;
  Bytes file = Encode(raw, s);
  ASSERT_GT(file.size(), 100u);
  const Bytes head = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00,
                      0x01, 0x02, 0x01, 0x00, 0x08, 0x00, 0x08, 0x00, 0x00, 0xFF, 0xFE};
  EXPECT_EQ(Bytes(file.begin(), file.begin() + head.size()), head);
  // The 22 bytes of head end with the comment marker, which puts the segment length at 22 and the
  // text at 24. The length counts its own two bytes but not the marker, hence the + 2 below.
  size_t comLength = (file[22] << 8) | file[23];
  const std::string comment =
      "NIST_COM 9\nPIX_WIDTH 640\nPIX_HEIGHT 480\nPIX_DEPTH 8\nPPI 8\nLOSSY 0\nCOLORSPACE GRAY\n"
      "COMPRESSION JPEGL\nJPEGL_PREDICT 4";
  EXPECT_EQ(comLength, comment.size() + 2);
  EXPECT_EQ(Text(file, 24, comment.size()), comment);
  size_t at = 24 + comment.size();
  // Length 11, precision 8, then height before width: 0x01E0 is 480 and 0x0280 is 640. One
  // component follows, with identifier 0 and sampling 1 by 1.
  const Bytes sof = {0xFF, 0xC3, 0x00, 0x0B, 0x08, 0x01, 0xE0, 0x02, 0x80, 0x01, 0x00, 0x11, 0x00};
  EXPECT_EQ(Bytes(file.begin() + at, file.begin() + at + sof.size()), sof);
  at += sof.size();
  ASSERT_EQ(file[at], 0xFF);
  ASSERT_EQ(file[at + 1], 0xC4);
  EXPECT_EQ(file[at + 4], 0x00);  // table class 0, identifier 0
  // Skips the table by its stored length plus the two marker bytes, because its size depends on
  // the picture.
  at += 2 + ((file[at + 2] << 8) | file[at + 3]);
  // In a lossless scan the byte after the component list holds the predictor, here the 4 set
  // above, and the last byte holds the point transform.
  const Bytes sos = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x00, 0x00, 0x04, 0x00, 0x00};
  EXPECT_EQ(Bytes(file.begin() + at, file.begin() + at + sos.size()), sos);
  EXPECT_EQ(Bytes(file.end() - 2, file.end()), (Bytes{0xFF, 0xD9}));
}

TEST(JpeglEncoder, ColourFileCarriesAdobeRgbAndOneScanPerComponent) {
  Raw raw = MakeImage(Kind::Natural, 40, 30, 3);
  Bytes file = Encode(raw, {});
  // Adobe APP14 with transform 0 in place of JFIF, which would declare YCbCr.
  const Bytes head = {0xFF, 0xD8, 0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0, 0x64, 0, 0, 0, 0, 0};
  EXPECT_EQ(Bytes(file.begin(), file.begin() + head.size()), head);
  std::string all(file.begin(), file.end());
  // The count includes its own line. A gray file has nine; colour drops COLORSPACE and adds the
  // three component lines, which makes 11.
  EXPECT_NE(all.find("NIST_COM 11\n"), std::string::npos);
  EXPECT_NE(all.find("\nPIX_DEPTH 24\n"), std::string::npos);
  EXPECT_NE(all.find("\nNUM_COMPONENTS 3\nHV_FACTORS 1,1:1,1:1,1\nINTERLEAVE 0\n"), std::string::npos);
  EXPECT_EQ(all.find("COLORSPACE"), std::string::npos);
  EXPECT_EQ(all.find("JFIF"), std::string::npos);
  // Three table and scan groups with identifiers 0, 1 and 2.
  int scans = 0;
  // The table identifier is compared before the scan counter moves on, so each table must come
  // ahead of the scan that uses it. The scan header keeps the table number in its upper four bits:
  // 0x20 for the third.
  for (size_t i = 0; i + 6 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0xC4) {
      EXPECT_EQ(file[i + 4], scans);
    }
    if (file[i] == 0xFF && file[i + 1] == 0xDA) {
      EXPECT_EQ(file[i + 5], scans);             // component selector
      EXPECT_EQ(file[i + 6], (uint8_t)(scans << 4));  // its table
      ++scans;
    }
  }
  EXPECT_EQ(scans, 3);
}

TEST(JpeglEncoder, CallersCommentIsMergedOrKeptBeside) {
  Raw raw = MakeImage(Kind::Uniform, 8, 8, 1);
  EncodeSettings s;
  // A comment that is already a NIST_COM list is merged in place. The caller's lines keep their
  // position, SOURCE raises the count from 9 to 10, and the PPI of 1000 gives way to the encoder's
  // own value, -1 when none was set.
  s.Comment = "NIST_COM 3\nSOURCE scanner\nPPI 1000";
  std::string merged = [&] { Bytes f = Encode(raw, s); return std::string(f.begin(), f.end()); }();
  EXPECT_NE(merged.find("NIST_COM 10\nSOURCE scanner\nPPI -1\nPIX_WIDTH 8\n"), std::string::npos);

  s.Comment = "made by hand";
  Bytes file = Encode(raw, s);
  std::string plain(file.begin(), file.end());
  size_t nist = plain.find("NIST_COM 9");
  // Free text becomes a comment segment of its own after the generated one. Its length is 2 + 12 =
  // 14, and the expected string needs an explicit size because it starts with a zero byte. If the
  // first search failed, this one would find nothing either.
  size_t own = plain.find("\xFF\xFE", nist);
  ASSERT_NE(own, std::string::npos);
  EXPECT_EQ(plain.substr(own + 2, 2 + 12), std::string("\x00\x0E", 2) + "made by hand");
}

TEST(JpeglEncoder, RefusesWhatTheFrameCannotHold) {
  Raw raw = MakeImage(Kind::Noise, 2, 2, 1);
  Bytes out;
  EncodeSettings s;
  s.Predictor = 0;
  EXPECT_EQ(Encode(raw, s, &out), kJpeglBadPredictor);
  s.Predictor = 8;
  EXPECT_EQ(Encode(raw, s, &out), kJpeglBadPredictor);
  // One row or one column never consults the predictor.
  s.Predictor = 0;
  EXPECT_EQ(Encode(MakeImage(Kind::Noise, 5, 1, 1), s, &out), 0);
  EXPECT_EQ(Encode(MakeImage(Kind::Noise, 1, 5, 1), s, &out), 0);

  // A minimal record that is valid as it stands; each case below spoils one field of a fresh copy,
  // so a refusal can be traced to that field. A width of 65536 is one more than the frame header's
  // 16 bits can hold.
  JpeglImageData data = {};
  uint8_t plane[4] = {0};
  data.Width = data.Height = 2;
  data.ComponentCount = 1;
  data.ComponentDepth = 8;
  data.HorzSampling[0] = data.VertSampling[0] = 1;
  data.SampleWidth[0] = data.SampleHeight[0] = 2;
  data.Predictor[0] = 1;
  data.Planes[0] = plane;
  struct Case {
    const char* what;
    void (*change)(JpeglImageData*);
  } cases[] = {
      {"interleaved", [](JpeglImageData* d) { d->Interleaved = 1; }},
      {"depth 12", [](JpeglImageData* d) { d->ComponentDepth = 12; }},
      {"five components", [](JpeglImageData* d) { d->ComponentCount = 5; }},
      {"width 65536", [](JpeglImageData* d) { d->Width = 65536; }},
      {"no plane", [](JpeglImageData* d) { d->Planes[0] = nullptr; }},
  };
  for (const Case& c : cases) {
    JpeglImageData copy = data;
    c.change(&copy);
    // Both outputs start with recognisable junk, so the checks prove that the encoder clears them
    // on failure. A caller can then free the block without looking at the result.
    uint8_t* block = reinterpret_cast<uint8_t*>(1);
    int32_t length = 7;
    EXPECT_EQ(JpeglEncodeMemory(&block, &length, &copy, nullptr), kJpeglBadRecord) << c.what;
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(length, 0);
    free(copy.Differences[0]);
  }
}

// Lossless means bit for bit, whatever the predictor, the picture or its shape; the
// tiny and noisy pictures are those whose file is larger than their samples.
TEST(JpeglRoundTrip, BitExactOverPredictorsAndPictures) {
  // Single rows and columns matter because the first row is predicted from the left and the first
  // column from above, whichever predictor is chosen.
  struct Picture {
    const char* name;
    Raw raw;
  } pictures[] = {
      {"natural gray", MakeImage(Kind::Natural, 67, 45, 1)},
      {"natural rgb", MakeImage(Kind::Natural, 50, 37, 3)},
      {"noise gray", MakeImage(Kind::Noise, 31, 29, 1)},
      {"noise rgb", MakeImage(Kind::Noise, 16, 16, 3)},
      {"uniform gray", MakeImage(Kind::Uniform, 40, 40, 1)},
      {"uniform rgb", MakeImage(Kind::Uniform, 9, 7, 3)},
      {"one row", MakeImage(Kind::Noise, 57, 1, 1)},
      {"one column", MakeImage(Kind::Natural, 1, 61, 3)},
      {"one pixel", MakeImage(Kind::Noise, 1, 1, 1)},
      {"one rgb pixel", MakeImage(Kind::Noise, 1, 1, 3, 5)},
  };
  for (const Picture& p : pictures)
    for (int predictor = 1; predictor <= 7; ++predictor) {
      EncodeSettings s;
      s.Predictor = predictor;
      Bytes file = Encode(p.raw, s);
      Raw back;
      ASSERT_EQ(Decode(file, &back), 0) << p.name << " predictor " << predictor;
      EXPECT_EQ(back.Channels, p.raw.Channels);
      EXPECT_TRUE(back.Pixels == p.raw.Pixels) << p.name << " predictor " << predictor;
    }
}

TEST(JpeglRoundTrip, UniformPictureCodesAlmostNothing) {
  // 65,536 samples at one bit each take 8,192 bytes; the further 400 leave room for the headers
  // and the code table.
  Raw raw = MakeImage(Kind::Uniform, 256, 256, 1);
  Bytes file = Encode(raw, {});
  // One bit per sample at most: the zero difference has a short code.
  EXPECT_LT(file.size(), 256u * 256u / 8u + 400u);
}

TEST(JpeglRoundTrip, PointTransformAndRestartIntervals) {
  // A point transform of 3 drops the three low bits: 183 is coded as 22 and returns as 176, so the
  // expected pixels are truncated ones. Restart intervals are given in rows and must not alter the
  // samples.
  struct Case {
    int pt, restartRows, predictor;
  } cases[] = {{1, 0, 1}, {3, 0, 4}, {7, 0, 7}, {0, 1, 4}, {0, 5, 7}, {2, 4, 6}, {0, 100, 5}};
  const Raw pictures[] = {MakeImage(Kind::Natural, 33, 21, 1), MakeImage(Kind::Noise, 20, 19, 3)};
  for (const Raw& raw : pictures)
    for (const Case& c : cases) {
      EncodeSettings s;
      s.PointTransform = c.pt;
      s.RestartRows = c.restartRows;
      s.Predictor = c.predictor;
      Bytes file = Encode(raw, s);
      // The first restart marker appears only if rows remain after the first interval. The 100-row
      // case exceeds both pictures, so no marker is expected there and the file need only decode.
      if (c.restartRows > 0 && c.restartRows < raw.Height) {
        EXPECT_NE(std::string(file.begin(), file.end()).find("\xFF\xD0"), std::string::npos);
      }
      Raw back;
      ASSERT_EQ(Decode(file, &back), 0) << c.pt << " " << c.restartRows;
      EXPECT_TRUE(back.Pixels == Truncated(raw.Pixels, c.pt)) << "pt " << c.pt << " restart " << c.restartRows;
    }
}

}  // namespace
