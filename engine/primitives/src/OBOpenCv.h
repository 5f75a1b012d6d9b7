// The one place where the primitives meet OpenCV 4. Everything the algorithms
// relied on from the old C interface (a pixel view laid over a toolkit image,
// the rotated-rectangle angle convention, the contour finder clearing the image
// border, replicated borders when smoothing, a silent error mode turned into our
// exceptions) is kept here, and every primitive goes through it.
#pragma once

#include <utility>
#include <vector>

#include <opencv2/core.hpp>

namespace Kestrel {
namespace Images {
class KImage;
}
namespace Orbiscan {
namespace Internal {

struct IplImage;

// The pixels of a toolkit image as an OpenCV matrix, without copying: rows,
// columns, channels and the image's own stride as the step. Writes through the
// matrix change the image. Formats OpenCV cannot address (1-bit samples, several
// planes) are refused with -10 "Not supported image format".
cv::Mat MatView(const Kestrel::Images::KImage* pImage);
// The same for an image header (see KImageToIplImage).
cv::Mat MatView(const IplImage& header);

// Throws the toolkit exception that stands for an OpenCV failure: exhausted memory
// as the out-of-memory exception (-4), argument errors as -10, anything else -1,
// each with OpenCV's own text where the code has no fixed message.
[[noreturn]] void ThrowFromCvException(const cv::Exception& e);

// Runs body; a cv::Exception raised inside it leaves as a toolkit exception.
template <class Body>
inline auto CvGuard(Body&& body) -> decltype(std::forward<Body>(body)()) {
  try {
    return std::forward<Body>(body)();
  } catch (const cv::Exception& e) {
    ThrowFromCvException(e);
  }
}

// Minimum-area rectangle in the old convention: angle in [-90, 0) degrees, with
// width and height following that angle (OpenCV 4 answers in (0, 90]).
cv::RotatedRect MinAreaRectOld(cv::InputArray points);

// Contours of the non-zero pixels of an 8-bit image. As the old finder did, the
// first and last rows and columns of `image` are set to 0 first, so no contour
// touches the border and callers that read the image afterwards see that border.
void FindContoursClearingBorder(cv::Mat& image, std::vector<std::vector<cv::Point>>& contours, int mode,
                                int method);

// Gaussian smoothing with a square kernel of `kernelSize`, sigma derived from the
// size, and the border replicated (the old smoothing's border rule).
void GaussianSmooth(const cv::Mat& src, cv::Mat& dst, int kernelSize);

// Forward affine warp of src into dst (dst keeps its size): bilinear sampling,
// pixels that come from outside src become 0.
void WarpAffineLinear(const cv::Mat& src, cv::Mat& dst, const cv::Mat& m);
// The same for a 3 x 3 perspective map m.
void WarpPerspectiveLinear(const cv::Mat& src, cv::Mat& dst, const cv::Mat& m);

// A two-dimensional histogram of the (channel 0, channel 1) pairs of an 8-bit image
// in 32-bit float bins over uniform ranges [lo, hi): a sample v falls into
// floor((v - lo) * n / (hi - lo)), samples outside are not counted; only pixels
// with a non-zero mask byte count (an empty mask counts all). hist must already
// have its bins.
void CalcHist2D(const cv::Mat& samples, const cv::Mat& mask, cv::Mat& hist, const float rangeA[2],
                const float rangeB[2], bool accumulate);
// Each pixel of dst (32-bit float) gets the bin its pair falls into, 0 outside.
void BackProject2D(const cv::Mat& samples, const cv::Mat& hist, cv::Mat& dst, const float rangeA[2],
                   const float rangeB[2]);

// Pyramidal Lucas-Kanade flow as the old tracker ran it: a (10, 10) half-window is
// the full 21 x 21 window here, 3 pyramid levels, at most 20 iterations or a
// movement below 0.03. Pyramids are built once per frame and handed back in, so
// the previous frame's pyramid is reused.
void BuildFlowPyramid(const cv::Mat& gray, std::vector<cv::Mat>& pyramid);
void TrackFlowPyramids(const std::vector<cv::Mat>& previous, const std::vector<cv::Mat>& next,
                       const std::vector<cv::Point2f>& from, std::vector<cv::Point2f>& to,
                       std::vector<uint8_t>& status);

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
