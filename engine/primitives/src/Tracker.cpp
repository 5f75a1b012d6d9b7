/*
 * Follows an outline from frame to frame by tracking corner points found inside it. SetImageSize
 * must come first, then Start picks the corners under the outline's mask, and each Track moves
 * them by optical flow. The surviving point pairs give one rotation, scale and shift, which is
 * applied to the stored Shape. Images and pyramids are kept in current and previous pairs that
 * swap roles on each frame.
 */
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "OBImageHandles.h"
#include "OBMasks.h"
#include "OBOpenCv.h"
#include "OBTracker.h"
#include "KException.h"
#include "OBErrors.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

// The frame in 8-bit gray: a one-channel frame as it is, colour frames by the RGB
// luma (the engine's frames are RGB, not OpenCV's BGR).
cv::Mat GrayFrame(const Kestrel::Images::KImage& image) {
  IplImage header;
  KImageToIplImage(&image, &header);
  const cv::Mat view = MatView(header);
  if (view.depth() != CV_8U) RaiseArgument(L"Not supported image format");
  // The view itself is returned without conversion; Start and Track copy it into GrayImage before
  // using it.
  if (view.channels() == 1) return view;
  cv::Mat gray;
  CvGuard([&] {
    if (view.channels() == 3) cv::cvtColor(view, gray, cv::COLOR_RGB2GRAY);
    else if (view.channels() == 4) cv::cvtColor(view, gray, cv::COLOR_RGBA2GRAY);
  });
  // Channel counts other than 1, 3 and 4 match no conversion, leave gray empty and are refused
  // here.
  if (gray.empty()) RaiseArgument(L"Not supported image format");
  return gray;
}

// Below this sum of squared deviations (in square pixels) a point set has no spread to fit.
constexpr double kMinSpread = 1e-6;

}  // namespace

// Swapping with an empty vector gives the memory back, which clear() alone would not do.
// IsReleased turns a repeated call into a no-op.
void PointTracker::Release() {
  if (IsReleased) return;
  MaskImage.release();
  GrayImage.release();
  PrevGrayImage.release();
  Pyramid.clear();
  PrevPyramid.clear();
  std::vector<cv::Point2f>().swap(NewPoints);
  std::vector<cv::Point2f>().swap(Points);
  std::vector<uint8_t>().swap(Status);
  IsReleased = true;
  IsReady = false;
}

void PointTracker::SetImageSize(int32_t width, int32_t height, int32_t setting) {
  // An unchanged size and setting keep the points and flow state, so tracking goes on undisturbed.
  if (IsReady && setting == SizeSetting && width == Width && height == Height) return;
  Release();
  IsReady = true;
  // Must be reset before allocating: otherwise the Release in the catch block would return at once
  // and leave a half-built tracker marked ready.
  IsReleased = false;
  FlowFlags = PointCount = InitialPointCount = 0;
  SizeSetting = setting;
  try {
    if (width <= 0 || height <= 0) RaiseOutOfMemory();
    Width = width;
    Height = height;
    CvGuard([&] {
      GrayImage.create(height, width, CV_8UC1);
      PrevGrayImage.create(height, width, CV_8UC1);
      MaskImage.create(height, width, CV_8UC1);
    });
  } catch (...) {
    Release();
    throw;
  }
}

void PointTracker::CheckFrame(const cv::Mat& gray) const {
  if (!IsReady) throw new KInvalidOperationException(L"Tracker is not Initialized");
  if (gray.cols != Width || gray.rows != Height) throw new KArgumentException(L"Message size differs from set");
}

void PointTracker::Start(const OBShape& shape, const Kestrel::Images::KImage& image) {
  const cv::Mat gray = GrayFrame(image);
  // Dropped before the frame is checked, so a frame of the wrong size leaves no old points behind
  // to be tracked.
  PointCount = 0;
  FlowFlags = 0;
  CheckFrame(gray);
  CvGuard([&] {
    gray.copyTo(GrayImage);
    OBShape::CopyPoints(&shape, &Shape);
    // The header lets FillShapeMask draw straight into MaskImage's pixels, which then limit where
    // corners are sought.
    IplImage maskHeader;
    maskHeader.nChannels = 1;
    maskHeader.depth = kIplDepth8U;
    maskHeader.width = Width;
    maskHeader.height = Height;
    maskHeader.widthStep = static_cast<int32_t>(MaskImage.step[0]);
    maskHeader.imageData = MaskImage.data;
    FillShapeMask(&Shape, &maskHeader);
    Points.clear();
    // Corners weaker than 1% of the strongest are dropped (best 500, limit 5), and the rest keep
    // 10 pixels apart. The Harris detector is off, so 0.04 has no effect.
    cv::goodFeaturesToTrack(GrayImage, Points, Width * Height, 0.01, 10.0, MaskImage, 3, false, 0.04);
    if (!Points.empty())
      cv::cornerSubPix(GrayImage, Points, cv::Size(10, 10), cv::Size(-1, -1),
                       cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20,
                                        static_cast<double>(0.03f)));
  });
  PointCount = static_cast<int32_t>(Points.size());
  // Stays fixed until the next Start, so the ratio from Track measures loss since the beginning,
  // not since the last frame.
  InitialPointCount = PointCount;
}

// On success *ppShape points at the tracker's own Shape, which the next Track moves again. Without
// points the ratio is 0 and *ppShape is not written.
void PointTracker::Track(const Kestrel::Images::KImage& image, float* pRatio, OBShape** ppShape) {
  if (!pRatio) RaiseNull(L"pRatio");
  if (!ppShape) RaiseNull(L"ppShape");
  const cv::Mat gray = GrayFrame(image);
  CheckFrame(gray);
  // After the swap PrevGrayImage holds the last frame, and the older buffer is reused for the new
  // one.
  std::swap(GrayImage, PrevGrayImage);
  std::swap(Pyramid, PrevPyramid);
  CvGuard([&] { gray.copyTo(GrayImage); });
  if (PointCount == 0) {
    *pRatio = 0.0f;
    FlowFlags = 0;
    return;
  }
  CvGuard([&] {
    // The previous frame's pyramid is known from the last call, except right after Start.
    if (!(FlowFlags & 1) || PrevPyramid.empty()) BuildFlowPyramid(PrevGrayImage, PrevPyramid);
    BuildFlowPyramid(GrayImage, Pyramid);
    Points.resize(static_cast<size_t>(PointCount));
    TrackFlowPyramids(PrevPyramid, Pyramid, Points, NewPoints, Status);
  });
  // Pyramid now belongs to GrayImage, so after the next swap it can serve as the previous pyramid
  // without a rebuild.
  FlowFlags |= 1;
  *ppShape = &Shape;
  // Must run before the points are compacted, while both arrays and Status still share one index.
  SimilarityTransformShape(Points.data(), NewPoints.data(), Status.data(), PointCount, Shape);
  int32_t kept = 0;
  // Survivors move to the front at their new positions: with Status 1, 0, 1 the first and third
  // remain, and the ratio is 2/3 if there were three at Start.
  for (int32_t i = 0; i < PointCount; ++i)
    if (Status[i] == 1) Points[kept++] = NewPoints[i];
  PointCount = kept;
  Points.resize(static_cast<size_t>(kept));
  *pRatio = static_cast<float>(PointCount) / static_cast<float>(InitialPointCount);
}

void SimilarityTransformShape(const cv::Point2f* from, const cv::Point2f* to, const uint8_t* status, int32_t count,
                              OBShape& shape) {
  cv::Mat a(0, 1, CV_32FC2), b(0, 1, CV_32FC2);
  for (int32_t i = 0; i < count; ++i)
    if (status[i] == 1) {
      a.push_back(from[i]);
      b.push_back(to[i]);
    }
  if (a.rows == 0) return;
  std::vector<KPointD>& points = shape.MutablePoints();
  ProcrustesTransformPoints(a, b, points.data(), static_cast<int32_t>(points.size()));
}

// Finds the least-squares scale, rotation R and shift c for row vectors, so that to is close to
// scale * from * R + c, and applies them to points in place.
void ProcrustesTransformPoints(const cv::Mat& from, const cv::Mat& to, KPointD* points, int32_t pointCount) {
  const int n = from.rows;
  if (n == 0 || to.rows != n) return;
  cv::Mat A, B;
  from.reshape(1, n).convertTo(A, CV_64F);
  to.reshape(1, n).convertTo(B, CV_64F);
  cv::Mat muA, muB;
  cv::reduce(A, muA, 0, cv::REDUCE_AVG);
  cv::reduce(B, muB, 0, cv::REDUCE_AVG);
  const cv::Mat A0 = A - cv::repeat(muA, n, 1), B0 = B - cv::repeat(muB, n, 1);
  const double sxA = A0.col(0).dot(A0.col(0)), syA = A0.col(1).dot(A0.col(1));
  const double sxB = B0.col(0).dot(B0.col(0)), syB = B0.col(1).dot(B0.col(1));
  const double e = 2.2204e-16 * n;
  // One flat axis in either set is enough to leave the outline unmoved; a single pair has zero
  // spread and ends here too.
  const auto tooSmall = [&](double mean, double spread) {
    return (mean * e) * (mean * e) > spread || spread < kMinSpread;
  };
  // Without spread there is no rotation or scale to find; a set centred on 0 would
  // pass the relative test and give NaN.
  if (tooSmall(muA.at<double>(0), sxA) || tooSmall(muA.at<double>(1), syA) || tooSmall(muB.at<double>(0), sxB) ||
      tooSmall(muB.at<double>(1), syB))
    return;
  const double normA = std::sqrt(sxA + syA), normB = std::sqrt(sxB + syB);
  const cv::Mat M = (B0 / normB).t() * (A0 / normA);
  cv::Mat w, u, vt;
  cv::SVD::compute(M, w, u, vt);
  cv::Mat v = vt.t();
  double traceW = w.at<double>(0) + w.at<double>(1);
  cv::Mat R = v * u.t();
  // A reflection would mirror the outline: take the best proper rotation instead.
  if (cv::determinant(R) < 0) {
    // Singular values come in descending order, so flipping the second column costs the least fit.
    // With values 0.7 and 0.2 the trace drops from 0.9 to 0.5.
    v.col(1) *= -1.0;
    R = v * u.t();
    traceW = w.at<double>(0) - w.at<double>(1);
  }
  // With normA 10, normB 20 and a perfect fit (trace 1) the scale is 2.
  const double scale = normB * traceW / normA;
  // Chosen so that the mean of the old points lands exactly on the mean of the new ones.
  const cv::Mat c = muB - scale * muA * R;
  for (int32_t i = 0; i < pointCount; ++i) {
    const double x = static_cast<float>(points[i].X), y = static_cast<float>(points[i].Y);
    // The point multiplies R from the left, so each result uses a column of R; taking rows would
    // turn the outline the other way.
    const double px = scale * (x * R.at<double>(0, 0) + y * R.at<double>(1, 0)) + c.at<double>(0);
    const double py = scale * (x * R.at<double>(0, 1) + y * R.at<double>(1, 1)) + c.at<double>(1);
    points[i] = KPointD{px, py};
  }
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
