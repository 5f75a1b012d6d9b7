#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "ImageFixtures.h"
#include "OBSegmenter.h"
#include "Thrown.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

constexpr int W = 160, H = 120;
const cv::Scalar kHandRgb(50, 90, 200);

// The work images the engine makes after Init, and the frames it feeds.
struct Rig {
  ForegroundSegmenter seg;
  std::vector<TestImage> owned3, owned1;
  std::vector<Kestrel::Images::KImage*> images3, images1;
  cv::Mat scene;  // RGB background texture
  cv::RNG rng{99};

  Rig() {
    int32_t n3 = 0, n1 = 0;
    seg.Init(W, H, &n3, &n1);
    for (int i = 0; i < n3; ++i) owned3.push_back(MakeImage(kpfRgb, W, H));
    for (int i = 0; i < n1; ++i) owned1.push_back(MakeGray(W, H));
    for (auto& i : owned3) images3.push_back(i.get());
    for (auto& i : owned1) images1.push_back(i.get());
    scene.create(H, W, CV_8UC3);
    cv::RNG texture(5);
    texture.fill(scene, cv::RNG::UNIFORM, 60, 160);
    cv::GaussianBlur(scene, scene, cv::Size(0, 0), 3);
    cv::cvtColor(scene, scene, cv::COLOR_RGB2GRAY);
    cv::cvtColor(scene, scene, cv::COLOR_GRAY2RGB);  // a gray background, as a wall would be
  }
  // The scene with a little sensor noise and optional coloured patches (RGB).
  TestImage Frame(const std::vector<std::pair<cv::Rect, cv::Scalar>>& patches = {}) {
    cv::Mat f = scene.clone();
    for (const auto& p : patches) f(p.first).setTo(p.second);
    cv::Mat noise(H, W, CV_8UC3);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 4);
    f += noise;
    TestImage image = MakeImage(kpfRgb, W, H);
    f.copyTo(View(image));
    return image;
  }
  void Segment(const TestImage& frame, int32_t* fg, int32_t* more, bool adapting = true) {
    seg.Segment(frame.get(), images3, images1, fg, more, adapting);
  }
  cv::Mat ForegroundMask() { return View(owned1[2]); }
  cv::Mat Segmented() { return View(owned3[1]); }
};

TEST(Segmenter, InitAndWorkImageChecks) {
  ForegroundSegmenter seg;
  int32_t n3 = 0, n1 = 0;
  seg.Init(320, 240, &n3, &n1);
  EXPECT_EQ(3, n3);
  EXPECT_EQ(6, n1);
  n3 = n1 = -1;
  seg.Init(320, 240, &n3, &n1);
  EXPECT_EQ(-1, n3) << "the same size leaves the counts alone";

  Rig rig;
  TestImage frame = rig.Frame();
  int32_t fg = 0, more = 0;
  std::vector<Kestrel::Images::KImage*> two(rig.images3.begin(), rig.images3.begin() + 2);
  std::vector<Kestrel::Images::KImage*> five(rig.images1.begin(), rig.images1.begin() + 5);
  Thrown t = Catch([&] { rig.seg.Segment(frame.get(), two, rig.images1, &fg, &more, true); });
  EXPECT_EQ(K_E_ARGUMENT, t.code);
  EXPECT_EQ(L"imgs3ChCount", t.message);
  EXPECT_EQ(L"imgs1ChCount", Catch([&] { rig.seg.Segment(frame.get(), rig.images3, five, &fg, &more, true); }).message);
}

TEST(Segmenter, BackgroundLearningSettlesOnAStableScene) {
  Rig rig;
  TestImage first = rig.Frame();
  rig.seg.LearnBackground(first.get());
  rig.seg.SetMode(0);
  int32_t fg = 7, more = 7;
  rig.Segment(first, &fg, &more);
  EXPECT_EQ(0, more);
  EXPECT_EQ(0, fg);
  EXPECT_EQ(0, cv::countNonZero(rig.ForegroundMask()));
  EXPECT_EQ(0, cv::countNonZero(rig.Segmented().reshape(1)));
  EXPECT_EQ(0.6, rig.seg.Background.Alpha);

  TestImage moving = rig.Frame({{cv::Rect(40, 30, 50, 50), cv::Scalar(230, 40, 40)}});
  rig.Segment(moving, &fg, &more);
  EXPECT_EQ(1, more);
  EXPECT_EQ(1, fg);
  EXPECT_EQ(W * H, cv::countNonZero(rig.ForegroundMask()));
  EXPECT_EQ(0.02, rig.seg.Background.Alpha);
}

TEST(Segmenter, ObjectIsMaskedAndTheHolderLeftOut) {
  Rig rig;
  // The hand's colours, learned as an object and loaded as the holder model.
  {
    // A hand seen by the same camera: its frames pass the segmenter's own preparation.
    const TestImage handFrame = rig.Frame({{cv::Rect(0, 0, W, H), kHandRgb}});
    cv::Mat hand;
    cv::cvtColor(View(handFrame), hand, cv::COLOR_RGB2BGR);
    cv::GaussianBlur(hand, hand, cv::Size(3, 3), 0, 0, cv::BORDER_REPLICATE);
    HsvPlanes planes;
    planes.Init(W, H);
    planes.Compute(hand);
    ColorHistHSF model;
    model.Init(181, 255, 0, 180, 0, 255);
    model.UpdateMasked(planes, nullptr, 30, 20.0f);
    std::vector<uint8_t> blob(static_cast<size_t>(model.GetSerializedSize()));
    int32_t size = 0;
    ASSERT_TRUE(model.Serialize(blob.data(), static_cast<int32_t>(blob.size()), &size));
    int32_t read = 0;
    EXPECT_EQ(184650, rig.seg.DeserializeHolderModel(blob.data(), size, &read));
    EXPECT_EQ(184650, read);
  }
  int32_t fg = 0, more = 1;
  TestImage first = rig.Frame();
  rig.seg.LearnBackground(first.get());
  rig.seg.SetMode(0);
  for (int i = 0; i < 5 && more; ++i) rig.Segment(rig.Frame(), &fg, &more);
  ASSERT_EQ(0, more) << "the background settles";
  rig.seg.SetMode(1);
  for (int i = 0; i < 5; ++i) rig.Segment(rig.Frame(), &fg, &more);  // background colours

  const cv::Rect object(50, 35, 50, 45), hand(100, 50, 30, 25);
  const cv::Scalar objectRgb(220, 40, 30);
  for (int i = 0; i < 8; ++i) rig.Segment(rig.Frame({{object, objectRgb}, {hand, kHandRgb}}), &fg, &more);
  EXPECT_EQ(1, fg);
  const cv::Mat mask = rig.ForegroundMask();
  cv::Mat truth(H, W, CV_8UC1, cv::Scalar(0));
  truth(object).setTo(255);
  const double inside = cv::countNonZero(mask & truth), total = cv::countNonZero(truth);
  const double outside = cv::countNonZero(mask & ~truth);
  EXPECT_GT(inside / total, 0.9) << "object covered";
  EXPECT_LT(outside / total, 0.1) << "little beyond the object";
  EXPECT_LT(cv::countNonZero(mask(hand)), hand.area() / 10) << "the holder is left out";

  // The segmented picture shows the frame's own colours exactly where the mask is 255.
  const cv::Mat segmented = rig.Segmented();
  const cv::Mat frame = View(rig.owned3[0]);
  for (int y = 0; y < H; y += 7)
    for (int x = 0; x < W; x += 7) {
      const cv::Vec3b s = segmented.at<cv::Vec3b>(y, x);
      if (mask.at<uint8_t>(y, x) == 255) EXPECT_EQ(frame.at<cv::Vec3b>(y, x), s);
      else EXPECT_EQ(cv::Vec3b(128, 128, 128), s);
    }
}

TEST(Segmenter, ModelBlobsCheckedInOrder) {
  ForegroundSegmenter seg;
  std::vector<uint8_t> blob(184650);
  int32_t size = 5;
  Thrown t = Catch([&] { seg.SerializeObjectModel(blob.data(), 184650, nullptr); });
  EXPECT_EQ(K_E_ARGUMENT_NULL, t.code);
  EXPECT_EQ(L"pSize", t.param);
  EXPECT_EQ(L"pBuffer", Catch([&] { seg.SerializeObjectModel(nullptr, 184650, &size); }).param);
  EXPECT_EQ(0, size);
  size = 5;
  t = Catch([&] { seg.SerializeObjectModel(blob.data(), 184649, &size); });
  EXPECT_EQ(K_E_FAILED, t.code);
  EXPECT_EQ(L"Can not serialize object model", t.message);
  EXPECT_EQ(0, size);
  seg.SerializeObjectModel(blob.data(), 184650, &size);
  EXPECT_EQ(184650, size);
  EXPECT_EQ(184650, seg.GetObjectModelSize());

  seg.HolderModel.Hist.at<float>(3, 4) = 9.0f;
  blob[5] = 'X';
  t = Catch([&] { seg.DeserializeHolderModel(blob.data(), 184650, &size); });
  EXPECT_EQ(L"Can not deserialize holder model", t.message);
  EXPECT_EQ(9.0f, seg.HolderModel.Hist.at<float>(3, 4));
  EXPECT_EQ(L"Can not deserialize object model",
            Catch([&] { seg.DeserializeObjectModel(blob.data(), 184650, &size); }).message);
}

}  // namespace
