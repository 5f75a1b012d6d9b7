/*
 * Draws shapes, boxes, text, histograms and profiles straight into the caller's cv::Mat and cuts
 * one large image into a grid of tiles. Outlines and boxes pass through Line, which turns doubles
 * into pixels with DrawingCoordinate, while the profile computes its own integers for IntLine. The
 * histogram painters scale each bin against a maximum and write bytes directly, so the
 * destination's pixel layout has to match the painter. ImageMosaic's tiles share pixels with its
 * Image, so any of these functions can draw into one.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "OBDrawing.h"
#include "OBOpenCv.h"
#include "OBMasks.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {
// Both ends go through the rounding that mask filling uses, so a drawn outline lands on the same
// vertices as its filled mask.
void Line(cv::Mat& dst, double x0, double y0, double x1, double y1, const cv::Scalar& colour, int thickness) {
  cv::line(dst, cv::Point(DrawingCoordinate(x0), DrawingCoordinate(y0)),
           cv::Point(DrawingCoordinate(x1), DrawingCoordinate(y1)), colour, thickness, cv::LINE_8, 0);
}

// A maximum at or below the tiny limit comes back as 1, so an all-zero histogram divides cleanly
// and paints index 0 everywhere.
float LargestBin(const cv::Mat& hist) {
  double m = 0.0;
  cv::minMaxLoc(hist, nullptr, &m);
  const float largest = static_cast<float>(m);
  return largest > 1.1920929e-07f ? largest : 1.0f;
}

void IntLine(cv::Mat& dst, int x0, int y0, int x1, int y1, const cv::Scalar& colour) {
  cv::line(dst, cv::Point(x0, y0), cv::Point(x1, y1), colour, 1, cv::LINE_8, 0);
}
}  // namespace

int DrawingCoordinate(double v) { return RoundOutlineCoordinate(v); }

// Closes the outline by joining the last point to the first through the modulo. With no points the
// loop body never runs, so the modulo by zero is not reached.
void DrawShape(cv::Mat& dst, const OBShape& shape, const cv::Scalar& colour) {
  const std::vector<KPointD>& p = shape.Points();
  CvGuard([&] {
    for (size_t i = 0; i < p.size(); ++i) {
      const KPointD& a = p[i];
      const KPointD& b = p[(i + 1) % p.size()];
      Line(dst, a.X, a.Y, b.X, b.Y, colour, 3);
    }
  });
}

// Height runs along the heading and width across it. For centre (100, 100), width 40, height 20
// and angle 0, the first two corners are (110, 80) and (110, 120); mirroring them through the
// centre gives (90, 120) and (90, 80). The fifth line, from the centre to (110, 100), shows the
// heading.
void DrawBox(cv::Mat& dst, OBBox box, const cv::Scalar& colour) {
  const double c = std::cos(box.Angle), s = std::sin(box.Angle);
  const double w = box.Width * 0.5f, h = box.Height * 0.5f;
  const double x1 = box.CenterX + c * h + s * w, y1 = box.CenterY + s * h - c * w;
  const double x2 = box.CenterX + c * h - s * w, y2 = box.CenterY + s * h + c * w;
  const double x3 = 2 * box.CenterX - x1, y3 = 2 * box.CenterY - y1;
  const double x4 = 2 * box.CenterX - x2, y4 = 2 * box.CenterY - y2;
  CvGuard([&] {
    Line(dst, x1, y1, x2, y2, colour, 1);
    Line(dst, x2, y2, x3, y3, colour, 1);
    Line(dst, x3, y3, x4, y4, colour, 1);
    Line(dst, x4, y4, x1, y1, colour, 1);
    Line(dst, box.CenterX, box.CenterY, box.CenterX + c * h, box.CenterY + s * h, colour, 1);
  });
}

// The point is the left end of the text's baseline, so the letters stand above y.
void DrawText(cv::Mat& dst, const char* text, double x, double y, const cv::Scalar& colour) {
  CvGuard([&] {
    cv::putText(dst, text, cv::Point(cvRound(x), cvRound(y)), cv::FONT_HERSHEY_PLAIN, 1.0, colour, 1, cv::LINE_8);
  });
}

// The largest bin becomes 255: with a maximum of 200, a bin of 50 gives 63.75 and is stored as 64.
// The element access is unchecked in type, so hist must hold floats and dst one byte per pixel.
void DrawHistogramGray(cv::Mat& dst, const cv::Mat& hist) {
  const float m = LargestBin(hist);
  dst.setTo(0);
  const int rows = std::min(hist.rows, dst.rows), cols = std::min(hist.cols, dst.cols);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      dst.at<uint8_t>(r, c) = cv::saturate_cast<uint8_t>(cvRound(hist.at<float>(r, c) * 255.0f / m));
}

// With blend set, the old pixels are kept and averaged with the map colour, rounding down: 201
// over 100 gives 150. Without it, dst is cleared first, so cells beyond the histogram are black.
void DrawHistogramColored(const cv::Scalar colourMap[256], cv::Mat& dst, const cv::Mat& hist, bool blend) {
  const float m = LargestBin(hist);
  if (!blend) dst.setTo(0);
  const int rows = std::min(hist.rows, dst.rows), cols = std::min(hist.cols, dst.cols);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      // The clamp keeps a negative bin from indexing before the start of the 256-entry map.
      const int i = std::min(255, std::max(0, cvRound(hist.at<float>(r, c) * 255.0f / m)));
      uint8_t* px = dst.ptr<uint8_t>(r) + 3 * c;
      for (int k = 0; k < 3; ++k)
        px[k] = static_cast<uint8_t>(blend ? static_cast<int>((colourMap[i][k] + px[k]) * 0.5)
                                           : static_cast<int>(colourMap[i][k]));
    }
}

void DrawHistogramArray(const cv::Scalar colourMap[256], cv::Mat& dst, const double* values, int32_t columns,
                        int32_t rows) {
  dst.setTo(0);
  // Bin (0, 0) is left out of the search for the maximum, so a dominant first bin cannot dim the
  // rest. Rows in values are 256 entries apart whatever columns is.
  double m = columns > 1 ? values[1] : 0.0;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c)
      if ((r || c) && values[r * 256 + c] > m) m = values[r * 256 + c];
  for (int32_t r = 0; r < std::min(rows, dst.rows); ++r)
    for (int32_t c = 0; c < std::min(columns, dst.cols); ++c) {
      // Colours saturate early: with a maximum of 1000, a value of 10 gives index 102, and 25
      // already reaches 255.
      const double v = values[r * 256 + c] * 10240.0 / m + 0.5;
      const int i = v >= 255.0 ? 255 : std::max(0, static_cast<int>(v));
      uint8_t* px = dst.ptr<uint8_t>(r) + 3 * c;
      for (int k = 0; k < 3; ++k) px[k] = static_cast<uint8_t>(static_cast<int>(colourMap[i][k]));
    }
}

void DrawProfile(cv::Mat& dst, const int32_t* values, int32_t count, const int32_t* markers, int32_t markerCount) {
  const int rows = dst.rows, cols = dst.cols;
  // Clearing row by row leaves any padding between the rows of a sub-image untouched.
  for (int y = 0; y < rows; ++y) std::memset(dst.ptr(y), 255, dst.cols * dst.elemSize());
  const cv::Scalar gray(128, 128, 128), red(0, 0, 255);
  const float d = static_cast<float>(cols) / static_cast<float>(count);
  CvGuard([&] {
    for (int32_t i = 0; i < count; i += 10) {
      const int x = static_cast<int>(d * static_cast<float>(i));
      IntLine(dst, x, 0, x, rows - 1, gray);
    }
    IntLine(dst, cols - 1, 0, cols - 1, rows - 1, gray);
    for (float f : {0.0f, 0.25f, 0.5f, 0.75f}) {
      const int y = static_cast<int>(static_cast<float>(rows) * f);
      IntLine(dst, 0, y, cols - 1, y, gray);
    }
    IntLine(dst, 0, rows - 1, cols - 1, rows - 1, gray);
    int64_t total = 0;
    // The sum is 64-bit, and a sum of zero becomes 1 so that the division below works on an
    // all-zero profile.
    for (int32_t i = 0; i < count; ++i) total += values[i];
    if (total == 0) total = 1;
    cv::Point previous;
    for (int32_t i = 0; i < count; ++i) {
      // Height is the value's share of the total, not of the peak: 25 out of 100 in 200 rows gives
      // y = 200 - 50 - 1 = 149. A zero value sits on the bottom row.
      const cv::Point p(static_cast<int>(d * static_cast<float>(i) + 0.5f),
                        static_cast<int>(rows - (static_cast<int64_t>(rows) * values[i]) / total - 1));
      if (i > 0) IntLine(dst, previous.x, previous.y, p.x, p.y, red);
      previous = p;
    }
    for (int32_t k = 0; k < markerCount; ++k) {
      const int x = static_cast<int>(d * static_cast<float>(markers[k]));
      IntLine(dst, x, 0, x, rows - 1, red);
    }
  });
}

// Gaps lie only between tiles, hence one fewer than the tiles on each axis. A size that is not
// positive leaves both Image and Tiles empty.
ImageMosaic::ImageMosaic(int32_t tileWidth, int32_t tileHeight, int32_t columns, int32_t rows) {
  const int width = columns * tileWidth + Gap * (columns - 1), height = rows * tileHeight + Gap * (rows - 1);
  if (width <= 0 || height <= 0) return;
  try {
    Image.create(height, width, CV_8UC3);
  } catch (const cv::Exception&) {
    return;  // no image: users check Image before drawing into a tile
  }
  // Tiles are stored row by row, so the tile at row r and column c has index r * columns + c.
  Tiles.reserve(static_cast<size_t>(rows) * columns);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      Tiles.push_back(Image(cv::Rect((Gap + tileWidth) * c, (Gap + tileHeight) * r, tileWidth, tileHeight)));
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
