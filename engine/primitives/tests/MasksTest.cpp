/*
 * Checks the mask operations: emptiness, filling an outline, clean-up, hulls, bounds and boxes, in
 * both directions between shapes and masks. Masks are gray images in which non-zero means set;
 * results are compared with matrices drawn by OpenCV or with hand-computed rectangles. Most inputs
 * are edited through View, which writes straight into the image that the tested function then
 * reads. Functions that return a new mask hand over ownership, so the tests put the result in a
 * unique_ptr at once.
 */
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "ImageFixtures.h"
#include "OBMasks.h"
#include "Thrown.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Points are added in the given order, which becomes the order of the outline's corners.
std::unique_ptr<OBShape> MakeShape(const std::vector<KPointD>& points) {
  auto s = std::make_unique<OBShape>();
  for (const KPointD& p : points) s->AddPoint(&p);
  return s;
}

// Each comparison gives 255 or 0 per pixel, so their AND is non-zero just where a value is neither
// 0 nor 255.
bool OnlyZeroAnd255(const cv::Mat& m) { return cv::countNonZero((m != 0) & (m != 255)) == 0; }

TEST(Masks, EmptinessIgnoresRowPadding) {
  // Starting from 7 shows that the result is written for a null mask too, which counts as empty.
  KBool empty = 7;
  IsMaskEmpty(nullptr, &empty);
  EXPECT_TRUE(empty);
  TestImage mask = MakeGray(6, 3, 255);  // stride 8: the padding holds 255
  // The view is six columns wide, so this clears the pixels and leaves 255 in the two padding
  // bytes of each row.
  View(mask).setTo(0);
  IsMaskEmpty(mask.get(), &empty);
  EXPECT_TRUE(empty);
  // The last real pixel with the smallest non-zero value: the scan must reach the end and treat 1
  // as set.
  View(mask).at<uint8_t>(2, 5) = 1;
  IsMaskEmpty(mask.get(), &empty);
  EXPECT_FALSE(empty);
}

TEST(Masks, OutlineRoundingAndFilling) {
  struct Case {
    double v;
    int rounded;
  } cases[] = {{2.5, 3}, {-2.5, -3}, {-0.5, -1}, {0.49, 0}, {8.4, 8}, {-1.5, -2}, {NAN, 0}, {1e300, 1 << 28}};
  // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. NaN becomes 0 and huge values
  // stop at 1 << 28, which keeps the conversion to int defined.
  for (const Case& c : cases) EXPECT_EQ(c.rounded, RoundOutlineCoordinate(c.v)) << c.v;

  TestImage picture = MakeGray(12, 12);
  auto triangle = MakeShape({{1.5, 1.5}, {8.4, 1.5}, {1.5, 8.4}});
  std::unique_ptr<Kestrel::Images::KImage> mask(CreateMaskFromShape(picture.get(), triangle.get()));
  ASSERT_EQ(kpfGrayscale, reinterpret_cast<const ::KImage*>(mask->GetHandle())->PixelFormat);
  cv::Mat expected(12, 12, CV_8UC1, cv::Scalar(0));
  // The triangle's corners after rounding: 1.5 becomes 2 and 8.4 becomes 8.
  const std::vector<cv::Point> corners = {{2, 2}, {8, 2}, {2, 8}};
  cv::fillPoly(expected, std::vector<std::vector<cv::Point>>{corners}, cv::Scalar(255), cv::LINE_8);
  EXPECT_EQ(0, cv::countNonZero(View(mask) != expected));
  // fillPoly includes the outline itself, so the corner at x = 8 is set and x = 9 is the first
  // pixel outside.
  EXPECT_EQ(255, View(mask).at<uint8_t>(2, 8));
  EXPECT_EQ(0, View(mask).at<uint8_t>(2, 9));

  // Filling over an existing header clears it first.
  TestImage target = MakeGray(12, 12, 77);
  IplImage header;
  KImageToIplImage(target.get(), &header);
  FillShapeMask(triangle.get(), &header);
  EXPECT_EQ(0, cv::countNonZero(View(target) != expected));
  Thrown t = Catch([&] { FillShapeMask(triangle.get(), nullptr); });
  EXPECT_EQ(K_E_ARGUMENT_NULL, t.code);
  EXPECT_EQ(L"pFilledMask", t.param);
}

TEST(Masks, EnhancementClosesGapsAndFillsHoles) {
  TestImage mask = MakeGray(400, 260, 0);
  cv::Mat m = View(mask);
  // The values 3 and 200 show that any non-zero pixel counts as set. The blobs cover columns 20 to
  // 59 and 61 to 100, leaving column 60 as the gap.
  m(cv::Rect(20, 20, 40, 60)).setTo(3);        // two blobs a one-pixel column apart
  m(cv::Rect(61, 20, 40, 60)).setTo(200);
  m(cv::Rect(40, 40, 3, 3)).setTo(0);          // a small hole
  // A ring whose hole survives both the smoothing and the polygon approximation.
  m(cv::Rect(170, 20, 200, 200)).setTo(255);
  m(cv::Rect(200, 50, 140, 140)).setTo(0);
  // A deep copy is needed, because m shares its pixels with the mask and would change along with
  // it.
  const cv::Mat before = m.clone();

  std::unique_ptr<Kestrel::Images::KImage> enhanced(EnhanceMask(mask.get()));
  const cv::Mat e = View(enhanced);
  EXPECT_EQ(0, cv::countNonZero(View(mask) != before)) << "the input mask is unchanged";
  EXPECT_TRUE(OnlyZeroAnd255(e));
  EXPECT_EQ(255, e.at<uint8_t>(50, 60)) << "gap closed";
  EXPECT_EQ(255, e.at<uint8_t>(41, 41)) << "small hole filled";
  // The hole spans x 200 to 339 and y 50 to 189, so this is its middle, far from any edge that
  // smoothing could move.
  EXPECT_EQ(255, e.at<uint8_t>(120, 270)) << "the ring's hole is filled as a contour of its own";
  // This point and the next lie well outside the shapes, so filling must not spread to the
  // background.
  EXPECT_EQ(0, e.at<uint8_t>(150, 10));
  EXPECT_EQ(0, e.at<uint8_t>(240, 270));

  TestImage full = MakeGray(30, 20, 255);
  std::unique_ptr<Kestrel::Images::KImage> frame(EnhanceMask(full.get()));
  const cv::Mat f = View(frame);
  EXPECT_EQ(0, cv::countNonZero(f.row(0)));
  EXPECT_EQ(0, cv::countNonZero(f.row(19)));
  EXPECT_EQ(0, cv::countNonZero(f.col(0)));
  EXPECT_EQ(0, cv::countNonZero(f.col(29)));
  // A fully set 30 x 20 mask loses a one-pixel frame, leaving 28 x 18 = 504 set pixels.
  EXPECT_EQ(28 * 18, cv::countNonZero(f));
  EXPECT_TRUE(OnlyZeroAnd255(f));
}

TEST(Masks, ConvexHullAndImageFrame) {
  // The shape starts with a point and a heading of its own, so the checks below show that an empty
  // mask resets both.
  auto shape = MakeShape({{1, 1}});
  shape->SetHeading(1.0);
  int32_t status = 9;
  TestImage none = MakeGray(16, 12, 0);
  ConvexHullOfMask(none.get(), shape.get(), &status);
  EXPECT_EQ(0, status);
  EXPECT_TRUE(shape->Points().empty());
  EXPECT_EQ(kHeadingUp, shape->Heading());

  TestImage rect = MakeGray(16, 12, 0);
  // The far corner is inclusive: 2 + 8 - 1 = 9 and 3 + 5 - 1 = 7.
  View(rect)(cv::Rect(2, 3, 8, 5)).setTo(255);  // (2, 3) to (9, 7)
  ConvexHullOfMask(rect.get(), shape.get(), &status);
  EXPECT_EQ(1, status);
  ASSERT_EQ(4u, shape->Points().size());
  // The hull's starting corner is not fixed, so each corner is searched for instead of compared by
  // index.
  for (const KPointD corner : {KPointD{2, 3}, KPointD{9, 3}, KPointD{9, 7}, KPointD{2, 7}}) {
    bool found = false;
    for (const KPointD& p : shape->Points()) found |= p.X == corner.X && p.Y == corner.Y;
    EXPECT_TRUE(found) << corner.X << "," << corner.Y;
  }
  EXPECT_TRUE(shape->IsValid());

  TestImage picture = MakeGray(640, 480);
  // Here the order does matter: the corners run from the top right at index 1 to the bottom right
  // and the bottom left, at the last pixel (639, 479) and not at the size.
  SetShapeToImageFrame(picture.get(), shape.get());
  const std::vector<KPointD> frame = shape->Points();
  ASSERT_EQ(4u, frame.size());
  EXPECT_EQ(639.0, frame[1].X);
  EXPECT_EQ(0.0, frame[1].Y);
  EXPECT_EQ(639.0, frame[2].X);
  EXPECT_EQ(479.0, frame[2].Y);
  EXPECT_EQ(0.0, frame[3].X);
  EXPECT_EQ(479.0, frame[3].Y);
  EXPECT_EQ(kHeadingUp, shape->Heading());

  TestImage small = MakeGray(7, 5);
  OBBox box{};
  EXPECT_EQ(&box, GetImageFrameBox(small.get(), &box));
  // The centre is in pixel coordinates, (7 - 1) / 2 = 3 and (5 - 1) / 2 = 2, while width and
  // height are full pixel counts.
  EXPECT_EQ(3.0, box.CenterX);
  EXPECT_EQ(2.0, box.CenterY);
  EXPECT_EQ(7.0, box.Width);
  EXPECT_EQ(5.0, box.Height);
  EXPECT_EQ(kHeadingUp, box.Angle);
}

// Edges are rounded, then clamped to the image, and the size is their plain difference. In the
// first case x runs from -4 to 700 and is cut to 0 and 640, and y runs from 3 to 10, giving a
// height of 7. A shape wholly outside collapses to size zero at the nearest border.
TEST(Masks, BoundsInTheImageAreNeverNegative) {
  TestImage picture = MakeGray(640, 480);
  struct Case {
    const char* name;
    std::vector<KPointD> points;
    cv::Rect expected;
  } cases[] = {
      {"cut on both sides", {{-3.6, 2.5}, {700.2, 10.49}}, {0, 3, 640, 7}},
      {"inside", {{10, 20}, {30.5, 40.4}}, {10, 20, 21, 20}},
      {"wholly left", {{-50, 10}, {-20, 30}}, {0, 10, 0, 20}},
      {"wholly right", {{700, 10}, {800, 30}}, {640, 10, 0, 20}},
      {"wholly below", {{10, 500}, {30, 600}}, {10, 480, 20, 0}},
      {"no points", {}, {640, 480, 0, 0}},
  };
  for (const Case& c : cases) {
    // The -1 values make an output that was not written fail the comparison.
    cv::Rect r(-1, -1, -1, -1);
    GetShapeBoundsInImage(picture.get(), MakeShape(c.points).get(), &r);
    EXPECT_EQ(c.expected, r) << c.name;
    EXPECT_GE(r.width, 0) << c.name;
    EXPECT_GE(r.height, 0) << c.name;
  }

  struct Square {
    cv::Rect in, out;
  } squares[] = {
      {{10, 20, 100, 40}, {40, 20, 40, 40}},
      {{10, 20, 41, 100}, {10, 49, 41, 41}},
      {{5, 6, 30, 30}, {5, 6, 30, 30}},
      {{0, 0, 10, 7}, {1, 0, 7, 7}},
  };
  for (const Square& s : squares) {
    cv::Rect r;
    // The square takes the shorter side and is centred along the longer one: for 100 x 40 at x =
    // 10, the left edge is 10 + (100 - 40) / 2 = 40. An odd remainder is rounded down, so 10 x 7
    // starts at x = 1.
    FitSquareInRect(s.in.x, s.in.y, s.in.width, s.in.height, &r);
    EXPECT_EQ(s.out, r) << s.in;
  }
}

TEST(Masks, MinimumAreaRectangleUsesTheShapesAngleMapping) {
  // Ones in the box show that an empty mask really overwrites it.
  OBBox box{1, 1, 1, 1, 1};
  TestImage empty = MakeGray(20, 20, 0);
  MinAreaRectOfMask(empty.get(), &box);  // not out of memory: a box of zeros
  EXPECT_EQ(0.0, box.CenterX);
  EXPECT_EQ(0.0, box.Width);
  EXPECT_EQ(0.0, box.Angle);

  // A filled turned bar: the mask and an outline of its set pixels give one box.
  TestImage mask = MakeGray(80, 80, 0);
  const cv::RotatedRect bar(cv::Point2f(40, 38), cv::Size2f(50, 12), 30);
  cv::Point2f c[4];
  bar.points(c);
  std::vector<cv::Point> poly;
  // Corners are rounded to whole pixels before drawing, so the centre is only checked to within
  // one pixel at the end.
  for (const cv::Point2f& p : c) poly.emplace_back(cvRound(p.x), cvRound(p.y));
  cv::fillConvexPoly(View(mask), poly, cv::Scalar(255));
  MinAreaRectOfMask(mask.get(), &box);

  OBShape pixels;
  const cv::Mat m = View(mask);
  for (int y = 0; y < m.rows; ++y)
    for (int x = 0; x < m.cols; ++x)
      if (m.at<uint8_t>(y, x)) {
        const KPointD p{double(x), double(y)};
        pixels.AddPoint(&p);
      }
  // The same pixels go through the shape's own code, so both paths must agree on which side is the
  // width and on the angle.
  const OBBox fromShape = pixels.GetMinAreaRect();
  EXPECT_NEAR(fromShape.Angle, box.Angle, 1e-9);
  EXPECT_NEAR(fromShape.CenterX, box.CenterX, 1e-4);
  EXPECT_NEAR(fromShape.Width, box.Width, 1e-4);
  EXPECT_NEAR(fromShape.Height, box.Height, 1e-4);
  EXPECT_GE(box.Angle, 0.0);
  EXPECT_LT(box.Angle, 2 * kPi);
  EXPECT_NEAR(40.0, box.CenterX, 1.0);
  EXPECT_NEAR(38.0, box.CenterY, 1.0);
}

TEST(Masks, OutsideOfARotatedBox) {
  TestImage picture = MakeGray(24, 20);
  struct Case {
    OBBox box;
    cv::Rect inside;  // the pixels that come out 0
  } cases[] = {
      {{10, 8, 6.5, 4.5, 0.0}, {7, 6, 7, 5}},
      {{10, 8, 6.5, 4.5, kPi / 2}, {8, 5, 5, 7}},
      {{10, 8, 6.5, 4.5, kPi}, {7, 6, 7, 5}},
  };
  // A pixel is inside when its centre is: 10 plus or minus 3.25 covers columns 7 to 13, and 8 plus
  // or minus 2.25 covers rows 6 to 10. A quarter turn swaps the two extents, and a half turn
  // changes nothing.
  for (const Case& c : cases) {
    std::unique_ptr<Kestrel::Images::KImage> mask(CreateMaskOutsideBox(picture.get(), &c.box));
    cv::Mat expected(20, 24, CV_8UC1, cv::Scalar(255));
    expected(c.inside).setTo(0);
    EXPECT_EQ(0, cv::countNonZero(View(mask) != expected)) << c.box.Angle;
  }
}

}  // namespace
