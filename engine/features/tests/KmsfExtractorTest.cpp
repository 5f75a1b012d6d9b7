// The KMSF extractor: its checks and refusals, masks, the picture formats it reads,
// determinism, and repeatability on real pictures beside OpenCV's SIFT.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "KmsfExtractor.h"
#include "KmsfPipeline.h"
#include "KmsfTestImages.h"
#include "TestData.h"
#include "Thrown.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

using Bytes = std::vector<uint8_t>;

// Gives the template in its serialized form, so that two templates can be compared in one step.
// The size is asked for first to fit the buffer; a size of 0 skips Serialize and gives an empty
// vector.
Bytes Blob(const FtrTemplateKMSF& t) {
  uint32_t size = 0;
  t.GetSize(&size);
  Bytes b(size);
  uint32_t written = 0;
  if (size > 0) t.Serialize(b.data(), size, &written);
  return b;
}

// Wraps the picture, with the mask if there is one, in a media object that lives only for the
// call, and returns the extractor's flag. The flag starts at -1, so a call that never writes it is
// taken neither for found (1) nor for nothing found (0).
int32_t Extract(FtrExtracorKMSF& e, const TestImage& image, FtrTemplateKMSF& t, const TestImage* mask = nullptr) {
  int32_t extracted = -1;
  if (mask != nullptr) {
    ImageMediaWithMask media(image.get(), mask->get());
    e.Extract(&media, &t, &extracted);
  } else {
    ImageMedia media(image.get());
    e.Extract(&media, &t, &extracted);
  }
  return extracted;
}

// A picture with a few blobs of different sizes: keypoints all over it.
cv::Mat Blobs(int width = 160, int height = 120) {
  cv::Mat picture(height, width, CV_8UC1, cv::Scalar(25));
  for (int i = 0; i < 7; ++i) {
    // The blobs run down a diagonal while they widen: the first is placed at (15, 25) with size
    // 2.0, the last at (141, 91) with size 6.8, which still fits the default picture. Taking the
    // maximum instead of the sum keeps overlapping blobs from saturating.
    const cv::Mat blob = BlobPicture(width, height, 15 + 21 * i, 25 + 11 * i, 2.0 + 0.8 * i, 2.0 + 0.8 * i, 0, 210);
    picture = cv::max(picture, blob);
  }
  return picture;
}

// A media of a type the extractor does not accept; the argument test expects code -10 for it.
struct OtherMedia : IMedia {
  void GetTypeId(uint32_t* p) const override { *p = 7; }
  void GetVersion(uint32_t* p) const override { *p = 0; }
};

// A template of a foreign type. Its remaining methods do nothing and leave their out parameters
// unwritten, so it serves only where it is refused before use.
struct OtherTemplate : IFtrTemplate {
  void GetTypeId(uint32_t* p) const override { *p = 6; }
  void GetVersion(uint32_t* p) const override { *p = 1; }
  void Deserialize(const uint8_t*, uint32_t, uint32_t*) override {}
  void Serialize(uint8_t*, uint32_t, uint32_t*) const override {}
  void GetBuffer(const uint8_t**) const override {}
  void GetSize(uint32_t*) const override {}
  void IsUsable(int32_t*) const override {}
};

}  // namespace

TEST(KmsfExtractor, IdentityAndTemplateSize) {
  FtrExtracorKMSF e;
  // The version starts at 9 because 0 is the expected answer: starting from 0 would hide a call
  // that writes nothing.
  uint32_t typeId = 0, version = 9, size = 0;
  e.GetTypeId(&typeId);
  e.GetVersion(&version);
  e.GetTemplateSize(&size);
  EXPECT_EQ(typeId, 3u);
  EXPECT_EQ(version, 0u);
  EXPECT_EQ(size, 432020u);
  EXPECT_EQ(e.GetDescriptorLength(), 128u);
  EXPECT_EQ(FtrExtracorKMSF::StaticTypeId(), 3u);
}

TEST(KmsfExtractor, ArgumentsAreCheckedInOrder) {
  FtrExtracorKMSF e;
  TestImage image = FromMat(Blobs());
  ImageMedia media(image.get());
  FtrTemplateKMSF t;
  int32_t extracted = 5;
  OtherMedia other;
  OtherTemplate otherTemplate;
  TestImage rgbMask = MakeImage(kpfRgb, 160, 120);
  // cv::Mat takes rows first, so this mask is 160 wide and 119 high, and the next is 159 wide and
  // 120 high. Each misses the 160 x 120 picture in one dimension only, so both dimensions must be
  // compared.
  TestImage smallMask = FromMat(cv::Mat(119, 160, CV_8UC1, cv::Scalar(255)));
  TestImage narrowMask = FromMat(cv::Mat(120, 159, CV_8UC1, cv::Scalar(255)));
  ImageMediaWithMask rgbMasked(image.get(), rgbMask.get());
  ImageMediaWithMask shortMasked(image.get(), smallMask.get());
  ImageMediaWithMask narrowMasked(image.get(), narrowMask.get());
  // The first row passes three nulls and expects the message for pExtracted, which fixes that
  // check as the first. The later rows have one wrong argument each, so the code and message can
  // be traced to it. The lambdas capture by reference and use the objects above.
  const struct {
    const wchar_t* what;
    std::function<void()> call;
    KResult code;
    const wchar_t* message;
  } cases[] = {
      {L"pExtracted", [&] { e.Extract(nullptr, nullptr, nullptr); }, -11, L"pExtracted is NULL"},
      {L"pMedia", [&] { e.Extract(nullptr, &t, &extracted); }, -11, L"pMedia is NULL"},
      {L"pTemplate", [&] { e.Extract(&media, nullptr, &extracted); }, -11, L"pTemplate is NULL"},
      {L"foreign media", [&] { e.Extract(&other, &t, &extracted); }, -10, L"pMedia"},
      {L"three-channel mask", [&] { e.Extract(&rgbMasked, &t, &extracted); }, -10, L"pMedia"},
      {L"mask a row short", [&] { e.Extract(&shortMasked, &t, &extracted); }, -10, L"pMedia"},
      {L"mask a column short", [&] { e.Extract(&narrowMasked, &t, &extracted); }, -10, L"pMedia"},
      {L"foreign template", [&] { e.Extract(&media, &otherTemplate, &extracted); }, -10, L"pTemplate"},
      {L"pTypeId", [&] { e.GetTypeId(nullptr); }, -11, L"pTypeId is NULL"},
      {L"pVersion", [&] { e.GetVersion(nullptr); }, -11, L"pVersion is NULL"},
      {L"pSize", [&] { e.GetTemplateSize(nullptr); }, -11, L"pSize is NULL"},
  };
  for (const auto& c : cases) {
    // Set again for each case, since an earlier refusal may have left a 0 that would make the
    // check of the flag below pass by itself.
    extracted = 5;
    Thrown th = Catch(c.call);
    EXPECT_EQ(th.code, c.code) << c.what;
    EXPECT_EQ(th.message, c.message) << c.what;
    if (c.code == -10) {
      EXPECT_EQ(extracted, 0) << "the flag is cleared before the media is looked at";
    }
  }
  EXPECT_EQ(t.Count(), 0u) << "no refusal touched the template";
}

// Nothing found: the flag stays 0 and the template keeps its previous keypoints.
TEST(KmsfExtractor, NothingFoundLeavesTheTemplateAlone) {
  FtrExtracorKMSF e;
  FtrTemplateKMSF t;
  TestImage picture = FromMat(Blobs());
  ASSERT_EQ(Extract(e, picture, t), 1);
  const Bytes before = Blob(t);
  // The template must hold something before the failing runs, or finding it unchanged afterwards
  // would prove little.
  ASSERT_GT(t.Count(), 10u);

  // Three ways to find nothing: a 12 x 12 picture that does contain a blob, a larger one of a
  // single gray value, and the picture that has just succeeded, now under a mask of zeros.
  TestImage tiny = FromMat(BlobPicture(12, 12, 6, 6, 2, 2));
  TestImage flat = FromMat(cv::Mat(50, 60, CV_8UC1, cv::Scalar(77)));
  TestImage empty = FromMat(cv::Mat(120, 160, CV_8UC1, cv::Scalar(0)));
  EXPECT_EQ(Extract(e, tiny, t), 0);
  EXPECT_EQ(Extract(e, flat, t), 0);
  EXPECT_EQ(Extract(e, picture, t, &empty), 0) << "a mask of zeros keeps nothing";
  EXPECT_EQ(Blob(t), before);
}

TEST(KmsfExtractor, MaskKeepsTheKeypointsOnItsPixels) {
  FtrExtracorKMSF e;
  FtrTemplateKMSF all, left;
  TestImage picture = FromMat(Blobs());
  cv::Mat half(120, 160, CV_8UC1, cv::Scalar(0));
  // The left 80 columns get 200 instead of 255: a mask pixel need not be 255 to keep a keypoint.
  // The rounding test below does the same with a value of 1.
  half(cv::Rect(0, 0, 80, 120)).setTo(200);
  TestImage mask = FromMat(half);
  ASSERT_EQ(Extract(e, picture, all), 1);
  ASSERT_EQ(Extract(e, picture, left, &mask), 1);
  IplImage header;
  KImageToIplImage(mask.get(), &header);
  // The expected result comes from the unmasked run: the indices of its keypoints that lie on the
  // mask, in order. This holds because the mask only filters keypoints and does not change the
  // picture they are computed from.
  std::vector<uint32_t> kept;
  for (uint32_t i = 0; i < all.Count(); ++i)
    if (KeypointOnMask(header, all.X[i], all.Y[i])) kept.push_back(i);
  // The counts must agree before the loop, which uses kept[i] for every i below left.Count(). The
  // next check makes sure that the mask really removed something.
  ASSERT_EQ(left.Count(), kept.size());
  ASSERT_LT(left.Count(), all.Count());
  for (uint32_t i = 0; i < left.Count(); ++i) {
    EXPECT_EQ(left.X[i], all.X[kept[i]]) << "in the detection's order";
    EXPECT_EQ(left.scale[i], all.scale[kept[i]]);
    EXPECT_EQ(0, std::memcmp(left.descriptors + 128 * i, all.descriptors + 128 * kept[i], 128));
  }
}

TEST(KmsfExtractor, MaskPixelIsThePositionRoundedHalfAway) {
  cv::Mat m(20, 20, CV_8UC1, cv::Scalar(0));
  // at() takes the row first, so the one pixel set is x = 11, y = 7.
  m.at<uint8_t>(7, 11) = 1;
  TestImage mask = FromMat(m);
  IplImage header;
  KImageToIplImage(mask.get(), &header);
  // 10.5 rounds to 11 and 6.5 to 7, so both land on the pixel; rounding halves to even would give
  // 10 and 6 and miss it. 10.49 goes to 10 and 11.5 to 12, one column off on either side. -0.4
  // rounds to pixel 0, which is inside the picture but not set, while 19.6 rounds to 20, outside
  // the 20 columns, and must count as off the mask.
  const struct {
    float x, y;
    bool on;
  } cases[] = {{10.5f, 7.0f, true},   {10.49f, 7.0f, false}, {11.49f, 6.5f, true}, {11.0f, 6.49f, false},
               {11.5f, 7.0f, false},  {-0.4f, 0.0f, false},  {19.6f, 7.0f, false}, {11.0f, 7.49f, true}};
  for (const auto& c : cases) EXPECT_EQ(KeypointOnMask(header, c.x, c.y), c.on) << c.x << "," << c.y;
  // With the set pixel moved to x = 10, the answers for 10.49 and 10.5 swap. This shows that 10.49
  // was refused above because it rounds to 10.
  m.at<uint8_t>(7, 10) = 1;
  m.at<uint8_t>(7, 11) = 0;
  TestImage other = FromMat(m);
  KImageToIplImage(other.get(), &header);
  EXPECT_TRUE(KeypointOnMask(header, 10.49f, 7.0f));
  EXPECT_FALSE(KeypointOnMask(header, 10.5f, 7.0f));
}

// Index 0 holds the keypoint the pipeline found last.
TEST(KmsfExtractor, TemplateStartsWithTheLastKeypointFound) {
  const cv::Mat gray = Blobs();
  FtrExtracorKMSF e;
  FtrTemplateKMSF t;
  TestImage picture = FromMat(gray);
  ASSERT_EQ(Extract(e, picture, t), 1);

  KeypointPipeline p;
  // The pipeline gets the same picture as floats from 0 to 1. Results are compared for exact
  // equality below, so the division by 255.0f has to give the same values as the extractor's own
  // preparation. The unique_ptr frees the matrix even when an ASSERT leaves the test early.
  std::unique_ptr<FloatMatrix, void (*)(FloatMatrix*)> m(CreateFloatMatrix(gray.rows, gray.cols), FreeFloatMatrix);
  for (int r = 0; r < gray.rows; ++r)
    for (int c = 0; c < gray.cols; ++c) m->rowPtr[r][c] = float(gray.at<uint8_t>(r, c)) / 255.0f;
  uint32_t i = 0;
  // The list is linked backwards: Run returns the newest keypoint and previous leads to older
  // ones, in step with rising template indices. ASSERT_LT stops a list longer than the template
  // before it reads past the arrays, and the final comparison of i with Count() catches a shorter
  // one.
  for (Keypoint* k = p.Run(*m); k != nullptr; k = k->previous, ++i) {
    ASSERT_LT(i, t.Count());
    EXPECT_EQ(t.X[i], k->x);
    EXPECT_EQ(t.Y[i], k->y);
    EXPECT_EQ(t.direction[i], k->angle);
    EXPECT_EQ(t.scale[i], k->scale);
    EXPECT_EQ(0, std::memcmp(t.descriptors + 128 * i, k->descriptor, 128));
  }
  EXPECT_EQ(i, t.Count());
}

TEST(KmsfExtractor, TwoRunsGiveIdenticalTemplates) {
  TestImage picture = FromMat(Blobs(200, 150));
  FtrExtracorKMSF e1, e2;
  FtrTemplateKMSF a, b, c;
  // a and b come from the same extractor, so state left over from the first run would show; c
  // comes from a fresh one.
  ASSERT_EQ(Extract(e1, picture, a), 1);
  ASSERT_EQ(Extract(e1, picture, b), 1);
  ASSERT_EQ(Extract(e2, picture, c), 1);
  EXPECT_EQ(Blob(a), Blob(b));
  EXPECT_EQ(Blob(a), Blob(c));
}

// Three channels are read as their BGR-to-gray conversion; other formats go through
// the image library's conversion to 8-bit gray.
TEST(KmsfExtractor, ColourAndWideFormatsReadAsTheirGray) {
  cv::Mat colour(120, 160, CV_8UC3);
  const cv::Mat g = Blobs();
  for (int r = 0; r < 120; ++r)
    for (int c = 0; c < 160; ++c) {
      const uint8_t v = g.at<uint8_t>(r, c);
      // The three channels differ on purpose, so that reading them in the wrong order gives
      // another gray. For v = 25 in column 10 the pixel is blue 25, green 230, red 85.
      colour.at<cv::Vec3b>(r, c) = cv::Vec3b(v, uint8_t(255 - v), uint8_t((v * 3 + c) & 255));
    }
  cv::Mat gray;
  cv::cvtColor(colour, gray, cv::COLOR_BGR2GRAY);
  FtrExtracorKMSF e;
  FtrTemplateKMSF fromColour, fromGray;
  TestImage colourImage = FromMat(colour), grayImage = FromMat(gray);
  ASSERT_EQ(Extract(e, colourImage, fromColour), 1);
  ASSERT_EQ(Extract(e, grayImage, fromGray), 1);
  // Whole blobs are compared, so the extractor's own gray has to lead to the same result as
  // cvtColor's, with no tolerance.
  EXPECT_EQ(Blob(fromColour), Blob(fromGray));

  // The reference is converted from the wide picture and not taken from the 8-bit colour one, so
  // both sides start from the same pixels and go through the same conversion. Each handle is
  // adopted only after the call that made it has succeeded, and wideImage keeps wide alive while
  // back is made from it.
  for (KPixelFormat format : {kpfRgba, kpfRgb48}) {
    HKImage wide = nullptr, back = nullptr;
    ASSERT_EQ(KImageCreateFromImage(format, 0, colourImage->GetHandle(), &wide), 0);
    TestImage wideImage = Kestrel::Orbiscan::Internal::AdoptImage(wide);
    ASSERT_EQ(KImageCreateFromImage(kpfGrayscale, 0, wide, &back), 0);
    TestImage reference = Kestrel::Orbiscan::Internal::AdoptImage(back);
    FtrTemplateKMSF fromWide, fromReference;
    ASSERT_EQ(Extract(e, wideImage, fromWide), 1) << std::hex << format;
    ASSERT_EQ(Extract(e, reference, fromReference), 1);
    EXPECT_EQ(Blob(fromWide), Blob(fromReference)) << std::hex << format;
  }
}

TEST(KmsfExtractor, RgbaPictureFromFile) {
  KTEST_REQUIRE_DATA(path, "opencv-logo.png");
  TestImage logo = ReadPicture(path);
  ASSERT_TRUE(logo) << path;
  FtrExtracorKMSF e;
  FtrTemplateKMSF t;
  ASSERT_EQ(Extract(e, logo, t), 1);
  // No number of keypoints is fixed for this picture; it is enough that some are found and that
  // the template calls itself usable.
  int32_t usable = 0;
  t.IsUsable(&usable);
  EXPECT_EQ(usable, 1);
}

namespace {

// Keypoints and descriptors of either detector, as float rows.
struct Features {
  // points[i] belongs to row i of descriptors. Repeatability relies on this when it uses the
  // matcher's row indices to look up positions.
  std::vector<cv::Point2f> points;
  cv::Mat descriptors;  // CV_32F, one row per keypoint
};

// Gives empty Features when nothing is found, which Repeatability counts as 0.
Features Kmsf(const cv::Mat& gray) {
  FtrExtracorKMSF e;
  FtrTemplateKMSF t;
  TestImage image = FromMat(gray);
  Features f;
  if (Extract(e, image, t) != 1) return f;
  // The cv::Mat built here only points at the template's bytes. convertTo writes the floats into a
  // matrix of its own, so the result stays valid after t is gone, and it has the same element type
  // as SIFT's descriptors.
  cv::Mat(int(t.Count()), 128, CV_8UC1, t.descriptors).convertTo(f.descriptors, CV_32F);
  for (uint32_t i = 0; i < t.Count(); ++i) f.points.emplace_back(t.X[i], t.Y[i]);
  return f;
}

Features Sift(const cv::Mat& gray) {
  cv::Ptr<cv::SIFT> sift = cv::SIFT::create();
  std::vector<cv::KeyPoint> keypoints;
  Features f;
  sift->detectAndCompute(gray, cv::noArray(), keypoints, f.descriptors);
  for (const auto& k : keypoints) f.points.push_back(k.pt);
  return f;
}

// The share of the original's keypoints whose nearest descriptor in the changed
// picture lies within 2 pixels of where the change took the keypoint.
double Repeatability(const Features& original, const Features& changed,
                     const std::function<cv::Point2f(cv::Point2f)>& map) {
  // Keeps an empty set out of the matcher and avoids dividing by zero below.
  if (original.points.empty() || changed.points.empty()) return 0;
  cv::BFMatcher matcher(cv::NORM_L2);
  std::vector<cv::DMatch> matches;
  // Each original descriptor gets its single nearest neighbour, with no ratio test and no check in
  // the other direction. Several may therefore choose the same keypoint, and wrong matches count
  // as misses.
  matcher.match(original.descriptors, changed.descriptors, matches);
  int hits = 0;
  for (const auto& m : matches) {
    const cv::Point2f expected = map(original.points[m.queryIdx]);
    const cv::Point2f d = changed.points[m.trainIdx] - expected;
    // The distance is measured in pixels of the changed picture: an offset of (1, 1) is 1.41 and a
    // hit, (2, 1) is 2.24 and a miss. In the half-size picture 2 pixels cover 4 of the original,
    // in the doubled one only 1.
    if (std::hypot(d.x, d.y) <= 2.0f) ++hits;
  }
  return double(hits) / original.points.size();
}

}  // namespace

TEST(KmsfExtractor, RepeatableOnTheBoxBesideSift) {
  KTEST_REQUIRE_DATA(path, "box.png");
  TestImage file = ReadPicture(path);
  ASSERT_TRUE(file) << path;
  cv::Mat box;
  {
    HKImage gray = nullptr;
    ASSERT_EQ(KImageCreateFromImage(kpfGrayscale, 0, file->GetHandle(), &gray), 0);
    TestImage g = Kestrel::Orbiscan::Internal::AdoptImage(gray);
    // The clone gives box pixels of its own, because g is released at the end of this block.
    box = View(g).clone();
  }
  cv::setNumThreads(1);
  const int H = box.rows;
  cv::Mat turned, half, twice, noisy;
  cv::rotate(box, turned, cv::ROTATE_90_CLOCKWISE);
  cv::resize(box, half, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
  cv::resize(box, twice, cv::Size(), 2.0, 2.0, cv::INTER_LINEAR);
  // The noise is added in signed 16 bits, so negative values and sums above 255 survive until the
  // conversion back to 8 bits clamps them: 250 + 12 becomes 255, and 3 - 9 becomes 0. The fixed
  // seed gives the same noise on every run.
  cv::Mat noise(box.size(), CV_16SC1);
  cv::RNG rng(1234);
  rng.fill(noise, cv::RNG::NORMAL, 0, 8);
  cv::Mat wide;
  box.convertTo(wide, CV_16SC1);
  cv::add(wide, noise, wide);
  wide.convertTo(noisy, CV_8UC1);

  auto scaled = [](double s) {
    // Pixel centres lie at whole coordinates, so the scaling is done about the picture's corner at
    // -0.5, as cv::resize does. At 0.5, x = 0 and x = 1 map to -0.25 and 0.25, both within pixel
    // 0; at 2, x = 0 maps to 0.5, between pixels 0 and 1.
    return [s](cv::Point2f p) { return cv::Point2f(float((p.x + 0.5) * s - 0.5), float((p.y + 0.5) * s - 0.5)); };
  };
  // The clockwise turn sends (x, y) to (H - 1 - y, x), so the top left corner (0, 0) ends at the
  // top right, (H - 1, 0).
  const struct {
    const char* name;
    cv::Mat picture;
    std::function<cv::Point2f(cv::Point2f)> map;
    double ownFloor;    // the share KMSF must reach on its own, or
    double siftFactor;  // the part of SIFT's share it must reach
  } cases[] = {
      {"turned by 90 degrees", turned, [H](cv::Point2f p) { return cv::Point2f(float(H - 1) - p.y, p.x); }, 0.8, 0},
      {"scaled by 0.5", half, scaled(0.5), 0, 0.9},
      {"scaled by 2", twice, scaled(2.0), 0, 0.9},
      {"noise of sigma 8", noisy, [](cv::Point2f p) { return p; }, 0, 0.9},
  };
  const Features kmsf = Kmsf(box), sift = Sift(box);
  // With more than 50 keypoints a single one moves the share by less than 2 percent.
  ASSERT_GT(kmsf.points.size(), 50u);
  for (const auto& c : cases) {
    const double ours = Repeatability(kmsf, Kmsf(c.picture), c.map);
    const double theirs = Repeatability(sift, Sift(c.picture), c.map);
    std::printf("box.png %-22s KMSF %5.1f %% of %zu keypoints, SIFT %5.1f %% of %zu\n", c.name, 100 * ours,
                kmsf.points.size(), 100 * theirs, sift.points.size());
    // Both checks run for every case, but a threshold of 0 always passes, so only the one set in
    // the table decides. If SIFT reaches 60 % at a factor of 0.9, KMSF needs 54 %; for the turned
    // picture SIFT's share is only printed.
    EXPECT_GE(ours, c.ownFloor) << c.name;
    EXPECT_GE(ours, c.siftFactor * theirs) << c.name;
  }
}
