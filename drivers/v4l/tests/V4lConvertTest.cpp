// The conversions against libswscale on the same input.
#include <gtest/gtest.h>

#include <random>

#include "ColourReference.h"
#include "SwsConverter.h"
#include "V4lConvert.h"

namespace V4lTest {
namespace {

// Converts the same synthetic frame with the driver's routine and with libswscale and compares the
// two R, G, B results byte by byte. Each layout, packed or planar, runs through a list of chroma
// pairs with fresh random luma, and no channel may differ by more than two levels.
struct Layout {
  const char* what;
  bool planar;
};

class V4lConvertAgainstSws : public ::testing::TestWithParam<Layout> {};

TEST_P(V4lConvertAgainstSws, AgreesWithinTwoLevels) {
  const bool planar = GetParam().planar;
  const uint32_t width = 64, height = 32;
  SwsConverter sws(width, height, planar);
  ASSERT_TRUE(sws.Ready());
  // A fixed seed repeats the same luma on every run, so a failure can be reproduced.
  std::mt19937 random(12345);
  // Chroma fixed within each frame (the two sides interpolate chroma differently at
  // its edges), luma random; the extremes drive the clamping.
  const int chroma[][2] = {{128, 128}, {16, 240}, {240, 16}, {0, 0}, {255, 255}, {90, 170}};
  for (const auto& uv : chroma) {
    size_t stride = planar ? width : width * 2;
    // At 64x32 the packed frame has 128 * 32 = 4096 bytes and the planar one 2048 of luma plus two
    // chroma planes of 32 * 16 = 512 each.
    std::vector<uint8_t> src(planar ? V4lPlanar420Size(stride, height) : stride * height);
    if (planar) {
      for (size_t i = 0; i < stride * height; i++) src[i] = uint8_t(random());
      size_t chromaBytes = (stride / 2) * (height / 2);
      std::fill_n(src.begin() + stride * height, chromaBytes, uint8_t(uv[1]));             // V first
      std::fill_n(src.begin() + stride * height + chromaBytes, chromaBytes, uint8_t(uv[0]));  // then U
    } else {
      // Four bytes carry two pixels: two luma samples around one shared U and V.
      for (size_t i = 0; i < src.size(); i += 4) {
        src[i] = uint8_t(random());
        src[i + 1] = uint8_t(uv[0]);
        src[i + 2] = uint8_t(random());
        src[i + 3] = uint8_t(uv[1]);
      }
    }
    std::vector<uint8_t> ours(width * height * 3), theirs(width * height * 3);
    if (planar) V4lConvertYv12ToRgb(src.data(), stride, width, height, ours.data());
    else V4lConvertYuyvToRgb(src.data(), stride, width, height, ours.data());
    sws.Convert(src.data(), stride, theirs.data());
    EXPECT_LE(MaxDifference(ours, theirs), 2) << "U " << uv[0] << " V " << uv[1];
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, V4lConvertAgainstSws,
                         ::testing::Values(Layout{"yuyv", false}, Layout{"yv12", true}),
                         [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace V4lTest
