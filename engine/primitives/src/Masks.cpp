/*
 * Converts between outlines, boxes and 8-bit masks, where any nonzero byte counts as set. Outline
 * functions share RoundOutlineCoordinate, so masks and bounds agree on the pixel of each vertex.
 * New masks are held by an ImagePtr while they are filled and released to the caller at the end,
 * so an exception on the way does not leak them. Pixel rows are reached through the stride, as
 * they may be longer than the width.
 */
#include <climits>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "Blobs.h"
#include "OBImageHandles.h"
#include "OBMasks.h"
#include "OBOpenCv.h"
#include "OBErrors.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

// Far beyond any picture, yet safe for OpenCV's fixed-point polygon filler.
constexpr double kCoordinateLimit = 1 << 28;

std::vector<cv::Point> OutlinePixels(const OBShape& shape) {
  std::vector<cv::Point> out;
  out.reserve(shape.Points().size());
  for (const KPointD& p : shape.Points()) out.emplace_back(RoundOutlineCoordinate(p.X), RoundOutlineCoordinate(p.Y));
  return out;
}

// Clears the whole view first, so an outline without points gives an empty mask and old contents
// never show through.
void FillOutline(cv::Mat& view, const OBShape& shape) {
  view.setTo(0);
  const std::vector<cv::Point> polygon = OutlinePixels(shape);
  if (polygon.empty()) return;
  const cv::Point* pts = polygon.data();
  const int count = static_cast<int>(polygon.size());
  cv::fillPoly(view, &pts, &count, 1, cv::Scalar(255, 255, 255, 0), cv::LINE_8, 0);
}

// The set pixels of a mask, in row order (y ascending, then x).
std::vector<cv::Point> SetPixels(const ::KImage& mask) {
  std::vector<cv::Point> out;
  const uint8_t* base = static_cast<const uint8_t*>(mask.Planes[0]);
  for (uint32_t y = 0; y < mask.Height; ++y) {
    const uint8_t* row = base + static_cast<size_t>(y) * mask.Stride;
    for (uint32_t x = 0; x < mask.Width; ++x)
      if (row[x]) out.emplace_back(static_cast<int>(x), static_cast<int>(y));
  }
  return out;
}

// Keeps a huge unsigned size from turning negative in the signed comparisons.
int ClampToInt(uint32_t v) { return v > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(v); }

}  // namespace

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. NaN becomes 0, and the limits are
// applied before the cast because converting a double outside the range of int is undefined.
int RoundOutlineCoordinate(double v) {
  if (std::isnan(v)) return 0;
  if (v > kCoordinateLimit) v = kCoordinateLimit;
  if (v < -kCoordinateLimit) v = -kCoordinateLimit;
  return static_cast<int>(v >= 0.0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5));
}

// A null mask counts as empty and is not an error. The scan stops at the first set pixel, so only
// an empty mask is read in full.
void IsMaskEmpty(const Kestrel::Images::KImage* mask, KBool* pIsEmpty) {
  if (!pIsEmpty) RaiseNull(L"pIsEmpty");
  if (!mask) {
    *pIsEmpty = K_TRUE;
    return;
  }
  const ::KImage* m = ImageRecord(mask);
  const uint8_t* base = static_cast<const uint8_t*>(m->Planes[0]);
  for (uint32_t y = 0; y < m->Height; ++y) {
    const uint8_t* row = base + static_cast<size_t>(y) * m->Stride;
    for (uint32_t x = 0; x < m->Width; ++x)
      if (row[x]) {
        *pIsEmpty = K_FALSE;
        return;
      }
  }
  *pIsEmpty = K_TRUE;
}

Kestrel::Images::KImage* CreateMaskFromShape(const Kestrel::Images::KImage* picture, const OBShape* shape) {
  if (!shape) RaiseNull(L"shape");
  ImagePtr mask = NewMaskFor(picture);
  CvGuard([&] {
    cv::Mat view = MatView(mask.get());
    FillOutline(view, *shape);
  });
  // From here the caller owns the image.
  return mask.release();
}

// Draws into the pixels that the caller's header describes; nothing is allocated for the mask.
void FillShapeMask(const OBShape* shape, IplImage* pFilledMask) {
  if (!pFilledMask) RaiseNull(L"pFilledMask");
  if (!shape) RaiseNull(L"shape");
  CvGuard([&] {
    cv::Mat view = MatView(*pFilledMask);
    FillOutline(view, *shape);
  });
}

Kestrel::Images::KImage* EnhanceMask(const Kestrel::Images::KImage* mask) {
  // Working on a clone leaves the caller's mask unchanged.
  ImagePtr result = CloneImage(mask);
  CvGuard([&] {
    cv::Mat view = MatView(result.get());
    // Raises every nonzero byte to 255, so faint mask values weigh as much as full ones in the
    // smoothing that follows.
    cv::threshold(view, view, 0.0, 255.0, cv::THRESH_BINARY);
    FillSmoothedBlobs(view);
  });
  return result.release();
}

void ConvexHullOfMask(const Kestrel::Images::KImage* mask, OBShape* shape, int32_t* pStatus) {
  if (!shape) RaiseNull(L"shape");
  if (!pStatus) RaiseNull(L"pStatus");
  *pStatus = 0;
  // The shape is emptied before the mask is read, so an empty mask leaves no points and status 0.
  // Status 1 is set only once the hull is stored.
  shape->Reset();
  const std::vector<cv::Point> pixels = SetPixels(*ImageRecord(mask));
  if (pixels.empty()) return;
  std::vector<int> hull;
  // Asks for indices instead of points, which the loop below looks up in pixels; that list must
  // therefore stay unchanged until then.
  CvGuard([&] { cv::convexHull(pixels, hull, true, false); });
  std::vector<KPointD>& points = shape->MutablePoints();
  points.reserve(hull.size());
  for (int i : hull) points.push_back(KPointD{static_cast<double>(pixels[i].x), static_cast<double>(pixels[i].y)});
  *pStatus = 1;
}

void SetShapeToImageFrame(const Kestrel::Images::KImage* picture, OBShape* shape) {
  if (!shape) RaiseNull(L"shape");
  uint32_t w = 0, h = 0;
  ImageSize(picture, &w, &h);
  shape->Reset();
  // The corners are the outermost pixels, not the size: a 640 by 480 picture ends at (639, 479).
  const double r = static_cast<double>(w) - 1.0, b = static_cast<double>(h) - 1.0;
  shape->MutablePoints() = {{0.0, 0.0}, {r, 0.0}, {r, b}, {0.0, b}};
}

// The width is the difference of the limits, so x from 10 to 20 gives x 10 and width 10. In a
// picture 15 wide the right limit is cut to 15 and the width becomes 5.
void GetShapeBoundsInImage(const Kestrel::Images::KImage* picture, const OBShape* shape, cv::Rect* pRect) {
  if (!shape) RaiseNull(L"shape");
  if (!pRect) RaiseNull(L"pRect");
  const ::KImage* image = ImageRecord(picture);
  // Without points these start values survive, and the result is an empty rectangle at the
  // picture's far corner.
  int minX = INT_MAX, minY = INT_MAX, maxX = 0, maxY = 0;
  for (const KPointD& p : shape->Points()) {
    const int x = RoundOutlineCoordinate(p.X), y = RoundOutlineCoordinate(p.Y);
    if (x < minX) minX = x;
    if (x > maxX) maxX = x;
    if (y < minY) minY = y;
    if (y > maxY) maxY = y;
  }
  const int w = ClampToInt(image->Width), h = ClampToInt(image->Height);
  // An outline wholly outside the picture becomes an empty rectangle at its edge.
  const int x0 = std::min(std::max(minX, 0), w), y0 = std::min(std::max(minY, 0), h);
  const int x1 = std::min(maxX, w), y1 = std::min(maxY, h);
  *pRect = cv::Rect(x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0));
}

// Centres the square on the longer side: 100 by 60 at (0, 0) gives a 60 by 60 square at (20, 0).
// An odd difference is halved downwards, which puts the spare pixel on the right or below.
void FitSquareInRect(int x, int y, int width, int height, cv::Rect* pSquare) {
  if (!pSquare) RaiseNull(L"pSquare");
  const int m = std::min(width, height);
  const int d = std::max(width, height) - m;
  if (d == 0) *pSquare = cv::Rect(x, y, width, height);
  else if (height == m) *pSquare = cv::Rect(x + d / 2, y, m, m);
  else *pSquare = cv::Rect(x, y + d / 2, m, m);
}

void MinAreaRectOfMask(const Kestrel::Images::KImage* mask, OBBox* pBox) {
  if (!pBox) RaiseNull(L"pBox");
  const std::vector<cv::Point> pixels = SetPixels(*ImageRecord(mask));
  // Handled separately because an empty point set has no enclosing rectangle; the box is then all
  // zeros.
  if (pixels.empty()) {
    *pBox = OBBox{0.0, 0.0, 0.0, 0.0, 0.0};
    return;
  }
  *pBox = CvGuard([&] { return BoxFromMinAreaRect(MinAreaRectOld(pixels)); });
}

Kestrel::Images::KImage* CreateMaskOutsideBox(const Kestrel::Images::KImage* picture, const OBBox* box) {
  if (!box) RaiseNull(L"box");
  ImagePtr mask = NewMaskFor(picture);
  const ::KImage* m = ImageRecord(mask.get());
  const uint32_t w = m->Width, h = m->Height;
  const double c = std::cos(box->Angle), s = std::sin(box->Angle);
  uint8_t* base = static_cast<uint8_t*>(m->Planes[0]);
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* row = base + static_cast<size_t>(y) * m->Stride;
    const double dy = static_cast<double>(y) - box->CenterY;
    for (uint32_t x = 0; x < w; ++x) {
      const double dx = static_cast<double>(x) - box->CenterX;
      const double u = dx * c - dy * s + box->Width * 0.5;
      const double v = dx * s + dy * c + box->Height * 0.5;
      // The borders count as inside. With angle 0, centre (10, 10), width 4 and height 2, the
      // pixels with x 8 to 12 and y 9 to 11 become 0 and the rest 255.
      row[x] = (0.0 <= u && u <= box->Width && 0.0 <= v && v <= box->Height) ? 0 : 255;
    }
  }
  return mask.release();
}

// Halves the size in integers, so a width of 641 puts the centre at 320. The return value is pBox
// itself, for use inside an expression.
OBBox* GetImageFrameBox(const Kestrel::Images::KImage* picture, OBBox* pBox) {
  if (!pBox) RaiseNull(L"pBox");
  uint32_t w = 0, h = 0;
  ImageSize(picture, &w, &h);
  *pBox = OBBox{static_cast<double>(w / 2), static_cast<double>(h / 2), static_cast<double>(w),
                static_cast<double>(h), kHeadingUp};
  return pBox;
}

// Replaces ragged areas with coarse filled polygons, working in place on an 8-bit mask.
void FillSmoothedBlobs(cv::Mat& mask) {
  CvGuard([&] {
    GaussianSmooth(mask, mask, 35);
    // Only values above 35 survive. Smoothing leaves about half of 255 on a straight edge, so this
    // low cut moves the border outwards and can join blobs that lie close together.
    cv::threshold(mask, mask, 35.0, 255.0, cv::THRESH_BINARY);
    std::vector<std::vector<cv::Point>> contours;
    FindContoursClearingBorder(mask, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    std::vector<std::vector<cv::Point>> polygons(contours.size());
    // The tolerance of 60 pixels removes all but the largest bends, so a small contour may shrink
    // to very few points.
    for (size_t i = 0; i < contours.size(); ++i) cv::approxPolyDP(contours[i], polygons[i], 60.0, true);
    // Each polygon on its own: one fill of the whole list would leave the holes empty.
    for (size_t i = 0; i < polygons.size(); ++i)
      cv::drawContours(mask, polygons, static_cast<int>(i), cv::Scalar(255, 255, 255, 0), cv::FILLED, cv::LINE_8);
    // Leaves the mask with only 0 and 255 for callers.
    cv::threshold(mask, mask, 0.0, 255.0, cv::THRESH_BINARY);
  });
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
