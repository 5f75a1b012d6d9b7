/*
 * Keeps a two-dimensional float histogram of HSV pixels, learns it from frames, projects it back
 * onto frames and stores it in a compact binary form. Init fixes the bin counts and ranges;
 * counting and back projection both use those ranges, so a pixel is looked up under the bounds it
 * was counted with. The update methods rescale Hist, add a frame and rescale again, which makes it
 * a running average. Saving and loading go through Serialize and Deserialize, and a successful
 * load may change the histogram's shape.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>

#include "KFileReplace.h"
#include "OBByteOrder.h"
#include "OBColorHist.h"
#include "OBOpenCv.h"
#include "OBErrors.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

constexpr char kMagic[6] = {'v', '1', 'r', '1', 'c', 'h'};
// 6 magic bytes, two 4-byte bin counts and four 4-byte range bounds: 6 + 8 + 16 = 30.
constexpr int32_t kHeaderSize = 30;

cv::Mat MaskOrAll(const cv::Mat* mask) { return mask ? *mask : cv::Mat(); }

// The frame's pixel count, the total that running updates keep.
double FramePixels(const HsvPlanes& planes) {
  // The product is taken in float, which is exact for whole numbers up to 2^24; 1920 x 1080 gives
  // 2073600 exactly.
  return static_cast<double>(static_cast<float>(planes.Hsv32f.cols) * static_cast<float>(planes.Hsv32f.rows));
}

// Scales the bins so that their absolute values sum to total; an all-zero histogram stays zero.
void NormalizeTo(cv::Mat& hist, double total) { cv::normalize(hist, hist, total, 0.0, cv::NORM_L1); }

}  // namespace

ColorHistHSF::ColorHistHSF() { Init(16, 16, 0.0f, 180.0f, 0.0f, 255.0f); }

// A call with the current shape returns early and keeps the counts, so a caller who wants an empty
// histogram must use Clear. Another shape drops the counts and starts from zero.
bool ColorHistHSF::Init(int32_t bins0, int32_t bins1, float lo0, float hi0, float lo1, float hi1) {
  const float ranges[4] = {lo0, hi0, lo1, hi1};
  const float kept[4] = {Range0[0], Range0[1], Range1[0], Range1[1]};
  // The bounds' bytes, not their values: -0.0 equals +0.0 but saves to other bytes.
  if (!Hist.empty() && bins0 == Bins0 && bins1 == Bins1 && std::memcmp(ranges, kept, sizeof ranges) == 0)
    return true;
  Release();
  Bins0 = Sizes[0] = bins0;
  Bins1 = Sizes[1] = bins1;
  Range0[0] = lo0, Range0[1] = hi0;
  Range1[0] = lo1, Range1[1] = hi1;
  // The old histogram is already released when a count of zero or less is refused; the empty Hist
  // keeps a later Init from taking the early return.
  if (bins0 <= 0 || bins1 <= 0) RaiseOutOfMemory();
  CvGuard([&] { Hist = cv::Mat::zeros(bins0, bins1, CV_32FC1); });
  return true;
}

void ColorHistHSF::Release() { Hist.release(); }

bool ColorHistHSF::Clear() {
  Hist.setTo(0);
  return true;
}

bool ColorHistHSF::Calc(const HsvPlanes& planes, bool accumulate, const cv::Mat* mask) {
  CvGuard([&] { CalcHist2D(planes.Hsv8u, MaskOrAll(mask), Hist, Range0, Range1, accumulate); });
  return true;
}

bool ColorHistHSF::CalcMasked(const HsvPlanes& planes, bool accumulate, const cv::Mat* mask, int32_t minValue) {
  CvGuard([&] {
    // 255 where the value byte is bright enough (and the caller's mask is set).
    cv::Mat bright;
    // Both bounds are inclusive, so a pixel whose value equals minValue still counts; hue and
    // saturation are not restricted.
    cv::inRange(planes.Hsv8u, cv::Scalar(0, 0, minValue), cv::Scalar(255, 255, 255), bright);
    // The comparison turns any non-zero mask byte into 255, so the result holds only 0 and 255
    // whatever the mask's set value is.
    if (mask) cv::bitwise_and(bright, *mask != 0, bright);
    CalcHist2D(planes.Hsv8u, bright, Hist, Range0, Range1, accumulate);
  });
  return true;
}

// The history is first scaled to the weight of 20 frames, so a frame whose pixels all count has a
// share of 1/21. For 1000 pixels the sum goes to 20000, then 21000, then back to 1000. A mask that
// admits 100 pixels lowers the share to 100/20100. The first scaling must come before the count,
// or the share would depend on the sum Hist happened to have.
bool ColorHistHSF::Update(const HsvPlanes& planes, const cv::Mat* mask) {
  const double total = FramePixels(planes);
  CvGuard([&] { NormalizeTo(Hist, total * 20.0); });
  const bool ok = Calc(planes, true, mask);
  CvGuard([&] { NormalizeTo(Hist, total); });
  return ok;
}

// As Update, but weight takes the place of the 20: with weight 4 a fully counted frame has a share
// of 1/5. A larger weight makes the histogram adapt more slowly, and so do pixels left out by the
// mask or minValue.
bool ColorHistHSF::UpdateMasked(const HsvPlanes& planes, const cv::Mat* mask, int32_t minValue, float weight) {
  const double total = FramePixels(planes);
  CvGuard([&] { NormalizeTo(Hist, static_cast<double>(static_cast<float>(total) * weight)); });
  const bool ok = CalcMasked(planes, true, mask, minValue);
  CvGuard([&] { NormalizeTo(Hist, total); });
  return ok;
}

bool ColorHistHSF::BackProject(const HsvPlanes& planes, cv::Mat& dst) const {
  CvGuard([&] { BackProject2D(planes.Hsv8u, Hist, dst, Range0, Range1); });
  return true;
}

// The maximum goes to MaxBinValue, not to the return value. It is a snapshot: call this again
// after Hist changes.
bool ColorHistHSF::GetMaxValue() {
  double maxValue = 0.0;
  CvGuard([&] { cv::minMaxLoc(Hist, nullptr, &maxValue); });
  MaxBinValue = static_cast<float>(maxValue);
  return true;
}

// Scores how much h2 exceeds h1 in each bin. The first pass stores the excess v and finds its
// maximum; the second mixes v / maxD, weighted 4, with v / b and divides by 3. With scale 255, a =
// 10, b = 40 and maxD = 60, v is 30 and the result is (510 + 191.25) / 3 = 233.75. For
// non-negative bins it can reach 5/3 of scale, so it is not limited to scale.
void ColorHistHSF::CalcProbDensityMinHistVal(const cv::Mat& h1, const cv::Mat& h2, cv::Mat& dst, double scale,
                                             double minHistVal) {
  static const char kFunction[] = "ColorHistHSF::CalcProbDensityMinHistVal";
  static const char kSource[] = "Extractor/ColorHists";
  CvGuard([&] {
    if (scale <= 0.0) cv::error(cv::Error::StsOutOfRange, "scale must be positive", kFunction, kSource, 0);
    if (h1.empty() || h2.empty() || dst.empty())
      cv::error(cv::Error::StsBadArg, "Invalid histogram pointer[s]", kFunction, kSource, 0);
    // dst is written in place and never created here, so the caller must allocate it with the
    // histograms' size and type.
    if (h1.size() != h2.size() || h1.size() != dst.size())
      cv::error(cv::Error::StsBackTrace, "Inner function failed.", kFunction, kSource, 0);
    if (h1.type() != CV_32FC1 || h2.type() != CV_32FC1 || dst.type() != CV_32FC1)
      cv::error(cv::Error::StsUnsupportedFormat, "All histograms must have 32fC1 type", kFunction, kSource, 0);

    double maxD = 0.0;
    for (int i = 0; i < h2.rows; ++i) {
      const float* a = h1.ptr<float>(i);
      const float* b = h2.ptr<float>(i);
      float* d = dst.ptr<float>(i);
      for (int j = 0; j < h2.cols; ++j) {
        if (b[j] > minHistVal) {
          float v = b[j] - a[j];
          if (v < 0.0f) v = 0.0f;
          d[j] = v;
          if (v > maxD) maxD = v;
        } else {
          d[j] = 0.0f;
        }
      }
    }
    // Needs the final maxD, so it cannot be merged into the first pass.
    for (int i = 0; i < h2.rows; ++i) {
      const float* b = h2.ptr<float>(i);
      float* d = dst.ptr<float>(i);
      for (int j = 0; j < h2.cols; ++j) {
        // The same test as in the first pass: these bins already hold 0.
        if (!(b[j] > minHistVal)) continue;
        // Without any excess of the object over the background the density is 0,
        // not 0 / 0.
        if (maxD <= 0.0) {
          d[j] = 0.0f;
          continue;
        }
        const double v = d[j];
        const float sum = static_cast<float>(4.0 * scale * v / maxD + scale * v / b[j]);
        d[j] = static_cast<float>(static_cast<double>(sum) / 3.0);
      }
    }
  });
}

int32_t ColorHistHSF::GetSerializedSize(int32_t bins0, int32_t bins1) {
  // The default 16 x 16 bins take 30 + 4 * 256 = 1054 bytes.
  const int64_t size = kHeaderSize + 4 * static_cast<int64_t>(bins0) * static_cast<int64_t>(bins1);
  if (bins0 < 0 || bins1 < 0 || size > INT32_MAX) RaiseOverflow();
  return static_cast<int32_t>(size);
}

bool ColorHistHSF::Serialize(void* buffer, int32_t bufferSize, int32_t* pSize) const {
  if (!buffer) RaiseNull(L"buffer");
  if (!pSize) RaiseNull(L"pSize");
  const int32_t size = GetSerializedSize();
  // A short buffer is refused before anything is written; *pSize is left as it was.
  if (size > bufferSize) return false;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  std::memcpy(out, kMagic, 6);
  // Numbers are stored in little-endian form at fixed offsets, so a blob does not depend on the
  // machine's byte order. Deserialize reads the same offsets; change both together.
  PutLe32(out + 6, static_cast<uint32_t>(Hist.rows));
  PutLe32(out + 10, static_cast<uint32_t>(Hist.cols));
  PutLeFloat(out + 14, Range0[0]);
  PutLeFloat(out + 18, Range0[1]);
  PutLeFloat(out + 22, Range1[0]);
  PutLeFloat(out + 26, Range1[1]);
  uint8_t* p = out + kHeaderSize;
  for (int i = 0; i < Hist.rows; ++i)
    for (int j = 0; j < Hist.cols; ++j, p += 4) PutLeFloat(p, Hist.at<float>(i, j));
  *pSize = size;
  return true;
}

bool ColorHistHSF::Deserialize(const void* buffer, int32_t bufferSize) {
  if (!buffer || bufferSize < kHeaderSize) return false;
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  if (std::memcmp(in, kMagic, 6) != 0) return false;
  const int32_t dims0 = static_cast<int32_t>(GetLe32(in + 6)), dims1 = static_cast<int32_t>(GetLe32(in + 10));
  const float lo0 = GetLeFloat(in + 14), hi0 = GetLeFloat(in + 18), lo1 = GetLeFloat(in + 22), hi1 = GetLeFloat(in + 26);
  // Everything is checked before the model is touched: a blob from a file must not
  // destroy the model it fails to replace.
  if (dims0 < 1 || dims1 < 1 || dims0 > kMaxBins || dims1 > kMaxBins) return false;
  // Only too few bytes are refused; bytes after the last bin are ignored.
  if (bufferSize < GetSerializedSize(dims0, dims1)) return false;
  if (!std::isfinite(lo0) || !std::isfinite(hi0) || !std::isfinite(lo1) || !std::isfinite(hi1) || !(lo0 < hi0) ||
      !(lo1 < hi1))
    return false;
  const uint8_t* p = in + kHeaderSize;
  std::vector<float> bins(static_cast<size_t>(dims0) * static_cast<size_t>(dims1));
  for (float& v : bins) {
    v = GetLeFloat(p);
    p += 4;
    if (!std::isfinite(v)) return false;
  }
  // Init may keep the old counts if the shape is the same, but the copy below overwrites every
  // bin.
  Init(dims0, dims1, lo0, hi0, lo1, hi1);
  // A single copy works because a matrix made by cv::Mat::zeros has no gaps between its rows.
  std::memcpy(Hist.ptr<float>(0), bins.data(), bins.size() * sizeof(float));
  return true;
}

bool ColorHistHSF::SaveToFile(const char* path) const {
  if (!path) RaiseNull(L"path");
  std::vector<uint8_t> blob(static_cast<size_t>(GetSerializedSize()));
  int32_t size = 0;
  // The blob has exactly the size Serialize asks for, so its result needs no check.
  Serialize(blob.data(), static_cast<int32_t>(blob.size()), &size);
  // Replaced only once the new model is wholly written: a failed save keeps the old file.
  const KResult r = Images::ReplaceFileA(path, [&](HKStream hStream) -> KResult {
    return KStreamWrite(hStream, blob.data(), static_cast<uint32_t>(size));
  });
  return r >= 0;
}

bool ColorHistHSF::LoadFromFile(const char* path) {
  if (!path) RaiseNull(L"path");
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::vector<uint8_t> blob;
  // The largest blob Deserialize can accept, which bounds the memory an oversized file can take.
  const int64_t limit = GetSerializedSize(kMaxBins, kMaxBins);
  uint8_t chunk[65536];
  size_t n;
  // The size is tested after each read, so the blob may pass the limit by up to one chunk; the
  // resize below trims it.
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && static_cast<int64_t>(blob.size()) <= limit)
    blob.insert(blob.end(), chunk, chunk + n);
  std::fclose(f);
  if (static_cast<int64_t>(blob.size()) > limit) blob.resize(static_cast<size_t>(limit));
  // An empty file gives a length of 0, which Deserialize refuses; the current histogram then
  // stays.
  return Deserialize(blob.data(), static_cast<int32_t>(blob.size()));
}

bool ColorHistHSF::DumpText(const char* path) const {
  if (!path) RaiseNull(L"path");
  FILE* f = std::fopen(path, "wt");
  if (!f) return false;
  for (int i = 0; i < Hist.rows; ++i) {
    for (int j = 0; j < Hist.cols; ++j) std::fprintf(f, "%f\t", static_cast<double>(Hist.at<float>(i, j)));
    std::fprintf(f, "\n");
  }
  // Buffered text may reach the disk only on closing, so a failed write can first show up here.
  return std::fclose(f) == 0;
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
