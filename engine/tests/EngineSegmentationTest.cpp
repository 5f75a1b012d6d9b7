/*
 * Takes the engine through its image side: frame sizes, the work images made for them, background
 * learning, segmentation, and the colour models saved and loaded as blobs. SetImageSize has to
 * come first, since LearnBackground and Segment refuse a frame when no size is set or when it
 * differs from the set one. Learning is then repeated until it no longer asks for more frames, and
 * Segment is given a frame with something new in it. The pictures handed out are the engine's own
 * work images, so the tests compare pointers with its lists and do not free the results.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineFixtures.h"
#include "KParameter.h"
#include "OBEngineParameters.h"
#include "OBColorHist.h"
#include "TestData.h"
#include "Thrown.h"

using namespace EngineTest;
using WorkImage = Kestrel::Images::KImage;
using Kestrel::Orbiscan::Internal::ColorHistHSF;
using Kestrel::Orbiscan::Internal::OBSize;

namespace {

// The size most tests set; wrong or changed sizes are made from it by adding one, the smallest
// difference there is.
constexpr int W = 160, H = 120;

TEST(EngineFrameSizes, SizesWithoutPixelsAreRefusedBeforeAnythingChanges) {
  EnginePtr e = NewEngine();
  e->SetImageSize({W, H});
  e->SetTrackingImageSize({W, H});
  // Copies of the pointer lists, so that a rebuilt image would show as a different pointer
  // afterwards.
  const std::vector<WorkImage*> rgb = e->RgbWorkImages(), gray = e->GrayWorkImages();
  // -W by -H has a positive area, 19200, so checking the product alone would let it through; each
  // direction has to be checked.
  const OBSize refused[] = {{0, H}, {W, 0}, {0, 0}, {-1, H}, {W, -5}, {-W, -H}};
  for (const OBSize& size : refused) {
    for (bool tracking : {false, true}) {
      // Lowered before each attempt, so that a refused size is shown not to ask for a restart.
      e->TrackerStarted();
      const Thrown t = Catch([&] { tracking ? e->SetTrackingImageSize(size) : e->SetImageSize(size); });
      EXPECT_EQ(K_E_ARGUMENT, t.code) << size.Width << " x " << size.Height;
      EXPECT_EQ(L"The frame size must be above 0 in both directions", t.message);
      EXPECT_EQ(L"pValue", t.param);
      EXPECT_FALSE(e->NeedsReconfigure());
    }
    EXPECT_EQ(W, e->GetImageSize().Width);
    EXPECT_EQ(H, e->GetTrackingImageSize().Height);
    EXPECT_EQ(rgb, e->RgbWorkImages()) << "the work images survive a refused size";
    EXPECT_EQ(gray, e->GrayWorkImages());
  }
}

TEST(EngineFrameSizes, WorkImagesAreMadeOnceForEachSizeAndOwnedByTheEngine) {
  EnginePtr e = NewEngine();
  e->SetImageSize({W, H});
  ASSERT_EQ(3u, e->RgbWorkImages().size());
  ASSERT_EQ(6u, e->GrayWorkImages().size());
  const struct {
    const std::vector<WorkImage*>& list;
    KPixelFormat format;
  } kinds[] = {{e->RgbWorkImages(), kpfRgb}, {e->GrayWorkImages(), kpfGrayscale}};
  for (const auto& kind : kinds)
    for (WorkImage* image : kind.list) {
      KPixelFormat format = 0;
      uint32_t width = 0, height = 0;
      ASSERT_EQ(0, KImageGetPixelFormat(image->GetHandle(), &format));
      ASSERT_EQ(0, KImageGetWidth(image->GetHandle(), &width));
      ASSERT_EQ(0, KImageGetHeight(image->GetHandle(), &height));
      EXPECT_EQ(kind.format, format);
      EXPECT_EQ(static_cast<uint32_t>(W), width);
      EXPECT_EQ(static_cast<uint32_t>(H), height);
      EXPECT_EQ(e->GetHandle(), image->GetHandle()->Owner);
    }
  // A caller freeing a handed-out image changes nothing: the engine owns it.
  KObjectFree(e->RgbWorkImages()[2]->GetHandle());

  // A copy again: the engine's own list is replaced when the size changes, and this one must keep
  // the old pointers for comparison.
  const std::vector<WorkImage*> first = e->RgbWorkImages();
  e->SetImageSize({W, H});
  EXPECT_EQ(first, e->RgbWorkImages()) << "the same size keeps the handles";
  e->SetImageSize({W, H + 1});
  EXPECT_EQ(H + 1, e->GetImageSize().Height);
  ASSERT_EQ(3u, e->RgbWorkImages().size());
  uint32_t height = 0;
  // Asks the image itself, now 121 high, so that it is not only the stored size that has followed
  // the change.
  ASSERT_EQ(0, KImageGetHeight(e->RgbWorkImages()[0]->GetHandle(), &height));
  EXPECT_EQ(static_cast<uint32_t>(H + 1), height);
  EXPECT_EQ(0, e->GetTrackingImageSize().Width) << "the two sizes are independent";
}

TEST(EngineFrameSizes, EveryTrackingSizeChangeRestartsTracking) {
  EnginePtr e = NewEngine();
  const struct {
    OBSize size;
    bool restarts;
  } steps[] = {{{W, H}, true}, {{W, H}, false}, {{W, H + 1}, true}, {{W + 1, H + 1}, true}, {{W + 1, H + 1}, false}};
  for (const auto& step : steps) {
    e->TrackerStarted();
    e->SetTrackingImageSize(step.size);
    EXPECT_EQ(step.restarts, e->NeedsReconfigure()) << step.size.Width << " x " << step.size.Height;
    EXPECT_EQ(step.size.Width, e->GetTrackingImageSize().Width);
    EXPECT_EQ(step.size.Height, e->GetTrackingImageSize().Height);
  }
  EXPECT_EQ(0, e->GetImageSize().Width);
}

TEST(EngineSegmentation, FramesAreRefusedWithoutTheSetSize) {
  EnginePtr e = NewEngine();
  // One column too wide, with the right height and format, so the width is the only fault.
  Image frame = NewImage(kpfRgb, W, H), wide = NewImage(kpfRgb, W + 1, H);
  WorkImage *mask = nullptr, *background = nullptr, *segmented = nullptr;
  int32_t flag = 0;
  // The lambdas capture by reference, so all calls share the same output pointers, and a null mask
  // at the end speaks for both refused Segment calls.
  auto learn = [&](const Image& f) { return Catch([&] { e->LearnBackground(f.get(), &background, &flag); }); };
  auto segment = [&](const Image& f) {
    return Catch([&] { e->Segment(f.get(), &mask, &background, &segmented, &flag); });
  };
  Thrown t = learn(frame);
  EXPECT_EQ(K_E_INVALID_OPERATION, t.code);
  EXPECT_EQ(L"Image size is not set", t.message);
  // The same missing size is refused with the same code as in learning but with another text, so
  // the two messages are pinned separately.
  t = segment(frame);
  EXPECT_EQ(K_E_INVALID_OPERATION, t.code);
  EXPECT_EQ(L"Attempted to execute operation that is not valid for the object", t.message);

  e->SetImageSize({W, H});
  t = learn(wide);
  EXPECT_EQ(K_E_ARGUMENT, t.code);
  EXPECT_EQ(L"Image size differs from set", t.message);
  EXPECT_FALSE(e->IsBackgroundReady()) << "the background is untouched";
  t = segment(wide);
  EXPECT_EQ(K_E_ARGUMENT, t.code);
  EXPECT_EQ(L"hImage has invalide size", t.message);
  EXPECT_EQ(nullptr, mask);
  // The frame fits the set size, which leaves the null output pointer as the only reason to
  // refuse.
  EXPECT_EQ(K_E_ARGUMENT_NULL, Catch([&] { e->LearnBackground(frame.get(), nullptr, &flag); }).code);
}

TEST(EngineSegmentation, FirstFrameAfterAResetStartsTheBackgroundAndAsksForMore) {
  EnginePtr e = NewEngine();
  e->SetImageSize({W, H});
  cv::Mat scene(H, W, CV_8UC3, cv::Scalar(90, 100, 110));
  Image frame = RgbImageOf(scene);
  // The second round starts from a reset engine and must go exactly like the first on a new one.
  for (int round = 0; round < 2; ++round) {
    WorkImage* background = nullptr;
    // Starts at 0 so that the 1 expected after the first frame must have been written.
    int32_t needMore = 0;
    e->LearnBackground(frame.get(), &background, &needMore);
    EXPECT_EQ(1, needMore);
    EXPECT_EQ(e->RgbWorkImages()[2], background);
    // Ready already after one frame, although more are asked for: ready means started, not fully
    // learned.
    EXPECT_TRUE(e->IsBackgroundReady());
    // The limit of 20 keeps a background that never settles from hanging the test; the check after
    // the loop then fails instead.
    for (int i = 0; i < 20 && needMore; ++i) e->LearnBackground(frame.get(), &background, &needMore);
    EXPECT_EQ(0, needMore) << "a still scene is learned";
    EXPECT_EQ(0, e->Segmenter().GetMode());
    e->ResetBackgroundLearning();
    EXPECT_FALSE(e->IsBackgroundReady());
  }
}

// A colour blob model with a few marked bins, as a segmenter would read it.
std::vector<uint8_t> MarkedColourModel(uint32_t size) {
  ColorHistHSF model;
  EXPECT_TRUE(model.Init(181, 255, 0, 180, 0, 255));
  // 3.5 and 1.25 are exact in binary floating point, so the tests can compare them for equality
  // after the trip through the blob.
  model.Hist.at<float>(10, 200) = 3.5f;
  model.Hist.at<float>(120, 40) = 1.25f;
  std::vector<uint8_t> blob(size);
  int32_t written = 0;
  EXPECT_TRUE(model.Serialize(blob.data(), static_cast<int32_t>(blob.size()), &written));
  // The size comes from the engine, so this also ties GetObjectModelSize to what the serializer
  // really writes.
  EXPECT_EQ(size, static_cast<uint32_t>(written));
  return blob;
}

TEST(EngineColourModels, ObjectModelBecomesTheHolderModelThroughItsBlob) {
  EnginePtr e = NewEngine();
  const uint32_t size = e->GetObjectModelSize();
  // The blob must be longer than the six bytes of its opening tag, which are compared below.
  ASSERT_GT(size, 6u);
  const std::vector<uint8_t> marked = MarkedColourModel(size);
  // The size argument is a lower bound to meet, not an exact match: ten bytes more are accepted,
  // and the answer is still the blob's own size.
  EXPECT_EQ(size, e->LoadObjectModel(marked.data(), size + 10));

  std::vector<uint8_t> blob(size);
  EXPECT_EQ(size, e->SaveObjectModel(blob.data(), size));
  EXPECT_EQ(0, std::memcmp(blob.data(), "v1r1ch", 6));
  // The blob saved from the object model is loaded as the holder model unchanged, so both use one
  // format and one size.
  EXPECT_EQ(size, e->LoadHolderModel(blob.data(), size));
  EXPECT_EQ(3.5f, e->Segmenter().HolderModel.Hist.at<float>(10, 200));
  EXPECT_EQ(1.25f, e->Segmenter().HolderModel.Hist.at<float>(120, 40));
  // A largest difference of 0 means that no bin differs, not just the two marked ones.
  EXPECT_EQ(0, cv::norm(e->Segmenter().HolderModel.Hist, e->Segmenter().ObjectModel.Hist, cv::NORM_INF));

  // Each reset must empty its own model only, hence the look at the object model's marked bin in
  // between.
  e->ResetHolderModel();
  EXPECT_EQ(0, cv::countNonZero(e->Segmenter().HolderModel.Hist));
  EXPECT_EQ(3.5f, e->Segmenter().ObjectModel.Hist.at<float>(10, 200));
  e->ResetObjectModel();
  EXPECT_EQ(0, cv::countNonZero(e->Segmenter().ObjectModel.Hist));
}

TEST(EngineColourModels, ShortAndMissingBuffersAreRefused) {
  EnginePtr e = NewEngine();
  const uint32_t size = e->GetObjectModelSize();
  // The marked bins are not zero, so a refused load that had still copied something would show in
  // the empty models at the end.
  const std::vector<uint8_t> marked = MarkedColourModel(size);
  std::vector<uint8_t> blob(size);
  const struct {
    const char* what;
    std::function<void()> call;
    KResult code;
    const wchar_t* message;
  } cases[] = {
      {"save short", [&] { e->SaveObjectModel(blob.data(), size - 1); }, K_E_ARGUMENT,
       L"bufferSize is smaller than the blob"},
      {"load object short", [&] { e->LoadObjectModel(marked.data(), size - 1); }, K_E_ARGUMENT,
       L"bufferSize is smaller than the blob"},
      {"load holder short", [&] { e->LoadHolderModel(marked.data(), size - 1); }, K_E_ARGUMENT,
       L"bufferSize is smaller than the blob"},
      {"save NULL", [&] { e->SaveObjectModel(nullptr, size); }, K_E_ARGUMENT_NULL, L"pBuffer is NULL"},
      {"load NULL", [&] { e->LoadHolderModel(nullptr, size); }, K_E_ARGUMENT_NULL, L"pBuffer is NULL"},
  };
  for (const auto& c : cases) {
    const Thrown t = Catch(c.call);
    EXPECT_EQ(c.code, t.code) << c.what;
    EXPECT_EQ(c.message, t.message) << c.what;
  }
  EXPECT_EQ(0, cv::countNonZero(e->Segmenter().ObjectModel.Hist)) << "a refused load changes nothing";
  EXPECT_EQ(0, cv::countNonZero(e->Segmenter().HolderModel.Hist));
}

// Shared area divided by joint area, from 0 for no overlap to 1 for a perfect match. For a 40 by
// 36 object, a mask of the same shape but 6 columns off shares 34 x 36 = 1224 pixels of a joint
// 1656, which gives about 0.74. The object must lie inside the mask and must not be empty, or the
// divisor could be 0.
double IntersectionOverUnion(const cv::Mat& mask, const cv::Rect& object) {
  cv::Mat truth(mask.size(), CV_8UC1, cv::Scalar(0));
  truth(object).setTo(255);
  const cv::Mat found = mask != 0;
  return static_cast<double>(cv::countNonZero(found & truth)) / cv::countNonZero(found | truth);
}

TEST(EngineSegmentation, MovingObjectOverAStaticSceneIsTheForeground) {
  KTEST_REQUIRE_DATA(path, "home.jpg");
  const cv::Mat scene = LoadRgb(path, W, H);
  ASSERT_FALSE(scene.empty());
  EnginePtr e = NewEngine();
  e->SetImageSize({W, H});
  // The fixed seed makes the noise the same on each run.
  cv::RNG noise(7);
  // A null object gives the plain scene, used for learning. Noise is added after the object is
  // painted, so it covers both.
  auto frameWith = [&](const cv::Rect* object) {
    cv::Mat f = scene.clone();
    if (object) f(*object).setTo(cv::Scalar(230, 40, 40));
    cv::Mat n(H, W, CV_8UC3);
    // The upper bound is exclusive, so each channel gains 0, 1 or 2.
    noise.fill(n, cv::RNG::UNIFORM, 0, 3);
    return RgbImageOf(f + n);
  };

  WorkImage *mask = nullptr, *background = nullptr, *segmented = nullptr;
  int32_t needMore = 1, isForeground = 0;
  for (int i = 0; i < 30 && needMore; ++i) e->LearnBackground(frameWith(nullptr).get(), &background, &needMore);
  // Stops the test here, since segmenting against an unfinished background would say nothing about
  // the mask.
  ASSERT_EQ(0, needMore) << "the static scene is learned";

  // Declared outside the loop because the mask is compared with the object's last position.
  cv::Rect object;
  for (int step = 0; step < 8; ++step) {
    // The object moves 6 right and 2 down at each step. The last one, step 7, puts it at 72, 44,
    // ending at 112 by 80, still inside the 160 by 120 frame.
    object = cv::Rect(30 + 6 * step, 30 + 2 * step, 40, 36);
    e->Segment(frameWith(&object).get(), &mask, &background, &segmented, &isForeground);
  }
  EXPECT_EQ(1, isForeground);
  EXPECT_EQ(e->GrayWorkImages()[2], mask);
  EXPECT_EQ(e->RgbWorkImages()[2], background);
  EXPECT_EQ(e->RgbWorkImages()[1], segmented);
  EXPECT_EQ(1, e->Segmenter().GetMode());
  // Half is a loose bound on purpose of the comparison: the mask has to sit on the object, not
  // match its edges.
  EXPECT_GT(IntersectionOverUnion(View(mask), object), 0.5);
}

// The flag says that the frame differs from the background; the mask keeps what
// survives its cleaning, so with adaptingSep a change too small to be an object
// leaves the flag set over an empty mask and a grey segmented picture.
TEST(EngineSegmentation, TheFlagFollowsTheChangeAndTheMaskItsCleaning) {
  const cv::Mat scene(H, W, CV_8UC3, cv::Scalar(90, 100, 110));
  // Rows one and two differ only in adaptingSep, rows one and three only in the side, 9 changed
  // pixels against 36, so each cause is seen on its own.
  const struct {
    int side;
    KBool adapting;
    bool maskEmpty;
  } cases[] = {{3, K_TRUE, true}, {3, K_FALSE, false}, {6, K_TRUE, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.side << " px, adaptingSep " << c.adapting);
    // A new engine for each case, so that no learned background or parameter carries over.
    EnginePtr e = NewEngine();
    e->SetImageSize({W, H});
    ASSERT_EQ(0, KObjectSetParameter(e->GetHandle(), KParameterIdMake(kpcValue, 0, OB_PARAMETER_ADAPTING_SEP),
                                     &c.adapting));
    WorkImage *mask = nullptr, *background = nullptr, *segmented = nullptr;
    int32_t needMore = 1, isForeground = 0;
    Image still = RgbImageOf(scene);
    for (int i = 0; i < 30 && needMore; ++i) e->LearnBackground(still.get(), &background, &needMore);
    ASSERT_EQ(0, needMore);
    cv::Mat frame = scene.clone();
    // Differs from the scene by 160, 150 and 140 in the three channels, so it is the patch's size
    // and not a faint colour that decides the mask.
    frame(cv::Rect(60, 50, c.side, c.side)).setTo(cv::Scalar(250, 250, 250));
    e->Segment(RgbImageOf(frame).get(), &mask, &background, &segmented, &isForeground);
    EXPECT_EQ(1, isForeground);
    // Compares two truth values, so a mask that is empty when it should not be fails just like the
    // reverse.
    EXPECT_EQ(c.maskEmpty, cv::countNonZero(View(mask)) == 0);
    cv::Mat grey(H, W, CV_8UC3, cv::Scalar(128, 128, 128));
    // Zero only if the picture is this grey at each pixel; one object pixel let through makes it
    // larger.
    EXPECT_EQ(c.maskEmpty, cv::norm(View(segmented), grey, cv::NORM_INF) == 0);
  }
}

}  // namespace
