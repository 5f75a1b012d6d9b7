// Match drawings checked by pixel probes on small pictures. With
// KESTREL_MATCH_DRAWINGS set to a folder, every drawing is also written there as PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "KImage.h"
#include "KImageClasses.h"
#include "KImageFile.h"
#include "KmsfMatchFixtures.h"
#include "MatchDrawing.h"
#include "OBDrawing.h"
#include "OBGeometry.h"
#include "OBOpenCv.h"

using namespace Kestrel::Orbiscan::Internal;
using KmsfTest::FillTemplate;
using KmsfTest::Keypoint;

namespace {

// The bytes run red, green, blue as in kpfRgb, the reverse of OpenCV's usual order. Scalars passed
// to the drawing functions follow the same order.
const cv::Vec3b kRed(255, 0, 0), kYellow(255, 255, 0), kBlue(0, 0, 255);

// A kpfRgb image with its header, filled with one colour.
struct Picture {
  // Holds the pixels; header and view merely describe them. What a drawing function writes through
  // header can thus be read through view without a copy, for as long as the image lives.
  std::unique_ptr<Kestrel::Images::KImage> image;
  IplImage header{};
  cv::Mat view;

  Picture(int width, int height, cv::Vec3b fill) {
    HKImage h = nullptr;
    EXPECT_EQ(KImageCreate(kpfRgb, width, height, 0, 0.0f, 0.0f, &h), 0);
    image.reset(Kestrel::Images::KImage::FromHandle(h, true));
    // The header has to be filled before MatView wraps it, and the fill colour then goes through
    // that view into the image.
    KImageToIplImage(image.get(), &header);
    view = MatView(header);
    view.setTo(cv::Scalar(fill[0], fill[1], fill[2]));
  }

  // Written only when a folder is named, for a person to look at.
  void Save(const std::string& name) const {
    // Unset and empty both mean that nothing is written, so an ordinary run leaves no files.
    // Otherwise the name "affine-pair" ends up as affine-pair.png in the folder.
    const char* dir = std::getenv("KESTREL_MATCH_DRAWINGS");
    if (dir == nullptr || *dir == 0) return;
    const std::string path = std::string(dir) + "/" + name + ".png";
    EXPECT_EQ(KImageSaveToFileA(image->GetHandle(), path.c_str(), nullptr), 0) << path;
  }
};

// A pixel counts when all three channels match exactly, each comparison adding 0 or 1. The matrix
// must be 8-bit with three channels, as at<cv::Vec3b> reads it that way.
int Count(const cv::Mat& m, cv::Vec3b colour) {
  int n = 0;
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c) n += m.at<cv::Vec3b>(r, c) == colour;
  return n;
}

bool Same(const cv::Mat& a, const cv::Mat& b) {
  // Checked first because absdiff throws on matrices of different size.
  if (a.size() != b.size()) return false;
  cv::Mat diff;
  cv::absdiff(a, b, diff);
  // countNonZero accepts one channel only. reshape(1) views each pixel as three neighbouring
  // values, so a difference in a single channel is enough to fail.
  return cv::countNonZero(diff.reshape(1)) == 0;
}

void Square(OBShape& s, double x0, double y0, double x1, double y1) {
  // The corners go round the perimeter, so neighbouring points form the sides. In another order
  // the outline would cross itself.
  for (const KPointD p : {KPointD{x0, y0}, KPointD{x1, y0}, KPointD{x1, y1}, KPointD{x0, y1}}) s.AddPoint(&p);
}

void SetRecord(MatchRecord& r, double angle, double scale, double shiftX, double shiftY,
               const std::vector<KeypointPair>& pairs) {
  // The centre of rotation is (20, 18) for all records made here; expected positions after a turn
  // have to be worked out about that point.
  r.SetTransform(angle, 20, 18, scale, shiftX, shiftY);
  r.score = 1000;
  // Sizes the list before Get hands out its slots. It also replaces the pairs of a record that is
  // filled again, and an empty vector clears them.
  r.pairs.SetCount(static_cast<int32_t>(pairs.size()));
  for (size_t i = 0; i < pairs.size(); ++i) *r.pairs.Get(static_cast<int32_t>(i)) = pairs[i];
}

// Keypoints inside the square of the outline, and the same ones moved by (dx, dy).
std::vector<Keypoint> Corners(float dx, float dy) {
  std::vector<Keypoint> k;
  // The tests name these points by index: 0 is (12, 12), 1 is (28, 12), 2 is (28, 23), 3 is (12,
  // 23) and 4 is (20, 16). Reordering them would change the expected centroids and circle
  // positions.
  const float xs[] = {12, 28, 28, 12, 20}, ys[] = {12, 12, 23, 23, 16};
  for (int i = 0; i < 5; ++i) k.push_back(Keypoint{xs[i] + dx, ys[i] + dy, 0.5f, 2.0f, {}});
  return k;
}

// Maps a box with the record's own transform, so an expected rectangle can be drawn without the
// function under test.
OBBox MapBoxForTest(const MatchRecord& r, const OBBox& box) {
  OBBox out;
  AffineTransformBox(r.angle, r.centerX, r.centerY, r.scale, r.shiftX, r.shiftY, &box, &out);
  return out;
}

// The common starting point: both templates hold the same keypoints and the record is the identity
// without pairs. The picture sizes differ on purpose. Stacked, they need 50 x 50 pixels, the
// larger width by 30 + 20 rows, and leave a strip 10 pixels wide beside the test picture.
struct Scene {
  Picture test{40, 30, cv::Vec3b(10, 20, 30)};
  Picture model{50, 20, cv::Vec3b(40, 50, 60)};
  FtrTemplateKMSF testTemplate, modelTemplate;
  OBShape outline;
  MatchRecord record;

  Scene() {
    FillTemplate(testTemplate, Corners(0, 0));
    FillTemplate(modelTemplate, Corners(0, 0));
    Square(outline, 10, 10, 30, 25);
    SetRecord(record, 0, 1, 0, 0, {});
  }
};

}  // namespace

TEST(MatchDrawing, IdentityRecordDrawsTheOutlineExactlyOverItself) {
  Scene s;
  // Starts black, so the test picture's colour in the result can only come from the drawing call.
  // Probes below give the row first: at(20, 10) is x = 10, y = 20, on the left side of the square.
  Picture out(40, 30, cv::Vec3b(0, 0, 0));
  DrawMatchAffine(&s.record, &s.test.header, &out.header, &s.testTemplate, &s.modelTemplate, &s.outline);
  out.Save("affine-identity");
  cv::Mat expected = s.test.view.clone();
  DrawShape(expected, s.outline, cv::Scalar(255, 0, 0));
  DrawBox(expected, s.outline.GetMinAreaRect(), cv::Scalar(255, 0, 0));
  EXPECT_TRUE(Same(out.view, expected));
  EXPECT_EQ(out.view.at<cv::Vec3b>(20, 10), kRed) << "red in RGB order: the first byte";
  EXPECT_EQ(out.view.at<cv::Vec3b>(2, 2), cv::Vec3b(10, 20, 30)) << "the test picture copied";

  // Turned by 90 degrees about (20, 18) and moved 3 px right: the left side of the
  // square (x = 10, y 10..25) lies on y = 8 from x = 16 to 31.
  SetRecord(s.record, 1.5707963267948966, 1, 3, 0, {});
  // Draws into the picture that still shows the first outline. The full comparison below passes
  // only if the test picture is copied over it again.
  DrawMatchAffine(&s.record, &s.test.header, &out.header, &s.testTemplate, &s.modelTemplate, &s.outline);
  out.Save("affine-turned");
  OBShape mapped;
  // AffineTransformShape changes the shape it is given, so it works on a copy and the scene's
  // outline stays as it was.
  mapped.MutablePoints() = s.outline.Points();
  AffineTransformShape(1.5707963267948966, 20, 18, 1, 3, 0, &mapped);
  expected = s.test.view.clone();
  DrawShape(expected, mapped, cv::Scalar(255, 0, 0));
  // The rectangle is taken from the unmapped outline and then moved by the record, not fitted anew
  // to the mapped points.
  DrawBox(expected, MapBoxForTest(s.record, s.outline.GetMinAreaRect()), cv::Scalar(255, 0, 0));
  EXPECT_TRUE(Same(out.view, expected));
  EXPECT_EQ(out.view.at<cv::Vec3b>(8, 18), kRed);
}

// The minimum-area rectangle drawn with the outline covers the same sides: nothing
// red lies outside the outline of a 60 x 40 rectangle at any of these turns (beyond
// the thick outline's own corners).
TEST(MatchDrawing, RectangleOfAnOutlineLiesOnTheOutline) {
  for (const double angle : {0.0, 0.3, 0.6}) {
    SCOPED_TRACE(angle);
    Scene s;
    // The scene's own 40 x 30 pictures cannot hold a 60 x 40 rectangle, so larger ones replace
    // them. The scene still supplies the identity record and the templates.
    Picture test(200, 150, cv::Vec3b(10, 20, 30)), out(200, 150, cv::Vec3b(0, 0, 0));
    OBShape outline;
    std::vector<cv::Point2f> corners;
    const double c = std::cos(angle), sn = std::sin(angle);
    for (const cv::Point2d p : {cv::Point2d(-30, -20), cv::Point2d(30, -20), cv::Point2d(30, 20), cv::Point2d(-30, 20)}) {
      // Turns each corner about (100, 75), the middle of the picture. At angle 0 this gives x from
      // 70 to 130 and y from 55 to 95, which leaves room on all sides for the other turns.
      const KPointD q{100 + c * p.x - sn * p.y, 75 + sn * p.x + c * p.y};
      outline.AddPoint(&q);
      corners.emplace_back(float(q.X), float(q.Y));
    }
    DrawMatchAffine(&s.record, &test.header, &out.header, &s.testTemplate, &s.modelTemplate, &outline);
    out.Save("affine-rectangle-" + std::to_string(angle));
    int red = 0;
    for (int y = 0; y < out.view.rows; ++y)
      for (int x = 0; x < out.view.cols; ++x) {
        if (out.view.at<cv::Vec3b>(y, x) != kRed) continue;
        ++red;
        // With the last argument true the result is a signed distance, negative outside the
        // polygon. Red may thus lie up to 3.5 pixels outside for the thickness of the line, while
        // red inside the outline always passes.
        ASSERT_GE(cv::pointPolygonTest(corners, cv::Point2f(float(x), float(y)), true), -3.5) << x << ", " << y;
      }
    // Without this, a call that drew nothing would pass, since the loop would find no pixel to
    // test.
    EXPECT_GT(red, 0);
  }
}

TEST(MatchDrawing, PairLayoutStacksTestOverModel) {
  Scene s;
  const cv::Vec3b background(1, 2, 3);
  // The test picture fills rows 0 to 29 and the model picture rows 30 to 49. The background colour
  // belongs to neither, so it shows where nothing was written.
  Picture out(50, 50, background);
  DrawMatchAffinePair(&s.record, &s.test.header, &s.model.header, &out.header, &s.testTemplate, &s.modelTemplate,
                      &s.outline);
  out.Save("affine-pair");
  EXPECT_EQ(out.view.at<cv::Vec3b>(2, 2), cv::Vec3b(10, 20, 30)) << "test picture on top";
  EXPECT_EQ(out.view.at<cv::Vec3b>(29, 39), cv::Vec3b(10, 20, 30));
  EXPECT_EQ(out.view.at<cv::Vec3b>(5, 45), background) << "right of the narrower test picture: untouched";
  EXPECT_EQ(out.view.at<cv::Vec3b>(32, 2), cv::Vec3b(40, 50, 60)) << "model picture below";
  EXPECT_EQ(out.view.at<cv::Vec3b>(49, 49), cv::Vec3b(40, 50, 60));
  EXPECT_EQ(out.view.at<cv::Vec3b>(20, 10), kYellow) << "the mapped outline over the test picture";
  // The right side of the outline, x = 30, shifted down by the 30 rows of the test picture: its y
  // range of 10 to 25 becomes 40 to 55, cut off at the picture's last row.
  EXPECT_EQ(out.view.at<cv::Vec3b>(30 + 12, 30), kYellow) << "the moved outline over the model picture";
  EXPECT_EQ(Count(out.view, kRed), 0);
}

TEST(MatchDrawing, WarpedDrawingMarksPairsAndOnlyOutlinesWithoutThem) {
  Scene s;
  Picture bare(50, 50, cv::Vec3b(0, 0, 0)), marked(50, 50, cv::Vec3b(0, 0, 0));
  DrawMatchAffineWarped(&s.record, &s.test.header, &s.model.header, &bare.header, &s.testTemplate, &s.modelTemplate,
                        &s.outline);
  bare.Save("affine-warped-no-pairs");
  // Rebuilds the result by hand: both pictures copied to their places, then the outline once in
  // each half. A circle or line drawn without any pairs would break the full comparison.
  cv::Mat expected(50, 50, CV_8UC3, cv::Scalar(0, 0, 0));
  s.test.view.copyTo(expected(cv::Rect(0, 0, 40, 30)));
  s.model.view.copyTo(expected(cv::Rect(0, 30, 50, 20)));
  OBShape moved;
  moved.MutablePoints() = s.outline.Points();
  // The shift equals the test picture's height, because that is where the model picture begins.
  const KPointD down{0, 30};
  moved.Translate(&down);
  DrawShape(expected, moved, cv::Scalar(255, 0, 0));
  DrawShape(expected, s.outline, cv::Scalar(255, 0, 0));
  EXPECT_TRUE(Same(bare.view, expected)) << "the identity warp copies the test picture; two outlines only";

  // One pair is enough to bring in the marks. Row 35, probed below, lies between the lower side of
  // the upper outline at y = 25 and the top of the lower one at y = 40, so the joining line is not
  // mixed up with either.
  SetRecord(s.record, 0, 1, 0, 0, {{4, 4}});
  DrawMatchAffineWarped(&s.record, &s.test.header, &s.model.header, &marked.header, &s.testTemplate,
                        &s.modelTemplate, &s.outline);
  marked.Save("affine-warped-one-pair");
  // Keypoint 4 at (20, 16) in both: a blue line from it down to (20, 46).
  EXPECT_EQ(marked.view.at<cv::Vec3b>(35, 20), kBlue);
  EXPECT_EQ(marked.view.at<cv::Vec3b>(16, 23), kRed) << "the radius-3 circle";
  EXPECT_EQ(marked.view.at<cv::Vec3b>(16, 26), kRed) << "the scale circle, 3 * 2 / 1";
}

TEST(MatchDrawing, PairsOutsideEitherTemplateAreSkipped) {
  Scene s;
  Picture good(50, 50, cv::Vec3b(0, 0, 0)), bad(50, 50, cv::Vec3b(0, 0, 0));
  SetRecord(s.record, 0, 1, 0, 0, {{1, 1}});
  DrawMatchAffineWarped(&s.record, &s.test.header, &s.model.header, &good.header, &s.testTemplate, &s.modelTemplate,
                        &s.outline);
  // Valid indices are 0 to 4. The list tries negative ones, the first past the end and a huge one,
  // on both the test and the model side. The good pair stands second, so a bad pair must be
  // skipped without ending the loop.
  SetRecord(s.record, 0, 1, 0, 0, {{-1, 1}, {1, 1}, {5, 0}, {0, 5}, {1 << 30, 2}, {2, -7}});
  DrawMatchAffineWarped(&s.record, &s.test.header, &s.model.header, &bad.header, &s.testTemplate, &s.modelTemplate,
                        &s.outline);
  EXPECT_TRUE(Same(good.view, bad.view));
  int32_t tx = -1, ty = -1, mx = -1, my = -1;
  MatchingDetailsKMSF details;
  MatchingDetailsKMSF::CopyRecord(details.AddRecord(), &s.record);
  // The first index of a pair selects the test keypoint and the second the model keypoint.
  // Keypoint 1 is (28, 12); dividing by all six pairs instead of the one used would give a much
  // smaller x.
  GetPairCentroids(&details, &s.testTemplate, &s.modelTemplate, &tx, &ty, &mx, &my, 0);
  EXPECT_EQ(tx, 28);
  EXPECT_EQ(ty, 12) << "only the one valid pair counts";
}

TEST(MatchDrawing, PerspectiveFitsThePairsAndFallsBackToTheSimilarity) {
  Scene s;
  // The test keypoints lie 6 px right of and 4 px below the model's: the fitted map
  // takes the outline there, whatever the record's own transform says.
  FillTemplate(s.testTemplate, Corners(6, 4));
  // The record is the identity, so it contradicts the keypoints. That tells the two sources of the
  // map apart: x = 16 comes from the fit and x = 10 would come from the record.
  SetRecord(s.record, 0, 1, 0, 0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
  Picture fitted(40, 30, cv::Vec3b(0, 0, 0));
  DrawMatchPerspective(&s.record, &s.test.header, &fitted.header, &s.testTemplate, &s.modelTemplate, &s.outline);
  fitted.Save("perspective-fitted");
  EXPECT_EQ(fitted.view.at<cv::Vec3b>(20, 16), kRed) << "the left side moved to x = 16";
  EXPECT_NE(fitted.view.at<cv::Vec3b>(20, 10), kRed);

  Picture warped(50, 50, cv::Vec3b(0, 0, 0));
  s.test.view.setTo(cv::Scalar(0, 0, 0));
  // The patch covers x 8 to 11 and y 6 to 9. Moved by (-6, -4) it covers x 2 to 5 and y 2 to 5,
  // where the probe at (3, 3) finds it. It stays in the test picture for the fallback cases
  // further down.
  s.test.view(cv::Rect(8, 6, 4, 4)).setTo(cv::Scalar(200, 200, 200));  // clear of the outlines
  DrawMatchPerspectiveWarped(&s.record, &s.test.header, &s.model.header, &warped.header, &s.testTemplate,
                             &s.modelTemplate, &s.outline);
  warped.Save("perspective-warped");
  EXPECT_EQ(warped.view.at<cv::Vec3b>(3, 3), cv::Vec3b(200, 200, 200)) << "warped back by (-6, -4)";
  EXPECT_EQ(warped.view.at<cv::Vec3b>(7, 7), cv::Vec3b(0, 0, 0));

  // Two pairs, test points without spread on an axis, or model points on one line
  // (a fit that only single precision keeps from being singular) determine no
  // projective map: the drawings use the record's similarity (3 px right) instead.
  std::vector<Keypoint> flat = Corners(0, 0), diagonal = Corners(0, 0);
  for (Keypoint& k : flat) k.y = 12;
  // Gives (10, 10), (14, 14) and so on up to (26, 26), a line on which both axes still have
  // spread. A check of the spread along each axis would therefore not notice it.
  for (size_t i = 0; i < diagonal.size(); ++i) diagonal[i].x = diagonal[i].y = 10.0f + 4 * i;
  // Against the diagonal, the moved corners give a matrix that LU finds singular; the
  // unmoved ones one that LU inverts into entries of 10^15.
  enum { kFewPairs, kFlatTest, kCollinearModel, kCollinearModelUnmovedTest };
  for (const int degenerate : {kFewPairs, kFlatTest, kCollinearModel, kCollinearModelUnmovedTest}) {
    // A projective map needs at least four point pairs, so two cannot determine one.
    const bool fewPairs = degenerate == kFewPairs;
    FillTemplate(s.testTemplate, degenerate == kFlatTest                    ? flat
                                 : degenerate == kCollinearModelUnmovedTest ? Corners(0, 0)
                                                                            : Corners(6, 4));
    // Relies on the enum's order: the two collinear cases must stay last for this comparison to
    // pick the diagonal model.
    FillTemplate(s.modelTemplate, degenerate >= kCollinearModel ? diagonal : Corners(0, 0));
    // The 3 px shift puts the outline's left side at x = 13, apart from both the unmoved x = 10
    // and the x = 16 of a fit to the moved corners.
    SetRecord(s.record, 0, 1, 3, 0, fewPairs ? std::vector<KeypointPair>{{0, 0}, {1, 1}}
                                             : std::vector<KeypointPair>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
    // Fresh outputs in each round keep one case's drawing from satisfying the probes of the next.
    Picture fallback(40, 30, cv::Vec3b(0, 0, 0)), pair(50, 50, cv::Vec3b(0, 0, 0)), warp(50, 50, cv::Vec3b(0, 0, 0));
    DrawMatchPerspective(&s.record, &s.test.header, &fallback.header, &s.testTemplate, &s.modelTemplate, &s.outline);
    EXPECT_EQ(fallback.view.at<cv::Vec3b>(20, 13), kRed) << degenerate;
    EXPECT_NE(fallback.view.at<cv::Vec3b>(20, 16), kRed) << degenerate;
    DrawMatchPerspectivePair(&s.record, &s.test.header, &s.model.header, &pair.header, &s.testTemplate,
                             &s.modelTemplate, &s.outline);
    EXPECT_EQ(pair.view.at<cv::Vec3b>(20, 13), kYellow) << degenerate;
    DrawMatchPerspectiveWarped(&s.record, &s.test.header, &s.model.header, &warp.header, &s.testTemplate,
                               &s.modelTemplate, &s.outline);
    // The patch moved 3 px left covers x 5 to 8 and y 6 to 9, and this probe is its first corner.
    // Unmoved it would start at x = 8, and with the earlier fitted map it would end at row 5.
    EXPECT_EQ(warp.view.at<cv::Vec3b>(6, 5), cv::Vec3b(200, 200, 200)) << "warped back by the similarity";
  }
}

TEST(MatchDrawing, PairCentroidsRoundHalfUp) {
  Scene s;
  MatchingDetailsKMSF details;
  // The pointer is used again after more AddRecord calls, so a record must keep its address while
  // the list grows.
  MatchRecord* r = details.AddRecord();
  SetRecord(*r, 0, 1, 0, 0, {{0, 0}, {1, 4}});  // test x 12 + 28, y 12 + 12; model x 12 + 20, y 12 + 16
  // The offsets show that each coordinate is truncated before it is summed. The model x values
  // 12.9 and 20.9 average 16.9, which would round to 17, but as 12 and 20 they give the expected
  // 16.
  FillTemplate(s.modelTemplate, Corners(0.9f, 0.5f));  // truncation drops the fractions
  int32_t v[4] = {-1, -1, -1, -1};
  GetPairCentroids(&details, &s.testTemplate, &s.modelTemplate, &v[0], &v[1], &v[2], &v[3], 0);
  EXPECT_EQ(v[0], 20);
  EXPECT_EQ(v[1], 12);
  EXPECT_EQ(v[2], 16);
  EXPECT_EQ(v[3], 14);
  SetRecord(*r, 0, 1, 0, 0, {{0, 0}, {4, 4}});  // x 12 and 20: 16; y 12 and 16: 14
  // Added as record 1, while record 0 now has a test centroid x of 16. The 20 expected below shows
  // that the index selects the record.
  SetRecord(*details.AddRecord(), 0, 1, 0, 0, {{0, 3}, {1, 3}});  // test y 12 + 12, model x 12 + 12
  GetPairCentroids(&details, &s.testTemplate, &s.modelTemplate, &v[0], &v[1], &v[2], &v[3], 1);
  EXPECT_EQ(v[0], 20);
  EXPECT_EQ(v[2], 12);
  SetRecord(*details.AddRecord(), 0, 1, 0, 0, {{0, 0}, {1, 0}, {2, 0}, {4, 0}});  // x 12 28 28 20: 22
  // The record stays and the template under it changes, because the centroid is taken from the
  // template passed in the call. The pairs use test points 0, 1, 2 and 4, with x 1, 2, 2 and 1;
  // point 3 is left out.
  FillTemplate(s.testTemplate, {Keypoint{1, 0, 0, 1, {}}, Keypoint{2, 0, 0, 1, {}}, Keypoint{2, 0, 0, 1, {}},
                                Keypoint{0, 0, 0, 1, {}}, Keypoint{1, 0, 0, 1, {}}});
  GetPairCentroids(&details, &s.testTemplate, &s.modelTemplate, &v[0], &v[1], &v[2], &v[3], 2);
  EXPECT_EQ(v[0], 2) << "(1 + 2 + 2 + 1) / 4 = 1.5 rounds up";
  for (const int32_t index : {3, -1}) {
    // Index 3 equals the number of records and -1 lies below the first. Either way the four
    // outputs are set to 0, not left at their old values.
    GetPairCentroids(&details, &s.testTemplate, &s.modelTemplate, &v[0], &v[1], &v[2], &v[3], index);
    for (int32_t x : v) EXPECT_EQ(x, 0) << index;
  }
  SetRecord(*r, 0, 1, 0, 0, {});
  // A nonzero start, so the 0 expected below has to be written by the call.
  v[0] = 5;
  GetPairCentroids(&details, &s.testTemplate, &s.modelTemplate, &v[0], &v[1], &v[2], &v[3], 0);
  EXPECT_EQ(v[0], 0) << "no pairs: sums of nothing over 1";
}

TEST(MatchDrawing, BoxesOnEdgesMarkScoredPlacementsAndTheBest) {
  Picture picture(80, 60, cv::Vec3b(0, 0, 0)), out(80, 60, cv::Vec3b(9, 9, 9));
  // The block covers x 62 to 75, to the right of the columns compared below, so its edges do not
  // mix with the boxes.
  picture.view(cv::Rect(62, 5, 14, 20)).setTo(cv::Scalar(255, 255, 255));
  OBShape outline;
  Square(outline, 10, 10, 30, 20);
  // Details and outlines are parallel arrays: each entry of details is drawn with the outline at
  // the same position. Here both share one shape.
  const OBShape* outlines[2] = {&outline, &outline};
  MatchingDetailsKMSF first, second;
  SetRecord(*first.AddRecord(), 0, 1, 0, 0, {});
  SetRecord(*first.AddRecord(), 0, 1, 30, 25, {});
  // SetRecord gives each record a score of 1000, so these scores must be assigned after it. 500
  // makes the second placement the best.
  first.records[0]->score = 300;
  first.records[1]->score = 500;
  SetRecord(*second.AddRecord(), 0, 1, 0, 30, {});
  second.records[0]->score = 0;
  const MatchingDetailsKMSF* details[2] = {&first, &second};
  DrawMatchBoxesOnEdges(details, outlines, 2, &picture.header, &out.header);
  out.Save("boxes-on-edges");

  // Where DrawBox puts the rectangle of each placement, drawn alone.
  const auto drawnAlone = [&](double shiftX, double shiftY) {
    // cv::Mat takes rows before columns, so 60, 80 matches the 80 x 60 pictures. White on black
    // turns the result into a mask of the pixels that the rectangle touches.
    cv::Mat alone(60, 80, CV_8UC3, cv::Scalar(0, 0, 0));
    MatchRecord r;
    SetRecord(r, 0, 1, shiftX, shiftY, {});
    DrawBox(alone, MapBoxForTest(r, outline.GetMinAreaRect()), cv::Scalar(255, 255, 255));
    return alone;
  };
  const cv::Mat lower = drawnAlone(0, 0), best = drawnAlone(30, 25), unscored = drawnAlone(0, 30);
  const cv::Vec3b white(255, 255, 255);
  int lowerRed = 0, bestYellow = 0, unscoredDrawn = 0;
  for (int r = 0; r < 60; ++r)
    for (int c = 0; c < 60; ++c) {  // left of the white block
      const cv::Vec3b v = out.view.at<cv::Vec3b>(r, c);
      // A wrong pixel costs 1000, far more than the thin border of a 20 x 10 rectangle can make
      // up, so a total above 20 means that all compared pixels had the right colour. Pixels shared
      // with the best box are left out, since that one is drawn over this one.
      if (lower.at<cv::Vec3b>(r, c) == white && best.at<cv::Vec3b>(r, c) != white) lowerRed += v == kRed ? 1 : -1000;
      if (best.at<cv::Vec3b>(r, c) == white) bestYellow += v == kYellow ? 1 : -1000;
      // Looks only at pixels that neither of the other boxes covers, as those may rightly be
      // coloured.
      if (unscored.at<cv::Vec3b>(r, c) == white && lower.at<cv::Vec3b>(r, c) != white &&
          best.at<cv::Vec3b>(r, c) != white)
        unscoredDrawn += v != cv::Vec3b(0, 0, 0);
    }
  EXPECT_GT(lowerRed, 20) << "the lower-scored placement, all red";
  EXPECT_GT(bestYellow, 20) << "the best placement, all yellow over its red";
  EXPECT_EQ(unscoredDrawn, 0) << "a score of 0 is not drawn";
  EXPECT_GT(Count(out.view, white), 40) << "the white block's edges";
  // The middle of the white block, 7 columns and 10 rows from its corner. Copying the picture
  // instead of its edges would leave it white.
  EXPECT_EQ(out.view.at<cv::Vec3b>(15, 69), cv::Vec3b(0, 0, 0)) << "inside the block: no edge";
  EXPECT_EQ(out.view.at<cv::Vec3b>(2, 2), cv::Vec3b(0, 0, 0)) << "the output holds only edges and boxes";
}

TEST(MatchDrawing, MissingArgumentsDrawNothing) {
  Scene s;
  Picture out(50, 50, cv::Vec3b(7, 7, 7));
  const MatchRecord* r = &s.record;
  const IplImage *t = &s.test.header, *m = &s.model.header;
  IplImage* o = &out.header;
  const FtrTemplateKMSF *tt = &s.testTemplate, *mt = &s.modelTemplate;
  const OBShape* sh = &s.outline;
  MatchingDetailsKMSF details;
  details.EnsureResultRecord();
  const OBBox box{20, 18, 10, 10, 0};
  // Each call lacks one needed argument and must return without a crash or a drawn pixel. The
  // omission falls on a different argument from call to call, as one function's check says nothing
  // about another's.
  const std::vector<std::function<void()>> calls = {
      [&] { DrawMatchAffineWarped(nullptr, t, m, o, tt, mt, sh); },
      [&] { DrawMatchAffineWarped(r, t, m, o, tt, mt, nullptr); },
      [&] { DrawMatchAffinePair(r, nullptr, m, o, tt, mt, sh); },
      [&] { DrawMatchAffine(r, t, o, nullptr, mt, sh); },
      [&] { DrawMatchPerspectiveWarped(r, t, nullptr, o, tt, mt, sh); },
      [&] { DrawMatchPerspectivePair(r, t, m, o, tt, nullptr, sh); },
      [&] { DrawMatchPerspective(r, t, o, tt, mt, nullptr); },
      [&] { DrawAllMatchesAffine(&details, t, m, o, tt, mt, nullptr); },
      [&] { DrawAllMatchesAffine(nullptr, t, m, o, tt, mt, &box); },
      [&] { DrawMatchBoxesOnEdges(nullptr, &sh, 1, t, o); },
      [&] { DrawMatchBoxesOnEdges(nullptr, &sh, 0, t, o); },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    calls[i]();
    // The output is shared and never reset, so a call that draws makes the later ones fail too.
    // The first index reported is the one to look at.
    EXPECT_EQ(Count(out.view, cv::Vec3b(7, 7, 7)), 50 * 50) << "call " << i;
  }
  const MatchingDetailsKMSF* none[1] = {&details};
  // Here both arrays are given and just the count is 0, unlike the calls above that pass no
  // details.
  DrawMatchBoxesOnEdges(none, &sh, 0, t, o);
  EXPECT_EQ(Count(out.view, cv::Vec3b(7, 7, 7)), 50 * 50) << "an empty outline list";
}

TEST(MatchDrawing, AllMatchesOverTheStackedPictures) {
  Scene s;
  Picture out(50, 50, cv::Vec3b(0, 0, 0));
  MatchingDetailsKMSF details;
  SetRecord(*details.AddRecord(), 0, 1, 0, 0, {{4, 4}});
  // Index 9 lies outside both five-point templates, so that pair must be skipped. The shift of 5
  // keeps the second mapped rectangle from falling exactly on the first.
  SetRecord(*details.AddRecord(), 0, 1, 5, 0, {{0, 0}, {9, 9}});
  const OBBox rectangle{20, 17.5, 15, 20, 0};
  DrawAllMatchesAffine(&details, &s.test.header, &s.model.header, &out.header, &s.testTemplate, &s.modelTemplate,
                       &rectangle);
  out.Save("all-matches");
  EXPECT_EQ(out.view.at<cv::Vec3b>(2, 2), cv::Vec3b(10, 20, 30));
  EXPECT_EQ(out.view.at<cv::Vec3b>(16, 23), kRed) << "circle at the test keypoint";
  // Keypoint 4 at (20, 16) moves down by the test picture's 30 rows to y = 46, and the probe sits
  // 3 pixels to its right.
  EXPECT_EQ(out.view.at<cv::Vec3b>(46, 23), kRed) << "circle at the model keypoint";
  EXPECT_GT(Count(out.view, kYellow), 40) << "the two mapped rectangles";
  EXPECT_GT(Count(out.view, kBlue), 20) << "the unmapped rectangle over the model picture";
}
