/*
 * Labels the connected regions of a mask, measures each against the background picture and the
 * holder's mean chromaticity, and writes the verdict back into the mask. Analyse runs these steps
 * in order and needs an earlier Init, which fills the brightness weights used by both chromaticity
 * steps. Records are sorted by size after counting, so a record belongs to label Id + 1, whatever
 * its position. The clearing of small regions relies on that sorted order.
 */
#include <algorithm>
#include <cmath>
#include <numeric>

#include <opencv2/imgproc.hpp>

#include "OBOpenCv.h"
#include "OBRegions.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

// Regions of equal size may come out in any order, because std::sort is not stable.
void SortLargestFirst(RegionRecord* records, int32_t count) {
  std::sort(records, records + count,
            [](const RegionRecord& a, const RegionRecord& b) { return a.PixelCount > b.PixelCount; });
}

// The record of every label, found once instead of by a search per pixel.
std::vector<const RegionRecord*> RecordsByLabel(const RegionRecord* records, int32_t count) {
  // Slot 0 stands for the background label and stays null. If an Id occurs twice, the first record
  // keeps the slot.
  std::vector<const RegionRecord*> byLabel(static_cast<size_t>(count) + 1, nullptr);
  for (int32_t i = 0; i < count; ++i)
    if (records[i].Id >= 0 && records[i].Id < count && !byLabel[records[i].Id + 1])
      byLabel[records[i].Id + 1] = &records[i];
  return byLabel;
}

}  // namespace

void RegionAnalyser::Init(int32_t width, int32_t height) {
  // The weights do not depend on the size, so nothing needs rebuilding when it is unchanged.
  if (!Labels.empty() && Labels.cols == width && Labels.rows == height) return;
  Labels.release();
  CvGuard([&] { Labels.create(height, width, CV_32SC1); });
  double w0 = 0.0, sum = 0.0;
  for (int k = 0; k < 256; ++k) {
    const double d = k - 130.0;
    // A very flat bell around brightness 130: before the shift below, the weights differ by less
    // than 0.4 percent. The constant factor cancels in the final division.
    BrightnessWeights[k] = std::exp(-(d * d) / 4.5e6) * 2.6596152026762185;
    if (k == 0) w0 = BrightnessWeights[0];
  }
  for (double& w : BrightnessWeights) {
    // Subtracting the weight of brightness 0 makes black count for nothing. 255 lies nearer to 130
    // than 0 does, so all other weights stay positive; the division then makes them sum to 1.
    w -= w0;
    sum += w;
  }
  for (double& w : BrightnessWeights) w /= sum;
}

// Finds the brightness at which the darkest, and from the other end the brightest, fraction of
// pixels is reached. At 640 x 480 and 0.05 that is 15360 pixels from each end, which keeps a few
// extreme pixels from setting the range. For an empty image the outputs are not written.
void BrightnessPercentiles(const HsvPlanes& planes, int32_t* pLow, int32_t* pHigh, float fraction) {
  uint32_t histogram[256] = {};
  const cv::Mat& hsv = planes.Hsv8u;
  for (int y = 0; y < hsv.rows; ++y) {
    const uint8_t* p = hsv.ptr<uint8_t>(y);
    for (int x = 0; x < hsv.cols; ++x) ++histogram[p[3 * x + 2]];
  }
  const float n = static_cast<float>(hsv.cols) * static_cast<float>(hsv.rows);
  uint64_t k = static_cast<uint64_t>(n * fraction + 0.5f);
  // With k = 0 the first bin tested would already satisfy the comparison, giving 0 and 255
  // whatever the picture holds.
  if (k == 0) k = 1;
  uint64_t cumulative = 0;
  for (int v = 0; v < 256; ++v) {
    cumulative += histogram[v];
    if (cumulative >= k) {
      *pLow = v;
      break;
    }
  }
  cumulative = 0;
  for (int v = 255; v >= 0; --v) {
    cumulative += histogram[v];
    if (cumulative >= k) {
      *pHigh = v;
      break;
    }
  }
}

// Two passes: the first gives provisional labels and notes which ones touch, the second replaces
// them with final numbers. In a U shape the arms start as 1 and 2; where the base meets the second
// arm, 2 is linked to 1, and the count is 1.
void LabelComponents(const cv::Mat& src, cv::Mat& labels, int32_t* pCount) {
  labels.create(src.size(), CV_32SC1);
  // Every entry points at its class's smallest provisional label.
  std::vector<int32_t> parent;
  parent.reserve(static_cast<size_t>(src.rows) + src.cols);
  // Entry 0 is the background, its own root, so it keeps number 0 in the final pass.
  parent.push_back(0);
  // Follows links to the root and shortens the path on the way, which keeps later lookups quick.
  auto find = [&](int32_t a) {
    while (parent[a] != a) a = parent[a] = parent[parent[a]];
    return a;
  };
  for (int y = 0; y < src.rows; ++y) {
    const uint8_t* s = src.ptr<uint8_t>(y);
    int32_t* l = labels.ptr<int32_t>(y);
    const int32_t* up = y > 0 ? labels.ptr<int32_t>(y - 1) : nullptr;
    for (int x = 0; x < src.cols; ++x) {
      if (!s[x]) {
        l[x] = 0;
        continue;
      }
      const int32_t left = x > 0 ? l[x - 1] : 0;
      const int32_t above = up ? up[x] : 0;
      if (!left && !above) {
        const int32_t label = static_cast<int32_t>(parent.size());
        parent.push_back(label);
        l[x] = label;
      } else if (left && above && left != above) {
        // Either label would do, since both now belong to one class and the last pass gives them
        // the same number.
        l[x] = std::max(left, above);
        const int32_t a = find(left), b = find(above);
        // Linking the larger root to the smaller keeps each root the smallest label of its class,
        // which the numbering below depends on.
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
      } else {
        l[x] = left ? left : above;
      }
    }
  }
  // Classes numbered in the order of their smallest label: the raster order of their first pixel.
  std::vector<int32_t> number(parent.size(), 0);
  int32_t n = 0;
  for (size_t i = 1; i < parent.size(); ++i) {
    const int32_t root = find(static_cast<int32_t>(i));
    if (root == static_cast<int32_t>(i)) number[i] = ++n;
  }
  // Needs all roots numbered first. A root maps to itself, so its number is not disturbed.
  for (size_t i = 1; i < parent.size(); ++i) number[i] = number[find(static_cast<int32_t>(i))];
  for (int y = 0; y < labels.rows; ++y) {
    int32_t* l = labels.ptr<int32_t>(y);
    for (int x = 0; x < labels.cols; ++x) l[x] = number[l[x]];
  }
  *pCount = n;
}

// Mean share of each channel in its pixel's sum over the non-zero mask, weighted by brightness. An
// empty or wholly black mask gives (0, 0, 0). Real shares add up to 1, so each region then lies at
// least 0.577 from that reference, and a smaller limit marks none as holder-like.
void RegionAnalyser::WeightedChromaticity(const cv::Mat& frame, const cv::Mat& mask, double* pX0, double* pX1,
                                          double* pX2) const {
  double out[3] = {0, 0, 0}, total = 0.0;
  for (int y = 0; y < frame.rows; ++y) {
    const uint8_t* c = frame.ptr<uint8_t>(y);
    const uint8_t* m = mask.ptr<uint8_t>(y);
    for (int x = 0; x < frame.cols; ++x, c += 3) {
      if (!m[x]) continue;
      const double w = BrightnessWeights[std::max(c[0], std::max(c[1], c[2]))];
      total += w;
      const int s = c[0] + c[1] + c[2];
      if (s)
        for (int i = 0; i < 3; ++i) out[i] += w * c[i] / s;
    }
  }
  if (total != 0.0)
    for (double& v : out) v /= total;
  *pX0 = out[0], *pX1 = out[1], *pX2 = out[2];
}

void RegionAnalyser::ComputeRegionStats(const cv::Mat& frame, const cv::Mat& backgroundImage, const cv::Mat& labels,
                                        RegionRecord* records, int32_t count, double x0, double x1,
                                        double x2) const {
  for (int32_t i = 0; i < count; ++i) records[i] = RegionRecord{i, 0, 0, 0.0, 0.0};
  const double ref[3] = {x0, x1, x2};
  for (int y = 0; y < labels.rows; ++y) {
    const int32_t* l = labels.ptr<int32_t>(y);
    const uint8_t* c = frame.ptr<uint8_t>(y);
    const uint8_t* b = backgroundImage.ptr<uint8_t>(y);
    for (int x = 0; x < labels.cols; ++x) {
      const int32_t label = l[x];
      if (label <= 0 || label > count) continue;
      // Indexing by label works only while the records are in label order, which is why sorting
      // waits until all pixels are counted.
      RegionRecord& r = records[label - 1];
      const uint8_t* ci = c + 3 * x;
      const uint8_t* bi = b + 3 * x;
      float sq = 0.0f;
      for (int i = 0; i < 3; ++i) {
        const float d = static_cast<float>(ci[i] - bi[i]);
        sq += d * d;
      }
      ++r.PixelCount;
      // Truncated per pixel and again in the mean: differences of (10, 10, 10) give 17.3 and add
      // 17; with a second pixel of 20 the mean is 37 / 2 = 18.
      r.MeanDistance += static_cast<int32_t>(std::sqrt(sq));
      const int s = ci[0] + ci[1] + ci[2];
      double chroma = 0.0;
      for (int i = 0; i < 3; ++i) {
        const double yi = s ? static_cast<double>(ci[i]) / s : 0.0;
        chroma += (yi - ref[i]) * (yi - ref[i]);
      }
      const double w = BrightnessWeights[std::max(ci[0], std::max(ci[1], ci[2]))];
      r.ChromaDistance += w * std::sqrt(chroma);
      r.WeightSum += w;
    }
  }
  SortLargestFirst(records, count);
  for (int32_t i = 0; i < count; ++i) {
    RegionRecord& r = records[i];
    if (r.PixelCount) r.MeanDistance /= r.PixelCount;
    if (r.WeightSum != 0.0) r.ChromaDistance /= r.WeightSum;
  }
}

// The holder test comes first, so a region matching the holder's colour gets 180 even when it is
// also small or close to the background. Regions that meet neither condition keep their mask
// value.
void MarkRegions(const cv::Mat& labels, cv::Mat& mask, const RegionRecord* records, int32_t count,
                 int32_t minPixelCount, int32_t minDistance, double maxChromaDistance) {
  const std::vector<const RegionRecord*> byLabel = RecordsByLabel(records, count);
  for (int y = 0; y < labels.rows; ++y) {
    const int32_t* l = labels.ptr<int32_t>(y);
    uint8_t* m = mask.ptr<uint8_t>(y);
    for (int x = 0; x < labels.cols; ++x) {
      if (l[x] <= 0 || l[x] > count) continue;
      const RegionRecord* r = byLabel[l[x]];
      if (!r) continue;
      // A region of black pixels only has no chromaticity and is never holder-like.
      if (r->WeightSum != 0.0 && maxChromaDistance > r->ChromaDistance) m[x] = 180;
      else if (r->PixelCount < minPixelCount || r->MeanDistance < minDistance) m[x] = 100;
    }
  }
}

void RegionAnalyser::Analyse(const cv::Mat& frame, const HsvPlanes& planes, cv::Mat& foregroundMask,
                             const cv::Mat& holderMask, cv::Mat& backgroundMask, const cv::Mat& backgroundImage,
                             int32_t minPixelCount, double maxChromaDistance) {
  BrightnessPercentiles(planes, &LowBrightness, &HighBrightness, 0.05f);
  int32_t n = 0;
  LabelComponents(foregroundMask, Labels, &n);
  // The array only grows, with spare room to avoid reallocating for each extra region. Entries
  // past RecordCount are left over from earlier frames or unused.
  if (static_cast<size_t>(n) > Records.size()) Records.resize(static_cast<size_t>(n) + RecordGrowth);
  RecordCount = n;
  double x0, x1, x2;
  WeightedChromaticity(frame, holderMask, &x0, &x1, &x2);
  ComputeRegionStats(frame, backgroundImage, Labels, Records.data(), n, x0, x1, x2);
  // The least colour distance follows the frame's contrast: brightness limits of 40 and 140 give
  // 100 * 56 / 200 = 28, so dim, flat pictures demand less difference.
  MarkRegions(Labels, foregroundMask, Records.data(), n, minPixelCount,
              ((HighBrightness - LowBrightness) * 56) / 200, maxChromaDistance);
  // An empty kernel means a 3 x 3 square, so three rounds peel three pixels off each edge of the
  // background area, and parts narrower than 7 pixels vanish.
  CvGuard([&] { cv::erode(backgroundMask, backgroundMask, cv::Mat(), cv::Point(-1, -1), 3); });
}

// Recodes three markers per pixel, looking only at the first channel. b = 255 gives a = 255, b =
// 180, c = 0; b = 180 becomes 255 with c = 0; otherwise a = 180 sets b = 255 and c = 0. c becomes
// 255 only where neither a nor b ends at 255, as for a = 100, b = 0.
void MergeMarkers(cv::Mat& a, cv::Mat& b, cv::Mat& c) {
  const int channels = a.channels();
  for (int y = 0; y < a.rows; ++y) {
    uint8_t* pa = a.ptr<uint8_t>(y);
    uint8_t* pb = b.ptr<uint8_t>(y);
    uint8_t* pc = c.ptr<uint8_t>(y);
    for (int x = 0; x < a.cols * channels; x += channels) {
      if (pb[x] == 255) {
        pa[x] = 255;
        // The second test must stay an else branch, or this fresh 180 would be turned straight
        // back into 255.
        pb[x] = 180;
      } else if (pb[x] == 180) {
        pb[x] = 255;
      }
      if (pa[x] == 180) {
        pb[x] = 255;
        pc[x] = 0;
      } else {
        pc[x] = (pa[x] != 255 && pb[x] != 255) ? 255 : 0;
      }
    }
  }
}

// Expects records sorted largest first, so everything from the first one not above the limit is
// cleared. Sizes 500, 40 and 12 with a limit of 40 clear two regions and return 2; a region
// exactly at the limit goes too.
int32_t ClearSmallRegions(const cv::Mat& labels, cv::Mat& mask, const RegionRecord* records, int32_t count,
                          int32_t minPixelCount) {
  int32_t first = 0;
  while (first < count && records[first].PixelCount > minPixelCount) ++first;
  if (first == count) return 0;
  std::vector<char> small(static_cast<size_t>(count) + 1, 0);
  for (int32_t i = first; i < count; ++i)
    if (records[i].Id >= 0 && records[i].Id < count) small[records[i].Id + 1] = 1;
  for (int y = 0; y < labels.rows; ++y) {
    const int32_t* l = labels.ptr<int32_t>(y);
    uint8_t* m = mask.ptr<uint8_t>(y);
    for (int x = 0; x < labels.cols; ++x)
      if (l[x] > 0 && l[x] <= count && small[l[x]]) m[x] = 0;
  }
  return count - first;
}

// Recounts the sizes, sorts the records and returns the largest size, or 0 without regions.
// Distances and weights in the records are not refreshed.
int32_t CountRegionPixels(const cv::Mat& labels, RegionRecord* records, int32_t count) {
  for (int32_t i = 0; i < count; ++i) records[i].Id = i, records[i].PixelCount = 0;
  for (int y = 0; y < labels.rows; ++y) {
    const int32_t* l = labels.ptr<int32_t>(y);
    for (int x = 0; x < labels.cols; ++x)
      if (l[x] > 0 && l[x] <= count) ++records[l[x] - 1].PixelCount;
  }
  SortLargestFirst(records, count);
  return count > 0 ? records[0].PixelCount : 0;
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
