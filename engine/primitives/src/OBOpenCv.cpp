/*
 * Translates OpenCV failures into toolkit exceptions and runs OpenCV's image operations with fixed
 * settings. The operations catch nothing themselves: a cv::Exception passes through them and
 * becomes a toolkit exception only where the call runs inside CvGuard. CalcHist2D fills the bins
 * that BackProject2D looks up, so both need the same ranges. Flow takes two steps as well, since
 * the pyramids of both frames must exist before TrackFlowPyramids runs.
 */
#include "OBOpenCv.h"

#include <string>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "KException.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {
std::wstring Widen(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  for (unsigned char c : text) out.push_back(c < 0x80 ? static_cast<wchar_t>(c) : L'?');
  return out;
}

// StsAssert is not listed, so a failed CV_Assert, those below included, leaves as a plain
// KException.
bool IsArgumentError(int code) {
  switch (code) {
    case cv::Error::StsBadArg:
    case cv::Error::StsBadSize:
    case cv::Error::StsUnmatchedSizes:
    case cv::Error::StsUnmatchedFormats:
    case cv::Error::StsUnsupportedFormat:
    case cv::Error::StsBadFlag:
    case cv::Error::StsOutOfRange:
    case cv::Error::StsNullPtr:
    case cv::Error::BadDepth:
    case cv::Error::BadNumChannels:
    case cv::Error::BadStep:
    case cv::Error::BadImageSize:
      return true;
    default:
      return false;
  }
}
}  // namespace

void ThrowFromCvException(const cv::Exception& e) {
  if (e.code == cv::Error::StsNoMem) throw new KOutOfMemoryException();
  // err holds the bare description, while msg also carries OpenCV's file, line and function; msg
  // serves only when err is empty.
  const std::wstring message = Widen(e.err.empty() ? e.msg : e.err);
  if (IsArgumentError(e.code)) throw new KArgumentException(message.c_str());
  throw new KException(message.c_str());
}

cv::RotatedRect MinAreaRectOld(cv::InputArray points) {
  cv::RotatedRect box = cv::minAreaRect(points);
  // OpenCV 4 lays the width side along (cos a, sin a) with a in (0, 90]; the old
  // function laid the height side along (cos a, -sin a) with a in [-90, 0). The
  // same side in the old terms: the angle negated, the two sides' names swapped.
  box.angle = -box.angle;
  std::swap(box.size.width, box.size.height);
  return box;
}

void FindContoursClearingBorder(cv::Mat& image, std::vector<std::vector<cv::Point>>& contours, int mode,
                                int method) {
  CV_Assert(image.type() == CV_8UC1);
  // row(0) on an empty matrix would raise an error. In a fully set 5 x 5 image only the middle 3 x
  // 3 survives, so its outline runs from (1, 1) to (3, 3).
  if (!image.empty()) {
    image.row(0).setTo(0);
    image.row(image.rows - 1).setTo(0);
    image.col(0).setTo(0);
    image.col(image.cols - 1).setTo(0);
  }
  contours.clear();
  cv::findContours(image, contours, mode, method);
}

void GaussianSmooth(const cv::Mat& src, cv::Mat& dst, int kernelSize) {
  // The kernel size must be odd and positive. With both sigmas 0, size 21 gives 0.3 * (10 - 1) +
  // 0.8 = 3.5.
  cv::GaussianBlur(src, dst, cv::Size(kernelSize, kernelSize), 0.0, 0.0, cv::BORDER_REPLICATE);
}

void WarpAffineLinear(const cv::Mat& src, cv::Mat& dst, const cv::Mat& m) {
  // Without WARP_INVERSE_MAP OpenCV inverts m itself, so m maps src to dst. An empty dst takes the
  // size of src.
  cv::warpAffine(src, dst, m, dst.empty() ? src.size() : dst.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                 cv::Scalar::all(0));
}

void WarpPerspectiveLinear(const cv::Mat& src, cv::Mat& dst, const cv::Mat& m) {
  cv::warpPerspective(src, dst, m, dst.empty() ? src.size() : dst.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                      cv::Scalar::all(0));
}



void CalcHist2D(const cv::Mat& samples, const cv::Mat& mask, cv::Mat& hist, const float rangeA[2],
                const float rangeB[2], bool accumulate) {
  CV_Assert(samples.depth() == CV_8U && samples.channels() >= 2);
  const int channels[2] = {0, 1};
  const int sizes[2] = {hist.rows, hist.cols};
  const float* ranges[2] = {rangeA, rangeB};
  cv::calcHist(&samples, 1, channels, mask, hist, 2, sizes, ranges, true, accumulate);
}

namespace {
// The bin of every byte value along one axis, -1 outside the range (OpenCV's rule).
void BinTable(const float range[2], int bins, int table[256]) {
  const double a = bins / (static_cast<double>(range[1]) - range[0]), b = -a * range[0];
  for (int v = 0; v < 256; ++v) {
    // For [64, 192) and 32 bins, a is 0.25 and b is -16: 64 gives 0, 191 gives 31, 192 gives 32
    // and so -1. Truncation instead of floor would count 63 (-0.25) in bin 0.
    const int idx = cvFloor(v * a + b);
    table[v] = (idx >= 0 && idx < bins) ? idx : -1;
  }
}
}  // namespace

void BackProject2D(const cv::Mat& samples, const cv::Mat& hist, cv::Mat& dst, const float rangeA[2],
                   const float rangeB[2]) {
  CV_Assert(samples.depth() == CV_8U && samples.channels() >= 2 && hist.type() == CV_32FC1);
  // By table rather than through OpenCV's float path: the samples are bytes, and this
  // runs several times on every live frame.
  int binA[256], binB[256];
  BinTable(rangeA, hist.rows, binA);
  BinTable(rangeB, hist.cols, binB);
  // dst must not be the samples matrix itself, whose bytes this would replace before they are
  // read.
  dst.create(samples.size(), CV_32FC1);
  const int step = samples.channels();
  for (int y = 0; y < samples.rows; ++y) {
    const uint8_t* s = samples.ptr<uint8_t>(y);
    float* d = dst.ptr<float>(y);
    for (int x = 0; x < samples.cols; ++x, s += step) {
      // Channel 0 selects the row and channel 1 the column, as in CalcHist2D; further channels are
      // stepped over.
      const int i = binA[s[0]], j = binB[s[1]];
      d[x] = (i >= 0 && j >= 0) ? hist.ptr<float>(i)[j] : 0.0f;
    }
  }
}

namespace {
const cv::Size kFlowWindow(21, 21);
// The highest level index, so up to four images, from full size down to an eighth. Building and
// tracking must share it and the window, because the pyramid's borders are padded for that window.
constexpr int kFlowLevels = 3;
}  // namespace

void BuildFlowPyramid(const cv::Mat& gray, std::vector<cv::Mat>& pyramid) {
  cv::buildOpticalFlowPyramid(gray, pyramid, kFlowWindow, kFlowLevels);
}

void TrackFlowPyramids(const std::vector<cv::Mat>& previous, const std::vector<cv::Mat>& next,
                       const std::vector<cv::Point2f>& from, std::vector<cv::Point2f>& to,
                       std::vector<uint8_t>& status) {
  // OpenCV's per-point error is dropped; callers learn from status alone whether a point was
  // found.
  std::vector<float> error;
  cv::calcOpticalFlowPyrLK(previous, next, from, to, status, error, kFlowWindow, kFlowLevels,
                           cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20,
                                            static_cast<double>(0.03f)));
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
