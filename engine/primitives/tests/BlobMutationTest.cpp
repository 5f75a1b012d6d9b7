// Blobs come from files and databases: mutated ones must be refused cleanly or read
// consistently, never read out of bounds (the sanitizer build watches).
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "OBColorHist.h"
#include "OBShape.h"
#include "Thrown.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

// Returns a damaged copy of a valid blob in one of four ways. The choices come from the caller's
// generator, whose fixed seed makes a failing round repeatable. The blob must have at least 14
// bytes, since case 2 writes at offsets 0 to 13.
std::vector<uint8_t> Mutated(const std::vector<uint8_t>& good, std::mt19937& rng) {
  std::vector<uint8_t> b = good;
  switch (rng() % 4) {
    case 0:  // flip a few bytes, the header included
      // The XOR value is 1 to 255, never 0, so each step really alters its byte.
      for (int k = 0; k < 3; ++k) b[rng() % std::min<size_t>(b.size(), 40)] ^= static_cast<uint8_t>(1 + rng() % 255);
      break;
    case 1:  // cut short
      // The new length is 0 to size - 1, so the blob may end up empty.
      b.resize(rng() % b.size());
      break;
    case 2:  // random size fields
      for (int k = 0; k < 4 && k < static_cast<int>(b.size()); ++k) b[rng() % 14] = static_cast<uint8_t>(rng());
      break;
    default:  // grow with junk
      // Adds 0 to 63 copies of one random byte; with 0 the blob stays valid.
      b.resize(b.size() + rng() % 64, static_cast<uint8_t>(rng()));
  }
  return b;
}

TEST(BlobMutation, ShapeReaderRefusesOrReadsConsistently) {
  OBShape source;
  for (int i = 0; i < 6; ++i) {
    const KPointD p{i * 1.5, -i * 2.0};
    source.AddPoint(&p);
  }
  std::vector<uint8_t> good(source.GetSerializedSize());
  uint32_t size = 0;
  source.Serialize(good.data(), static_cast<uint32_t>(good.size()), &size);
  std::mt19937 rng(2024);
  for (int round = 0; round < 3000; ++round) {
    const std::vector<uint8_t> b = Mutated(good, rng);
    OBShape shape;
    uint32_t consumed = 0;
    // An empty vector is passed as a null pointer with size 0, so that case is covered too.
    Thrown t = Catch([&] { shape.Deserialize(b.empty() ? nullptr : b.data(), static_cast<uint32_t>(b.size()), &consumed); });
    int32_t n = -1;
    shape.GetPointCount(&n);
    if (t.any) {
      // A refused blob must leave no half-read state: no points and the default heading.
      EXPECT_EQ(0, n);
      double heading = 0;
      shape.GetHeading(&heading);
      EXPECT_EQ(kHeadingUp, heading);
    } else {
      // A header of 32 bytes and 16 per point: the undamaged six points take 128. Junk after them
      // is not consumed.
      EXPECT_EQ(32u + 16u * static_cast<uint32_t>(n), consumed);
      EXPECT_LE(consumed, b.size());
    }
  }
}

TEST(BlobMutation, ColourModelReaderRefusesOrReadsConsistently) {
  ColorHistHSF source;
  source.Init(12, 9, 0, 180, 0, 255);
  cv::randu(source.Hist, 0.0f, 5.0f);
  std::vector<uint8_t> good(static_cast<size_t>(source.GetSerializedSize()));
  int32_t size = 0;
  ASSERT_TRUE(source.Serialize(good.data(), static_cast<int32_t>(good.size()), &size));
  std::mt19937 rng(77);
  for (int round = 0; round < 3000; ++round) {
    const std::vector<uint8_t> b = Mutated(good, rng);
    ColorHistHSF model;
    // The target has another shape than the blob and a marked bin, so a refused load that touched
    // it would be noticed.
    model.Init(3, 4, 0, 180, 0, 255);
    model.Hist.at<float>(1, 1) = 42.0f;
    const bool ok = model.Deserialize(b.empty() ? nullptr : b.data(), static_cast<int32_t>(b.size()));
    if (!ok) {
      EXPECT_EQ(3, model.Bins0);
      EXPECT_EQ(42.0f, model.Hist.at<float>(1, 1));
    } else {
      // Trailing bytes are accepted, hence less or equal rather than equal.
      EXPECT_LE(model.GetSerializedSize(), static_cast<int32_t>(b.size()));
      EXPECT_EQ(model.Bins0, model.Hist.rows);
      EXPECT_EQ(model.Bins1, model.Hist.cols);
    }
  }
}

}  // namespace
