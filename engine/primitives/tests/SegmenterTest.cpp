/*
 * Drives the foreground segmenter with synthetic camera frames and checks its masks, pictures,
 * colour models and error handling. Rig owns the segmenter and its work images and makes noisy
 * frames of a gray scene with coloured patches. A typical test learns the background from one
 * frame, feeds frames in mode 0 until no more are wanted, switches to mode 1 and then shows an
 * object, reading the results from the work images. The remaining tests cover saving and loading
 * models, refused arguments and the drawing of an ellipse around a mask.
 */
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "ImageFixtures.h"
#include "TestData.h"
#include "OBSegmenter.h"
#include "Thrown.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

constexpr int W = 160, H = 120;
// Red comes first here, as in the frames; code that works in BGR has to swap the channels.
const cv::Scalar kHandRgb(50, 90, 200);

// The work images the engine makes after Init, and the frames it feeds.
struct Rig {
  ForegroundSegmenter seg;
  // These vectors keep the images alive, while the raw pointers below are what Segment takes. A
  // test can copy a pointer list and swap one entry without touching ownership.
  std::vector<TestImage> owned3, owned1;
  std::vector<Kestrel::Images::KImage*> images3, images1;
  cv::Mat scene;  // RGB background texture
  // The seed is fixed but the state moves on with each frame, so successive frames differ in noise
  // while a test run stays repeatable.
  cv::RNG rng{99};

  Rig() {
    int32_t n3 = 0, n1 = 0;
    // Init reports how many colour and gray work images the caller must supply, and the loops
    // below create exactly that many.
    seg.Init(W, H, &n3, &n1);
    for (int i = 0; i < n3; ++i) owned3.push_back(MakeImage(kpfRgb, W, H));
    for (int i = 0; i < n1; ++i) owned1.push_back(MakeGray(W, H));
    for (auto& i : owned3) images3.push_back(i.get());
    for (auto& i : owned1) images1.push_back(i.get());
    scene.create(H, W, CV_8UC3);
    // A generator of its own gives each Rig the same scene, whatever noise has been drawn from
    // rng.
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
    // The noise is 0 to 3 per channel and is only added, so a frame is on average 1.5 brighter
    // than the scene. It goes on after the patches, which therefore carry it too.
    rng.fill(noise, cv::RNG::UNIFORM, 0, 4);
    f += noise;
    TestImage image = MakeImage(kpfRgb, W, H);
    f.copyTo(View(image));
    return image;
  }
  void Segment(const TestImage& frame, int32_t* fg, int32_t* more, bool adapting = true) {
    seg.Segment(frame.get(), images3, images1, fg, more, adapting);
  }
  // The work images have fixed roles by index. Among the gray ones, 2 is the foreground mask and 3
  // the holder mask; among the colour ones, 0 is the smoothed frame, 1 the segmented picture and 2
  // the background picture.
  cv::Mat ForegroundMask() { return View(owned1[2]); }
  cv::Mat Segmented() { return View(owned3[1]); }
};

TEST(Segmenter, InitAndWorkImageChecks) {
  ForegroundSegmenter seg;
  int32_t n3 = 0, n1 = 0;
  seg.Init(320, 240, &n3, &n1);
  EXPECT_EQ(3, n3);
  EXPECT_EQ(6, n1);
  // A marker that Init would overwrite if it reported the counts again.
  n3 = n1 = -1;
  seg.Init(320, 240, &n3, &n1);
  EXPECT_EQ(-1, n3) << "the same size leaves the counts alone";

  Rig rig;
  TestImage frame = rig.Frame();
  int32_t fg = 0, more = 0;
  // Each list is one image short of the 3 and 6 that Init asked for, and the message names the
  // list at fault.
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
  // The frame just learned is shown again, so nothing differs: learning asks for no more frames,
  // and the mask and the segmented picture are entirely 0.
  rig.Segment(first, &fg, &more);
  EXPECT_EQ(0, more);
  EXPECT_EQ(0, fg);
  EXPECT_EQ(0, cv::countNonZero(rig.ForegroundMask()));
  EXPECT_EQ(0, cv::countNonZero(rig.Segmented().reshape(1)));
  EXPECT_EQ(0.6, rig.seg.Background.Alpha);

  // The patch covers 2500 of the 19200 pixels, yet during learning such a change marks the whole
  // picture as foreground and asks for more frames. The background rate drops from 0.6 to 0.02, so
  // the moving thing is hardly taken into the background.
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
    // The same 3 x 3 smoothing with replicated borders that Segment gives its input. Without it
    // the model would be built from slightly different colours than those it is later compared
    // with.
    cv::GaussianBlur(hand, hand, cv::Size(3, 3), 0, 0, cv::BORDER_REPLICATE);
    HsvPlanes planes;
    planes.Init(W, H);
    planes.Compute(hand);
    ColorHistHSF model;
    // The segmenter's own model shape, 181 by 255 bins. As floats these take 181 * 255 * 4 =
    // 184620 bytes, and the blob adds 30 more, which gives the 184650 expected below.
    model.Init(181, 255, 0, 180, 0, 255);
    model.UpdateMasked(planes, nullptr, 30, 20.0f);
    std::vector<uint8_t> blob(static_cast<size_t>(model.GetSerializedSize()));
    int32_t size = 0;
    ASSERT_TRUE(model.Serialize(blob.data(), static_cast<int32_t>(blob.size()), &size));
    int32_t read = 0;
    // The number of bytes read comes back twice, as the return value and through the pointer.
    EXPECT_EQ(184650, rig.seg.DeserializeHolderModel(blob.data(), size, &read));
    EXPECT_EQ(184650, read);
  }
  int32_t fg = 0, more = 1;
  TestImage first = rig.Frame();
  rig.seg.LearnBackground(first.get());
  rig.seg.SetMode(0);
  // Stops as soon as the segmenter wants no more frames. The bound of 5 turns a background that
  // never settles into a failure instead of an endless loop.
  for (int i = 0; i < 5 && more; ++i) rig.Segment(rig.Frame(), &fg, &more);
  ASSERT_EQ(0, more) << "the background settles";
  rig.seg.SetMode(1);
  // Frames without an object come first, so the background colours are known before the object's
  // colours have to be told from them.
  for (int i = 0; i < 5; ++i) rig.Segment(rig.Frame(), &fg, &more);  // background colours

  // The rectangles touch at x = 100, so no gap helps to separate them: the hand has to be left out
  // by its colours.
  const cv::Rect object(50, 35, 50, 45), hand(100, 50, 30, 25);
  const cv::Scalar objectRgb(220, 40, 30);
  for (int i = 0; i < 8; ++i) rig.Segment(rig.Frame({{object, objectRgb}, {hand, kHandRgb}}), &fg, &more);
  EXPECT_EQ(1, fg);
  const cv::Mat mask = rig.ForegroundMask();
  cv::Mat truth(H, W, CV_8UC1, cv::Scalar(0));
  truth(object).setTo(255);
  const double inside = cv::countNonZero(mask & truth), total = cv::countNonZero(truth);
  // Both shares are taken of the object's 2250 pixels, so fewer than 225 mask pixels may lie
  // beyond it. The hand's 750 pixels are checked on their own, with fewer than 75 allowed.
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
      // Any mask value other than 255 must show plain gray 128. The comparison uses the smoothed
      // frame from the work images, not the picture that was passed in.
      if (mask.at<uint8_t>(y, x) == 255) EXPECT_EQ(frame.at<cv::Vec3b>(y, x), s);
      else EXPECT_EQ(cv::Vec3b(128, 128, 128), s);
    }
}

TEST(Segmenter, ModelBlobsCheckedInOrder) {
  ForegroundSegmenter seg;
  std::vector<uint8_t> blob(184650);
  int32_t size = 5;
  // The size pointer is tested first, since the later failures write 0 through it: a null buffer
  // and a buffer one byte too small both turn the 5 into 0.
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

  // A marked bin shows whether a refused blob has touched the model. The blob is the valid one
  // written above with a single byte changed.
  seg.HolderModel.Hist.at<float>(3, 4) = 9.0f;
  blob[5] = 'X';
  t = Catch([&] { seg.DeserializeHolderModel(blob.data(), 184650, &size); });
  EXPECT_EQ(K_E_FORMAT, t.code);
  EXPECT_EQ(L"Can not deserialize holder model", t.message);
  EXPECT_EQ(9.0f, seg.HolderModel.Hist.at<float>(3, 4));
  seg.ObjectModel.Hist.at<float>(3, 4) = 5.0f;
  t = Catch([&] { seg.DeserializeObjectModel(blob.data(), 184650, &size); });
  EXPECT_EQ(K_E_FORMAT, t.code);
  EXPECT_EQ(L"Can not deserialize object model", t.message);
  EXPECT_EQ(5.0f, seg.ObjectModel.Hist.at<float>(3, 4));

  // A well-formed model of another bin shape is refused too, the model left as it was.
  ColorHistHSF other;
  ASSERT_TRUE(other.Init(16, 16, 0, 180, 0, 255));
  std::vector<uint8_t> small(static_cast<size_t>(ColorHistHSF::GetSerializedSize(16, 16)));
  int32_t written = 0;
  ASSERT_TRUE(other.Serialize(small.data(), static_cast<int32_t>(small.size()), &written));
  // The size passed is the one Serialize reported, so the blob is whole and only its 16 by 16
  // shape can be the reason for the refusal.
  t = Catch([&] { seg.DeserializeObjectModel(small.data(), written, &size); });
  EXPECT_EQ(K_E_FORMAT, t.code);
  EXPECT_EQ(181, seg.ObjectModel.Bins0);
  EXPECT_EQ(5.0f, seg.ObjectModel.Hist.at<float>(3, 4));
}

// The file loaders refuse what the blob path refuses, a model of another bin shape
// included, and leave the model as it was; a save that cannot complete keeps the
// old file.
TEST(Segmenter, ModelFilesCheckedLikeBlobs) {
  const std::string folder = KTest::TempDir();
  ColorHistHSF other;
  ASSERT_TRUE(other.Init(16, 16, 0, 180, 0, 255));
  const std::string small = folder + "/small.hist";
  ASSERT_TRUE(other.SaveToFile(small.c_str()));
  const std::string garbage = folder + "/garbage.hist";
  FILE* f = std::fopen(garbage.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("not a model", f);
  std::fclose(f);

  ForegroundSegmenter seg;
  // Pairs each loader with the model it fills through member pointers, so one loop puts all three
  // through the same checks.
  struct Loader {
    const char* name;
    bool (ForegroundSegmenter::*load)(const char*);
    ColorHistHSF ForegroundSegmenter::*model;
  } loaders[] = {{"object", &ForegroundSegmenter::LoadObjectModel, &ForegroundSegmenter::ObjectModel},
                 {"holder", &ForegroundSegmenter::LoadHolderModel, &ForegroundSegmenter::HolderModel},
                 {"background", &ForegroundSegmenter::LoadBackgroundColours, &ForegroundSegmenter::BackgroundColours}};
  for (const Loader& l : loaders) {
    ColorHistHSF& model = seg.*l.model;
    model.Hist.at<float>(3, 4) = 6.0f;
    // A wrong shape, unreadable content and a missing file all give K_E_FAILED here, while the
    // blob functions report a bad model as K_E_FORMAT.
    for (const std::string& path : {small, garbage, folder + "/missing.hist"}) {
      Thrown t = Catch([&] { (seg.*l.load)(path.c_str()); });
      EXPECT_EQ(K_E_FAILED, t.code) << l.name << " " << path;
      EXPECT_EQ(181, model.Bins0) << l.name << " " << path;
      EXPECT_EQ(6.0f, model.Hist.at<float>(3, 4)) << l.name << " " << path;
    }
  }

  // The segmenter's own shape loads back.
  const std::string good = folder + "/object.hist";
  seg.ObjectModel.Hist.at<float>(10, 20) = 42.0f;
  ASSERT_TRUE(seg.SaveObjectModel(good.c_str()));
  ForegroundSegmenter back;
  ASSERT_TRUE(back.LoadObjectModel(good.c_str()));
  EXPECT_EQ(42.0f, back.ObjectModel.Hist.at<float>(10, 20));

  // A save whose writing fails part way (the file size limit stops it) keeps the old
  // file whole.
  const std::string kept = folder + "/kept.hist";
  seg.HolderModel.Hist.at<float>(5, 5) = 3.0f;
  ASSERT_TRUE(seg.SaveHolderModel(kept.c_str()));
  // The file holds 3 and the model in memory now holds 4, so the value read back at the end tells
  // which of the two saves the file contains.
  seg.HolderModel.Hist.at<float>(5, 5) = 4.0f;
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write beyond the limit fail with an
  // error that the save can report, so this has to come before the limit is set.
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  // Only the soft limit is lowered, because an unprivileged process could not raise the hard one
  // again. 4096 bytes are far fewer than the model's 184650-byte blob.
  limited.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  Thrown failed = Catch([&] { seg.SaveHolderModel(kept.c_str()); });
  // The limit applies to the whole process, so it is restored before the first check; a failed
  // assertion in between would leave later writes restricted.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(K_E_FAILED, failed.code);
  ForegroundSegmenter reread;
  ASSERT_TRUE(reread.LoadHolderModel(kept.c_str()));
  EXPECT_EQ(3.0f, reread.HolderModel.Hist.at<float>(5, 5));
}

// A frame exactly as given, without noise.
TestImage ImageOf(const cv::Mat& rgb) {
  TestImage image = MakeImage(kpfRgb, static_cast<uint32_t>(rgb.cols), static_cast<uint32_t>(rgb.rows));
  rgb.copyTo(View(image));
  return image;
}

// Pixels are 255 inside the rectangle and 0 outside, so masks combine with &, | and ~ without a
// threshold.
cv::Mat RectMask(const cv::Rect& r) {
  cv::Mat m(H, W, CV_8UC1, cv::Scalar(0));
  m(r).setTo(255);
  return m;
}

// Learns the rig's background and enters segmentation with its colours learned.
void LearnScene(Rig& rig) {
  int32_t fg = 0, more = 1;
  // The temporary frame lives until the end of this statement, which covers the call.
  rig.seg.LearnBackground(rig.Frame().get());
  rig.seg.SetMode(0);
  for (int i = 0; i < 5 && more; ++i) rig.Segment(rig.Frame(), &fg, &more);
  // A failed ASSERT returns from this helper only; the calling test carries on after it.
  ASSERT_EQ(0, more);
  rig.seg.SetMode(1);
  for (int i = 0; i < 4; ++i) rig.Segment(rig.Frame(), &fg, &more);
  ASSERT_EQ(0, fg);
}

TEST(Segmenter, RefusesMissingStateAndMismatchedImages) {
  ForegroundSegmenter fresh;
  TestImage rgb = MakeImage(kpfRgb, W, H);
  // LearnBackground needs an earlier Init, and so does Segment below. There the images come from a
  // prepared rig, so the refusal is due to the segmenter's missing state.
  EXPECT_EQ(K_E_INVALID_OPERATION, Catch([&] { fresh.LearnBackground(rgb.get()); }).code);

  Rig rig;
  {
    int32_t fg = 7, more = 7;
    EXPECT_EQ(K_E_INVALID_OPERATION,
              Catch([&] { fresh.Segment(rgb.get(), rig.images3, rig.images1, &fg, &more, true); }).code);
  }
  TestImage narrow = MakeImage(kpfRgb, W / 2, H);
  TestImage gray = MakeGray(W, H);
  // This rig has learned no background, and the cases below still expect the argument error for
  // their unsuitable images.
  TestImage frame = rig.Frame();
  struct Case {
    const char* name;
    Kestrel::Images::KImage* frame;
    int replace3, replace1;  // work image replaced by `narrow` / by `rgb`, or -1
  } cases[] = {
      {"frame of another size", narrow.get(), -1, -1},
      {"gray frame", gray.get(), -1, -1},
      {"colour work image of another size", frame.get(), 2, -1},
      {"colour image among the gray ones", frame.get(), -1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh copies of the lists in each round keep one case's replacement out of the next.
    std::vector<Kestrel::Images::KImage*> i3 = rig.images3, i1 = rig.images1;
    if (c.replace3 >= 0) i3[c.replace3] = narrow.get();
    if (c.replace1 >= 0) i1[c.replace1] = rgb.get();
    int32_t fg = 7, more = 7;
    EXPECT_EQ(K_E_ARGUMENT, Catch([&] { rig.seg.Segment(c.frame, i3, i1, &fg, &more, true); }).code);
    // The outputs keep their 7, so the images are checked before any result is written.
    EXPECT_EQ(7, fg) << "nothing was segmented";
  }
}

TEST(Segmenter, WeakDifferencesNeverReportForeground) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    Rig rig;
    // Noise is left out here so that the frames differ by exactly 8 inside the patch and by
    // nothing outside it, before smoothing.
    rig.seg.LearnBackground(ImageOf(rig.scene).get());
    rig.seg.SetMode(mode);
    // Every difference is at most 8, so the threshold cannot exceed 15.
    cv::Mat faint = rig.scene.clone();
    faint(cv::Rect(40, 30, 60, 50)) += cv::Scalar(8, 8, 8);
    int32_t fg = 7, more = 7;
    rig.Segment(ImageOf(faint), &fg, &more);
    EXPECT_EQ(0, fg);
    EXPECT_EQ(0, cv::countNonZero(rig.ForegroundMask()));
  }
}

TEST(Segmenter, ModesAndResetsClearTheirModels) {
  // The bits follow the order of the models array below: bit i stands for models[i].
  enum Which { kObject = 1, kColours = 2, kDensity = 4, kHolder = 8 };
  struct Case {
    const char* name;
    void (*act)(ForegroundSegmenter&);
    int cleared;
    double alpha;  // the background rate afterwards
  } cases[] = {
      {"mode 1", [](ForegroundSegmenter& s) { s.SetMode(1); }, kObject, 0.005},
      {"mode 0", [](ForegroundSegmenter& s) { s.SetMode(0); }, kColours, 0.2},
      {"another mode", [](ForegroundSegmenter& s) { s.SetMode(5); }, 0, 0.5},
      {"restart learning", [](ForegroundSegmenter& s) { s.RestartLearning(); }, kColours, 0.5},
      {"reset object", [](ForegroundSegmenter& s) { s.ResetObjectModel(); }, kObject, 0.5},
      {"reset holder", [](ForegroundSegmenter& s) { s.ResetHolderModel(); }, kHolder, 0.5},
      {"reset background", [](ForegroundSegmenter& s) { s.ResetBackground(nullptr); },
       kObject | kColours | kDensity, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForegroundSegmenter seg;
    int32_t n3 = 0, n1 = 0;
    seg.Init(8, 6, &n3, &n1);
    // None of the modes sets 0.5, so finding it afterwards means the action left the rate alone.
    // RestartLearning clears the same colours as mode 0 but, unlike it, keeps the rate.
    seg.Background.Alpha = 0.5;
    ColorHistHSF* models[4] = {&seg.ObjectModel, &seg.BackgroundColours, &seg.Density, &seg.HolderModel};
    for (ColorHistHSF* m : models) m->Hist.at<float>(3, 4) = 2.0f;
    c.act(seg);
    // For the background reset the mask is 1 + 2 + 4 = 7: models 0 to 2 must read 0, and the
    // holder model keeps its 2.
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ((c.cleared & (1 << i)) ? 0.0f : 2.0f, models[i]->Hist.at<float>(3, 4)) << "model " << i;
    EXPECT_DOUBLE_EQ(c.alpha, seg.Background.Alpha);
  }
}

TEST(Segmenter, ResultsLeaveInTheInputsChannelOrder) {
  Rig rig;
  LearnScene(rig);
  const cv::Rect object(50, 35, 50, 45);
  const cv::Scalar objectRgb(220, 40, 30);
  int32_t fg = 0, more = 0;
  // Declared outside the loop because the last input is needed again for the comparison below.
  TestImage last;
  for (int i = 0; i < 4; ++i) {
    last = rig.Frame({{object, objectRgb}});
    rig.Segment(last, &fg, &more);
  }
  ASSERT_EQ(1, fg);
  // The frame work image is the smoothed input, red still first.
  cv::Mat smoothed;
  cv::GaussianBlur(View(last), smoothed, cv::Size(3, 3), 0, 0, cv::BORDER_REPLICATE);
  // The difference must be exactly 0. Smoothing treats each channel separately, so its result does
  // not depend on the channel order inside the segmenter.
  EXPECT_EQ(0, cv::norm(smoothed, View(rig.owned3[0]), cv::NORM_INF));
  // Row 57, column 75 is the middle of the object. Swapped channels would put about 30 first and
  // 220 last.
  const cv::Vec3b centre = rig.Segmented().at<cv::Vec3b>(57, 75);
  EXPECT_NEAR(220, centre[0], 5);
  EXPECT_NEAR(30, centre[2], 5);
  // The background picture shows the scene behind the object, not the object.
  const cv::Vec3b behind = View(rig.owned3[2]).at<cv::Vec3b>(57, 75);
  const cv::Vec3b scene = rig.scene.at<cv::Vec3b>(57, 75);
  // 1.5 is the mean of the noise that the learned frames carry on top of the scene.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(scene[c] + 1.5, behind[c], 3.0) << c;
  // Without a holder model nothing is taken for the hand.
  EXPECT_EQ(0, cv::countNonZero(View(rig.owned1[3])));
}

TEST(Segmenter, AHandLearnedAsTheObjectBecomesTheHolder) {
  // As the wizard does it: the hand alone is segmented as the object, and the saved
  // object model is loaded as the holder model.
  Rig rig;
  LearnScene(rig);
  // The hand begins at y = 65, right below the object's last row 64, so the two touch without
  // overlapping.
  const cv::Rect object(45, 25, 55, 40), hand(65, 65, 25, 45);
  int32_t fg = 0, more = 0;
  for (int i = 0; i < 4; ++i) rig.Segment(rig.Frame({{hand, kHandRgb}}), &fg, &more);
  ASSERT_EQ(1, fg);
  std::vector<uint8_t> blob(static_cast<size_t>(rig.seg.GetObjectModelSize()));
  int32_t size = 0;
  rig.seg.SerializeObjectModel(blob.data(), static_cast<int32_t>(blob.size()), &size);
  // The size goes in by value and is then overwritten with the number of bytes read.
  rig.seg.DeserializeHolderModel(blob.data(), size, &size);
  // Without this the object model would still hold the hand's colours when the real object
  // appears.
  rig.seg.ResetObjectModel();

  for (int i = 0; i < 4; ++i) rig.Segment(rig.Frame({{object, cv::Scalar(220, 40, 30)}, {hand, kHandRgb}}), &fg, &more);
  const cv::Mat mask = rig.ForegroundMask(), holder = View(rig.owned1[3]);
  const cv::Mat truth = RectMask(object), handOnly = RectMask(hand) & ~truth;
  // Intersection over union punishes missing and surplus pixels alike, so one limit covers both.
  const double both = cv::countNonZero(mask & truth), either = cv::countNonZero(mask | truth);
  EXPECT_GT(both / either, 0.9) << "mask and object overlap";
  // The hand has 1125 pixels: at most 55 may be in the object mask, and more than 1012 must be in
  // the holder mask.
  EXPECT_LT(cv::countNonZero(mask & handOnly), cv::countNonZero(handOnly) / 20);
  EXPECT_GT(cv::countNonZero(holder & handOnly), cv::countNonZero(handOnly) * 9 / 10);
  EXPECT_EQ(0, cv::countNonZero(holder & truth));
}

TEST(Segmenter, AFailedDensityIsReportedOnEveryFrameUntilTheModelIsReset) {
  Rig rig;
  LearnScene(rig);
  const cv::Rect object(50, 35, 50, 45);
  const cv::Scalar objectRgb(220, 40, 30);
  int32_t fg = 0, more = 0;
  rig.Segment(rig.Frame({{object, objectRgb}}), &fg, &more);
  // An object model of another shape cannot be weighed against the background colours.
  // (Loading one is refused; the model is reshaped directly to make the density fail.)
  ASSERT_TRUE(rig.seg.ObjectModel.Init(16, 16, 0, 180, 0, 255));
  rig.seg.ObjectModel.Hist.setTo(1.0f);
  // Two rounds show that the error comes back with the next frame and is not reported just once.
  // The exact code is left open; it only has to be negative, as failures are.
  for (int i = 0; i < 2; ++i)
    EXPECT_LT(Catch([&] { rig.Segment(rig.Frame({{object, objectRgb}}), &fg, &more); }).code, 0) << i;
  // Frames without change need no density and pass.
  EXPECT_FALSE(Catch([&] { rig.Segment(rig.Frame(), &fg, &more); }).any);

  // Init with the regular shape makes the object model comparable with the background colours
  // again, and the next changed frame is segmented.
  rig.seg.ObjectModel.Init(181, 255, 0, 180, 0, 255);
  EXPECT_FALSE(Catch([&] { rig.Segment(rig.Frame({{object, objectRgb}}), &fg, &more); }).any);
  EXPECT_EQ(1, fg);
}

TEST(Segmenter, DrawsTheEllipseFittedToTheMask) {
  ForegroundSegmenter seg;
  cv::Mat mask(120, 160, CV_8UC1, cv::Scalar(0));
  // The y axis points down, so 30 degrees leans the long axis down to the right. The rays below
  // add the sine to y and thus turn the same way.
  cv::ellipse(mask, cv::Point(80, 60), cv::Size(50, 20), 30.0, 0, 360, cv::Scalar(255), cv::FILLED);
  cv::Mat dst(120, 160, CV_8UC3, cv::Scalar(0, 0, 0));
  seg.DrawMaskEllipse(mask, dst);
  // The radius at which a ray from the centre first meets the drawn line.
  auto firstDrawn = [&](double degrees) {
    const double a = degrees * CV_PI / 180.0;
    for (int r = 0; r < 80; ++r) {
      const int x = cvRound(80 + r * std::cos(a)), y = cvRound(60 + r * std::sin(a));
      // A ray that leaves the picture without meeting the line yields -1, which is outside the
      // tolerance of the checks below.
      if (x < 0 || y < 0 || x >= dst.cols || y >= dst.rows) break;
      if (dst.at<cv::Vec3b>(y, x) == cv::Vec3b(0, 0, 255)) return r;
    }
    return -1;
  };
  // The fit runs over every mask pixel, not the outline, so the ellipse keeps the
  // mask's centre and orientation with about 0.8 of its axes (41 and 16 here).
  for (double along : {30.0, 210.0}) EXPECT_NEAR(40, firstDrawn(along), 3) << along;
  for (double across : {120.0, 300.0}) EXPECT_NEAR(15, firstDrawn(across), 3) << across;
  // A mirrored angle would put the long axis here.
  EXPECT_NEAR(17, firstDrawn(-30.0), 3);

  cv::Mat untouched(120, 160, CV_8UC3, cv::Scalar(0, 0, 0));
  seg.DrawMaskEllipse(cv::Mat(120, 160, CV_8UC1, cv::Scalar(100)), untouched);
  EXPECT_EQ(0, cv::countNonZero(untouched.reshape(1))) << "only 255 pixels count";
}

}  // namespace
