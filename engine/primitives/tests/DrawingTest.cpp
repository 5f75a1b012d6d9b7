/*
 * Checks drawing by probing single pixels rather than comparing whole pictures. Outlines, boxes
 * and text are drawn into small blank images; histograms and profiles are checked against colours
 * worked out by hand. One test joins two parts: the minimum-area rectangle computed from an
 * outline is drawn as a box and must cover that outline, which holds only if both agree on what
 * Width, Height and Angle mean.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "OBDrawing.h"
#include "OBShape.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(Drawing, ShapesAndBoxesByPixelProbes) {
  cv::Mat img(60, 80, CV_8UC1, cv::Scalar(0));
  OBShape empty;
  DrawShape(img, empty, cv::Scalar(255));
  EXPECT_EQ(0, cv::countNonZero(img));

  OBShape square;
  for (const KPointD p : {KPointD{10, 10}, KPointD{50, 10}, KPointD{50, 40}, KPointD{10, 40}}) square.AddPoint(&p);
  DrawShape(img, square, cv::Scalar(255));
  EXPECT_EQ(255, img.at<uint8_t>(10, 30));
  // The side runs along row 10, so a thickness of 3 also covers row 11.
  EXPECT_EQ(255, img.at<uint8_t>(11, 30)) << "thickness 3";
  EXPECT_EQ(255, img.at<uint8_t>(25, 10)) << "the closing side";
  EXPECT_EQ(0, img.at<uint8_t>(25, 30));

  cv::Mat box(100, 200, CV_8UC3, cv::Scalar(0, 0, 0));
  // Angle 3 * pi / 2 points up the image, with Height along it and Width across. The corners are
  // therefore 100 +- 20 and 50 +- 10, and the heading line runs from the centre (100, 50) to (100,
  // 40).
  DrawBox(box, OBBox{100, 50, 40, 20, 3 * kPi / 2}, cv::Scalar(0, 255, 0));
  for (const cv::Point p : {cv::Point(80, 40), cv::Point(120, 40), cv::Point(120, 60), cv::Point(80, 60),
                            cv::Point(100, 40), cv::Point(100, 45), cv::Point(100, 50), cv::Point(80, 50)})
    EXPECT_EQ(cv::Vec3b(0, 255, 0), box.at<cv::Vec3b>(p)) << p;
  // at(row, column) is meant here: row 55, column 100, just below the centre. The probes above
  // pass a Point, which is x first.
  EXPECT_EQ(cv::Vec3b(0, 0, 0), box.at<cv::Vec3b>(55, 100)) << "the heading line runs up only";
  // Row 39 lies just above the top side, so the line is one pixel thick there.
  EXPECT_EQ(cv::Vec3b(0, 0, 0), box.at<cv::Vec3b>(39, 100));

  // Halves round away from zero. cvRound would round 2.5 to the even 2, so the two are not
  // interchangeable.
  EXPECT_EQ(3, DrawingCoordinate(2.5));
  EXPECT_EQ(-3, DrawingCoordinate(-2.5));

  cv::Mat text(30, 120, CV_8UC1, cv::Scalar(0));
  DrawText(text, "Kestrel", 5, 20, cv::Scalar(255));
  // Counting lit pixels in the text's area avoids tying the test to exact glyph shapes.
  EXPECT_GT(cv::countNonZero(text(cv::Rect(5, 5, 70, 16))), 20);
  EXPECT_EQ(0, cv::countNonZero(text(cv::Rect(0, 22, 120, 8)))) << "the origin is the text's bottom-left";
}

// The minimum-area rectangle of an outline, drawn as a box, lies on the outline:
// the rectangle's sides and the box's Width and Height mean the same sides.
TEST(Drawing, MinimumAreaRectangleIsDrawnOverItsOutline) {
  for (const double angle : {0.0, 0.3, 0.6, 1.2, 2.0}) {
    SCOPED_TRACE(angle);
    const double c = std::cos(angle), s = std::sin(angle);
    // 323 along the angle, 222 across it, about (400, 300).
    std::vector<cv::Point2f> corners;
    OBShape outline;
    for (const cv::Point2d p : {cv::Point2d(-161.5, -111), cv::Point2d(161.5, -111), cv::Point2d(161.5, 111),
                                cv::Point2d(-161.5, 111)}) {
      // Rotates the corner about the origin, then moves it to the centre (400, 300).
      const KPointD q{400 + c * p.x - s * p.y, 300 + s * p.x + c * p.y};
      outline.AddPoint(&q);
      corners.emplace_back(float(q.X), float(q.Y));
    }
    const OBBox box = outline.GetMinAreaRect();
    // Height is the side along the box's angle, whichever side OpenCV starts from.
    EXPECT_NEAR(0.0, std::sin(2 * (box.Angle - angle)), 1e-5) << "along or across the outline";
    // The check above allows the two angles to differ by a multiple of pi / 2. The cosine is then
    // near 1 or -1 along the side of 323 and near 0 across it, so 0.5 separates the cases.
    const bool alongLongSide = std::fabs(std::cos(box.Angle - angle)) > 0.5;
    EXPECT_NEAR(alongLongSide ? 323.0 : 222.0, box.Height, 1e-2);
    EXPECT_NEAR(alongLongSide ? 222.0 : 323.0, box.Width, 1e-2);

    cv::Mat drawn(600, 800, CV_8UC1, cv::Scalar(0));
    DrawBox(drawn, box, cv::Scalar(255));
    std::vector<cv::Point> on;
    cv::findNonZero(drawn, on);
    ASSERT_FALSE(on.empty());
    // pointPolygonTest gives a signed distance, negative outside. The 1.5 pixels allow for
    // rounding to the pixel grid.
    for (const cv::Point p : on)
      ASSERT_GE(cv::pointPolygonTest(corners, cv::Point2f(p), true), -1.5) << "drawn outside the outline at " << p;
    // Staying inside is not enough, since a smaller box would pass. Each corner must also have a
    // drawn pixel in its 3 x 3 neighbourhood.
    for (const cv::Point2f& corner : corners) {
      const cv::Rect near(cvRound(corner.x) - 1, cvRound(corner.y) - 1, 3, 3);
      EXPECT_GT(cv::countNonZero(drawn(near)), 0) << "no side through the corner " << corner;
    }
  }
}

TEST(Drawing, Histograms) {
  cv::Mat hist = (cv::Mat_<float>(2, 3) << 0, 1, 2, 4, 0, 0);
  cv::Mat gray(3, 2, CV_8UC1, cv::Scalar(9));  // smaller than the bins in one direction
  DrawHistogramGray(gray, hist);
  EXPECT_EQ(0, gray.at<uint8_t>(0, 0));
  // Scaled by the largest bin: 1 * 255 / 4 = 63.75, rounded to 64.
  EXPECT_EQ(64, gray.at<uint8_t>(0, 1));
  EXPECT_EQ(255, gray.at<uint8_t>(1, 0));
  EXPECT_EQ(0, gray.at<uint8_t>(2, 1)) << "cleared outside the bins";
  // Without a positive maximum there is nothing to divide by, and the picture must come out black.
  cv::Mat zeros(2, 3, CV_32FC1, cv::Scalar(0));
  DrawHistogramGray(gray, zeros);
  EXPECT_EQ(0, cv::countNonZero(gray));

  cv::Scalar map[256];
  for (int i = 0; i < 256; ++i) map[i] = cv::Scalar(i, 100, 255 - i);
  cv::Mat colour(2, 3, CV_8UC3, cv::Scalar(200, 200, 200));
  DrawHistogramColored(map, colour, hist, true);
  // A zero bin takes map[0]. Blending halves the sum with the old pixel: (0 + 200) / 2 = 100, (100
  // + 200) / 2 = 150, and 227.5 is cut to 227.
  EXPECT_EQ(cv::Vec3b(100, 150, 227), colour.at<cv::Vec3b>(0, 0));  // (0,100,255) blended with 200
  DrawHistogramColored(map, colour, hist, false);
  // The largest bin takes map[255] and, without blending, replaces the old colour.
  EXPECT_EQ(cv::Vec3b(255, 100, 0), colour.at<cv::Vec3b>(1, 0));

  // Rows of the table are 256 values apart however few columns are drawn, so values[256] is the
  // start of row 1.
  std::vector<double> values(2 * 256, 0.0);
  values[0] = 1e9;  // ignored when looking for the maximum, still drawn (clamped)
  values[1] = 1024.0;
  values[2] = 2.0;
  values[256] = 10.0;
  cv::Mat table(2, 3, CV_8UC3, cv::Scalar(1, 1, 1));
  DrawHistogramArray(map, table, values.data(), 3, 2);
  EXPECT_EQ(cv::Vec3b(255, 100, 0), table.at<cv::Vec3b>(0, 0));
  EXPECT_EQ(cv::Vec3b(255, 100, 0), table.at<cv::Vec3b>(0, 1));
  // The maximum in use is 1024, not the first value. The index is 2 * 10 + 0.5, cut to 20; the
  // maximum itself would give 10240 and is clamped to 255.
  EXPECT_EQ(cv::Vec3b(20, 100, 235), table.at<cv::Vec3b>(0, 2));  // 2 * 10240 / 1024 + 0.5
  EXPECT_EQ(cv::Vec3b(100, 100, 155), table.at<cv::Vec3b>(1, 0));
}

TEST(Drawing, ProfileAndMosaic) {
  cv::Mat plot(40, 100, CV_8UC3, cv::Scalar(0, 0, 0));
  // Four values across 100 columns are 25 pixels apart.
  const int32_t values[4] = {1, 1, 1, 1};
  const int32_t markers[1] = {2};
  DrawProfile(plot, values, 4, markers, 1);
  EXPECT_EQ(cv::Vec3b(255, 255, 255), plot.at<cv::Vec3b>(5, 30));
  EXPECT_EQ(cv::Vec3b(128, 128, 128), plot.at<cv::Vec3b>(5, 0));
  EXPECT_EQ(cv::Vec3b(128, 128, 128), plot.at<cv::Vec3b>(10, 30));  // rows * 0.25
  EXPECT_EQ(cv::Vec3b(0, 0, 255), plot.at<cv::Vec3b>(5, 50)) << "marker at x = 25 * 2";
  EXPECT_EQ(cv::Vec3b(0, 0, 255), plot.at<cv::Vec3b>(29, 13)) << "curve at y = 40 - 10 - 1";

  ImageMosaic mosaic(100, 80, 3, 2);
  ASSERT_FALSE(mosaic.Image.empty());
  // Gaps of 5 pixels lie between tiles but not around them: 3 * 100 + 2 * 5 = 310 and 2 * 80 + 5 =
  // 165.
  EXPECT_EQ(cv::Size(310, 165), mosaic.Image.size());
  ASSERT_EQ(6u, mosaic.Tiles.size());
  // Tiles are stored row by row, so this is row 1, column 2, starting at x = 2 * 105 = 210 and y =
  // 85.
  cv::Mat& tile = mosaic.Tiles[1 * 3 + 2];
  EXPECT_EQ(cv::Size(100, 80), tile.size());
  // Equal addresses show that a tile is a view into the mosaic: drawing in a tile draws in Image.
  EXPECT_EQ(mosaic.Image.ptr<uint8_t>(85) + 3 * 210, tile.ptr<uint8_t>(0));
}

}  // namespace
