/*
 * Checks the thin layer over OpenCV: translating its exceptions, the old angle convention for
 * minimum-area rectangles, contour finding, smoothing and warping. Calls run through CvGuard turn
 * a cv::Exception into a toolkit error that Catch records. The image tests use small synthetic
 * matrices whose results can be worked out by hand, and they also check which arguments are
 * modified or written in place.
 */
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "OBOpenCv.h"
#include "Thrown.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

TEST(OpenCvAdapter, FailuresBecomeToolkitExceptions) {
  struct Case {
    int cvCode;
    KResult code;
  } cases[] = {
      {cv::Error::StsNoMem, K_E_OUT_OF_MEMORY},
      {cv::Error::StsBadArg, K_E_ARGUMENT},
      {cv::Error::StsUnmatchedSizes, K_E_ARGUMENT},
      {cv::Error::StsInternal, K_E_FAILED},
  };
  for (const Case& c : cases) {
    // Catch sits outside CvGuard, so it sees the translated exception and not the OpenCV one.
    Thrown t = Catch([&] { CvGuard([&] { CV_Error(c.cvCode, "from the test"); }); });
    EXPECT_EQ(c.code, t.code) << c.cvCode;
    // Running out of memory gets a fixed message; the other failures keep OpenCV's own text.
    if (c.code != K_E_OUT_OF_MEMORY) {
      EXPECT_EQ(L"from the test", t.message);
    } else {
      EXPECT_EQ(L"Out of memory", t.message);
    }
  }
  // A real refusal from inside OpenCV, and a value passing through untouched.
  Thrown t = Catch([] {
    CvGuard([] {
      cv::Mat a(2, 2, CV_8UC1), b(3, 3, CV_8UC1), d;
      // Unequal sizes make add throw. Two codes are accepted because the exact OpenCV error, and
      // so its translation, is not the point here.
      cv::add(a, b, d);
    });
  });
  EXPECT_TRUE(t.code == K_E_ARGUMENT || t.code == K_E_FAILED) << t.code;
  EXPECT_EQ(5, CvGuard([] { return 5; }));
}

TEST(OpenCvAdapter, MinimumAreaRectangleInTheOldConvention) {
  const std::vector<cv::Point2f> bar = {{0, 0}, {40, 0}, {40, 10}, {0, 10}};
  const cv::RotatedRect r = MinAreaRectOld(bar);
  // Angles lie from -90 up to 0; the small allowance in the next line also admits 0 itself.
  EXPECT_GE(r.angle, -90.0f);
  EXPECT_LT(r.angle, 0.0f + 1e-6f);
  // The angle names the direction of the height side, counted the old way round.
  const float a = r.angle * float(CV_PI) / 180.0f;
  const cv::Point2f heightDir(std::cos(a), -std::sin(a));
  // The bar may be reported as -90 with height 10 or as 0 with height 40. At -90 the direction is
  // (0, 1), vertical, so the height must be the short side; at 0 it is (1, 0) and the height is
  // the long side.
  const float along = std::fabs(heightDir.x) > 0.5f ? 40.0f : 10.0f;
  EXPECT_NEAR(along, r.size.height, 1e-3);
  EXPECT_NEAR(20.0f, r.center.x, 1e-3);
  EXPECT_NEAR(5.0f, r.center.y, 1e-3);
}

TEST(OpenCvAdapter, ContourFinderClearsTheBorderFirst) {
  cv::Mat img(8, 10, CV_8UC1, cv::Scalar(255));
  std::vector<std::vector<cv::Point>> contours;
  // The input is not const in effect: its outer rows and columns are zeroed in the caller's
  // matrix, so a caller that needs the original must pass a copy.
  FindContoursClearingBorder(img, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
  EXPECT_EQ(0, cv::countNonZero(img.row(0)));
  EXPECT_EQ(0, cv::countNonZero(img.row(7)));
  EXPECT_EQ(0, cv::countNonZero(img.col(0)));
  EXPECT_EQ(0, cv::countNonZero(img.col(9)));
  // An 8 x 10 image without its border keeps 6 rows of 8 pixels, which is also the single
  // contour's box starting at (1, 1).
  EXPECT_EQ(6 * 8, cv::countNonZero(img));
  ASSERT_EQ(1u, contours.size());
  const cv::Rect box = cv::boundingRect(contours[0]);
  EXPECT_EQ(cv::Rect(1, 1, 8, 6), box);
}

TEST(OpenCvAdapter, SmoothingReplicatesTheBorder) {
  // A left half of 0 and right half of 200: the border columns keep their value
  // under replication (a reflected or constant border would pull them).
  cv::Mat img(9, 12, CV_8UC1, cv::Scalar(0));
  img(cv::Rect(6, 0, 6, 9)).setTo(200);
  cv::Mat out;
  // A width of 5 reaches two pixels to either side, so columns 0 and 11 never see the step between
  // columns 5 and 6.
  GaussianSmooth(img, out, 5);
  EXPECT_EQ(0, out.at<uint8_t>(4, 0));
  EXPECT_EQ(200, out.at<uint8_t>(4, 11));
  // The columns are constant from top to bottom, so replicated rows above the image make row 0
  // equal to row 4.
  EXPECT_EQ(out.at<uint8_t>(0, 5), out.at<uint8_t>(4, 5));
  EXPECT_GT(out.at<uint8_t>(4, 5), 0);
  EXPECT_LT(out.at<uint8_t>(4, 5), 200);

  cv::Mat constantBorder;
  cv::GaussianBlur(img, constantBorder, cv::Size(5, 5), 0, 0, cv::BORDER_CONSTANT);
  EXPECT_LT(constantBorder.at<uint8_t>(4, 11), 200) << "the check above can tell the borders apart";
}

TEST(OpenCvAdapter, AffineWarpSamplesBilinearlyAndFillsOutsideWithZero) {
  cv::Mat src(4, 4, CV_8UC1, cv::Scalar(100));
  // The matrix maps source to destination: two pixels right and half a row down. Destination (x,
  // y) therefore samples the source at (x - 2, y - 0.5).
  cv::Mat shift = (cv::Mat_<float>(2, 3) << 1, 0, 2, 0, 1, 0.5f);
  cv::Mat dst(4, 4, CV_8UC1, cv::Scalar(7));
  uchar* before = dst.data;
  WarpAffineLinear(src, dst, shift);
  EXPECT_EQ(before, dst.data) << "the destination view is written in place";
  EXPECT_EQ(0, dst.at<uint8_t>(2, 0));
  EXPECT_EQ(0, dst.at<uint8_t>(2, 1));
  EXPECT_EQ(100, dst.at<uint8_t>(2, 3));
  // Column 3 of row 0 samples x = 1, y = -0.5, midway between an outside 0 and a source 100, which
  // gives 50.
  EXPECT_EQ(50, dst.at<uint8_t>(0, 3)) << "half a row in from outside";
}

TEST(OpenCvAdapter, PerspectiveWarpMatchesTheAffineOneAndDividesByW) {
  cv::Mat src(4, 4, CV_8UC1, cv::Scalar(100));
  // The last row 0, 0, 1 keeps w at 1, so the result must equal that of the affine shift above.
  cv::Mat shift = (cv::Mat_<float>(3, 3) << 1, 0, 2, 0, 1, 0.5f, 0, 0, 1);
  cv::Mat dst(4, 4, CV_8UC1, cv::Scalar(7));
  uchar* before = dst.data;
  WarpPerspectiveLinear(src, dst, shift);
  EXPECT_EQ(before, dst.data) << "the destination view is written in place";
  EXPECT_EQ(0, dst.at<uint8_t>(2, 1));
  EXPECT_EQ(100, dst.at<uint8_t>(2, 3));
  EXPECT_EQ(50, dst.at<uint8_t>(0, 3)) << "bilinear, outside counts as 0";

  // (x, y, 1) -> (x, y, 2): every picture point halves, so pixel (c, r) of the
  // output samples the source at (2c, 2r).
  cv::Mat ramp(8, 8, CV_8UC1);
  // The value 10 * c + r tells each pixel apart, so a swap of rows and columns would show; the
  // largest, 77, fits a byte.
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) ramp.at<uint8_t>(r, c) = static_cast<uint8_t>(10 * c + r);
  cv::Mat halve = (cv::Mat_<float>(3, 3) << 1, 0, 0, 0, 1, 0, 0, 0, 2);
  cv::Mat half;
  WarpPerspectiveLinear(ramp, half, halve);
  ASSERT_EQ(ramp.size(), half.size()) << "an empty destination takes the source's size";
  // Row 3, column 2 samples row 6, column 4, which holds 10 * 4 + 6 = 46.
  EXPECT_EQ(ramp.at<uint8_t>(6, 4), half.at<uint8_t>(3, 2));
  EXPECT_EQ(ramp.at<uint8_t>(2, 6), half.at<uint8_t>(1, 3));
}

}  // namespace
