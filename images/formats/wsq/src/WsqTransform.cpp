/*
 * Scales pixels to floats around their mean, cuts the image into a tree of rectangles and runs a
 * two-channel filter bank over them. The forward and inverse transforms walk the node rectangles
 * laid out by WsqBuildTrees, so the trees must be built first; the subbands divide the same area
 * more finely. The forward transform visits nodes from the first up, rows then columns, and the
 * inverse undoes this from the last down, columns then rows. Both pass through a full-size scratch
 * image that lives for one call. The inverse also needs the filters that WsqSetSynthesisFilters
 * puts into the TransformTable.
 */
#include "WsqTransform.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "KMemory.h"

namespace Kestrel {
namespace Wsq {

// Maps each pixel to (p - mean) / scale, with the scale chosen so that the pixel farthest from the
// mean lands on -128 or 128. Pixels 0, 0 and 255 have mean 85 and scale 170 / 128 = 1.328125, and
// become -64, -64 and 128.
void WsqNormalizeImage(float* pFloat, float* pShift, float* pScale, const uint8_t* pPixels, size_t count) {
  uint64_t sum = 0;  // exact whatever the image size
  uint8_t lo = 255, hi = 0;
  for (size_t i = 0; i < count; i++) {
    uint8_t p = pPixels[i];
    sum += p;
    if (p < lo) lo = p;
    if (p > hi) hi = p;
  }
  // An empty image gets mean 0 instead of 0 / 0. lo and hi then keep their start values, so below
  // is -255, above is 0 and the scale is 0.
  float mean = count ? static_cast<float>(static_cast<double>(sum) / static_cast<double>(count)) : 0.0f;
  float below = mean - static_cast<float>(lo);
  float above = static_cast<float>(hi) - mean;
  float scale = (below >= above ? below : above) * (1.0f / 128.0f);
  for (size_t i = 0; i < count; i++) {
    float difference = static_cast<float>(pPixels[i]) - mean;
    pFloat[i] = difference / scale;
  }
  *pShift = mean;
  *pScale = scale;
}

void WsqDenormalizeImage(uint8_t* pPixels, const float* pFloat, int width, int height, float shift, float scale) {
  size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < count; i++) {
    float t = pFloat[i] * scale;
    t = t + shift;
    // The cast below truncates, so half a level is added to round to nearest: 99.5 becomes 100.0
    // and stores 100, 99.4 becomes 99.9 and stores 99.
    t = t + 0.5f;
    // Negated because NaN fails every ordered comparison; converting it to int further down would
    // be undefined.
    if (!(t >= 0.0f)) pPixels[i] = 0;  // NaN (uniform images) lands here too
    else if (t > 255.0f) pPixels[i] = 255;
    else pPixels[i] = static_cast<uint8_t>(static_cast<int>(t));
  }
}

namespace {

// First part of a split length: halves for even lengths; for odd ones the larger
// part first unless `smallerFirst`.
inline int FirstPart(int len, bool smallerFirst) {
  // A length of 7 gives 4, or 3 with smallerFirst. A length of 1 gives 1 or 0, so quadrants of
  // small images can be empty.
  if (len % 2 == 0) return len / 2;
  return smallerFirst ? (len - 1) / 2 : (len + 1) / 2;
}

// Splits a region into four quadrants.
void SplitNode(const WaveletNode& region, bool firstSmallerX, bool firstSmallerY, WaveletNode* tl, WaveletNode* tr,
               WaveletNode* bl, WaveletNode* br) {
  // Null outputs are skipped. Only position and size are written, so inversion flags already set
  // on a node survive. The region must not be one of the outputs, since its fields are still read
  // while they are filled.
  int left = FirstPart(region.lenx, firstSmallerX);
  int top = FirstPart(region.leny, firstSmallerY);
  int right = region.lenx - left, bottom = region.leny - top;
  if (tl) { tl->x = region.x; tl->y = region.y; tl->lenx = left; tl->leny = top; }
  if (tr) { tr->x = region.x + left; tr->y = region.y; tr->lenx = right; tr->leny = top; }
  if (bl) { bl->x = region.x; bl->y = region.y + top; bl->lenx = left; bl->leny = bottom; }
  if (br) { br->x = region.x + left; br->y = region.y + top; br->lenx = right; br->leny = bottom; }
}

// Every node is split from a parent with a lower index; the visiting order of both transforms
// relies on this.
void BuildWaveletTree(WaveletNode* w, int width, int height) {
  std::memset(w, 0, sizeof(WaveletNode) * kTreeNodes);
  static const int rowsInverted[] = {2, 4, 7, 9, 11, 13, 16, 18};
  static const int columnsInverted[] = {3, 5, 8, 9, 12, 13, 17, 18};
  // An inverted direction stores the high band first, which is the smaller part of an odd length.
  // The smaller-first arguments below must agree with these flags: node 4 has rowsInverted and
  // splits smaller first in x, node 5 has columnsInverted and splits smaller first in y.
  for (int n : rowsInverted) w[n].rowsInverted = 1;
  for (int n : columnsInverted) w[n].columnsInverted = 1;
  w[0].x = 0; w[0].y = 0; w[0].lenx = width; w[0].leny = height;
  // The bottom right quarter gets no node, so it is not filtered again after this level.
  SplitNode(w[0], false, false, &w[1], &w[2], &w[3], nullptr);
  SplitNode(w[1], false, false, &w[14], &w[4], &w[5], nullptr);
  SplitNode(w[4], true, false, &w[6], &w[7], &w[8], &w[9]);
  SplitNode(w[5], false, true, &w[10], &w[11], &w[12], &w[13]);
  SplitNode(w[14], false, false, &w[15], &w[16], &w[17], &w[18]);
  SplitNode(w[15], false, false, &w[19], nullptr, nullptr, nullptr);
}

void SetSubband(Subband& s, const WaveletNode& r) {
  s.x = r.x;
  s.y = r.y;
  s.lenx = r.lenx;
  s.leny = r.leny;
}

void Split4(Subband* s, int first, const WaveletNode& region, bool smallerFirstX, bool smallerFirstY) {
  WaveletNode q[4];
  SplitNode(region, smallerFirstX, smallerFirstY, &q[0], &q[1], &q[2], &q[3]);
  for (int i = 0; i < 4; i++) SetSubband(s[first + i], q[i]);
}

void Split16(Subband* s, int first, const WaveletNode& region, bool columnFlag, bool rowFlag) {
  WaveletNode q[4];
  SplitNode(region, columnFlag, rowFlag, &q[0], &q[1], &q[2], &q[3]);
  // Each quadrant is quartered again: the side towards the region's inside
  // (right and bottom quadrants) takes the smaller part first.
  Split4(s, first + 0, q[0], false, false);
  Split4(s, first + 4, q[1], true, false);
  Split4(s, first + 8, q[2], false, true);
  Split4(s, first + 12, q[3], true, true);
}

void BuildQuantTree(Subband* s, const WaveletNode* w) {
  std::memset(s, 0, sizeof(Subband) * kSubbands);
  // Fills 3 to 18. Entry 3 is then the whole of node 19, and the last call replaces it with one of
  // that node's quarters, so that call has to come later.
  Split16(s, 3, w[14], false, false);
  Split16(s, 19, w[4], true, false);
  // Fills 48 to 63, where 48 to 50 come out as the areas of nodes 14, 4 and 5, which are divided
  // more finely elsewhere. The next call fills 35 to 50 and must follow this one to replace them.
  Split16(s, 48, w[0], false, false);
  Split16(s, 35, w[5], false, true);
  Split4(s, 0, w[19], false, false);
}

// Whole-sample symmetric reflection of a position into [0, n - 1], repeated for
// lines shorter than the filter's reach. Keeps the parity of the position.
inline int Reflect(int p, int n) {
  // The period would be 0 here and the remainder undefined. Odd positions also map to 0, so parity
  // is not kept for a single sample.
  if (n == 1) return 0;
  int period = 2 * (n - 1);
  p %= period;
  // A C++ remainder takes the sign of the dividend. With n = 5 the period is 8: position -2
  // becomes 6 and reflects to 2, position 5 reflects to 3.
  if (p < 0) p += period;
  return p < n ? p : period - p;
}

}  // namespace

// The two counts are ignored: the arrays must hold at least kTreeNodes nodes and kSubbands
// subbands.
void WsqBuildTrees(WaveletNode* wavelet, int, Subband* subbands, int, int width, int height) {
  BuildWaveletTree(wavelet, width, height);
  BuildQuantTree(subbands, wavelet);
}

bool WsqSubbandsFitImage(const Subband* subbands, int subbandCount, int width, int height) {
  for (int k = 0; k < subbandCount; k++) {
    const Subband& s = subbands[k];
    if (s.x < 0 || s.y < 0 || s.lenx < 0 || s.leny < 0) return false;
    // Compares by subtraction, since x + lenx could overflow for large values; the check above has
    // ruled out negatives. In a width of 16, x = 12 with lenx = 5 fails as 5 > 4, while an empty
    // subband at x = 16 passes.
    if (s.x > width || s.lenx > width - s.x || s.y > height || s.leny > height - s.y) return false;
  }
  return true;
}

namespace {

// Positions -reach .. n - 1 + reach of a line, reflected into the line. Built once
// per pass, so the filter loops do no index arithmetic beyond a lookup.
class ReflectedPositions {
 public:
  ReflectedPositions(int n, int reach) : reach_(reach), table_(static_cast<size_t>(n) + 2 * reach) {
    // For n = 5 and reach = 2 the table holds 2 1 0 1 2 3 4 3 2.
    for (int p = -reach; p < n + reach; p++) table_[static_cast<size_t>(p + reach)] = Reflect(p, n);
  }
  // No range check: p must lie within the reach given to the constructor.
  int operator[](int p) const { return table_[static_cast<size_t>(p + reach_)]; }

 private:
  int reach_;
  std::vector<int> table_;
};

}  // namespace

// Columns: one output sample of every line at once, dst[line] = sum over the taps of
// tap[j] x src[offsets[j] + line], the taps in order. The lines lie side by side, so
// the inner loop walks neighbouring memory; each line's sum keeps the tap order of
// the row pass, so the results do not depend on the direction.
void AccumulateAcross(float* dst, ptrdiff_t dstPitch, const float* src, ptrdiff_t srcPitch, int lineCount,
                      const ptrdiff_t* offsets, const float* taps, int tapCount) {
  if (srcPitch == 1 && dstPitch == 1) {
    // dst collects partial sums while src is still being read, so the two must not overlap.
    for (int line = 0; line < lineCount; line++) dst[line] = 0.0f;
    for (int j = 0; j < tapCount; j++) {
      const float* in = src + offsets[j];
      float tap = taps[j];
      for (int line = 0; line < lineCount; line++) dst[line] += tap * in[line];
    }
    return;
  }
  for (int line = 0; line < lineCount; line++) {
    float sum = 0.0f;
    for (int j = 0; j < tapCount; j++) sum += taps[j] * src[offsets[j] + line * srcPitch];
    dst[line * dstPitch] = sum;
  }
}

void WsqAnalyzeLines(float* dst, const float* src, int lineCount, int n, ptrdiff_t pitch, ptrdiff_t stride,
                     const float* high, int highLength, const float* low, int lowLength, bool inverted) {
  // Low outputs are centred on even positions and high ones on odd positions: 5 samples give 3 low
  // (0, 2, 4) and 2 high (1, 3).
  int lowCount = (n + 1) / 2, highCount = n / 2;
  int lowReach = lowLength / 2, highReach = highLength / 2;
  int reach = lowReach > highReach + 1 ? lowReach : highReach + 1;
  ReflectedPositions at(n, reach);
  // The inverted layout puts the high band first. For n = 5 the low band then starts at 2, the
  // same cut that FirstPart makes with smallerFirst.
  ptrdiff_t lowStart = (inverted ? highCount : 0) * stride, highStart = (inverted ? 0 : lowCount) * stride;
  if (pitch != 1) {  // rows: one line at a time, its samples adjacent
    // Points at the centre tap, so k can run from -lowReach to lowReach; this relies on odd filter
    // lengths.
    const float* h0 = low + lowReach;
    const float* h1 = high + highReach;
    for (int line = 0; line < lineCount; line++) {
      const float* x = src + line * pitch;
      for (int i = 0; i < lowCount; i++) {
        float sum = 0.0f;
        for (int k = -lowReach; k <= lowReach; k++) sum += h0[k] * x[at[2 * i + k] * stride];
        dst[line * pitch + lowStart + i * stride] = sum;
      }
      for (int i = 0; i < highCount; i++) {
        float sum = 0.0f;
        for (int k = -highReach; k <= highReach; k++) sum += h1[k] * x[at[2 * i + 1 + k] * stride];
        dst[line * pitch + highStart + i * stride] = sum;
      }
    }
    return;
  }
  // Shared by both loops, hence sized for the longer filter.
  std::vector<ptrdiff_t> offsets(static_cast<size_t>(lowLength > highLength ? lowLength : highLength));
  for (int i = 0; i < lowCount; i++) {
    for (int k = -lowReach; k <= lowReach; k++) offsets[k + lowReach] = at[2 * i + k] * stride;
    AccumulateAcross(dst + lowStart + i * stride, pitch, src, pitch, lineCount, offsets.data(), low, lowLength);
  }
  for (int i = 0; i < highCount; i++) {
    for (int k = -highReach; k <= highReach; k++) offsets[k + highReach] = at[2 * i + 1 + k] * stride;
    AccumulateAcross(dst + highStart + i * stride, pitch, src, pitch, lineCount, offsets.data(), high, highLength);
  }
}

void WsqSynthesizeLines(float* dst, const float* src, int lineCount, int n, ptrdiff_t pitch, ptrdiff_t stride,
                        const float* high, int highLength, const float* low, int lowLength, bool inverted) {
  int lowCount = (n + 1) / 2, highCount = n / 2;
  int lowReach = lowLength / 2, highReach = highLength / 2;
  int reach = lowReach > highReach ? lowReach : highReach;
  // Band samples sit at even (low) and odd (high) positions of the line; the
  // bands extend as the line's symmetric extension implies.
  ReflectedPositions at(n, reach);
  // Must match the band layout of WsqAnalyzeLines for the same inverted flag.
  ptrdiff_t lowStart = (inverted ? highCount : 0) * stride, highStart = (inverted ? 0 : lowCount) * stride;
  if (pitch != 1) {  // rows: one line at a time, its samples adjacent
    const float* g0 = low + lowReach;
    const float* g1 = high + highReach;
    for (int line = 0; line < lineCount; line++) {
      const float* lowIn = src + line * pitch + lowStart;
      const float* highIn = src + line * pitch + highStart;
      for (int m = 0; m < n; m++) {
        float sum = 0.0f;
        // Starts at the first t for which m - t is even, as low samples exist only there. With m =
        // 3 and lowReach = 4, t starts at -3, position 6, low sample 3 before reflection.
        // Reflection keeps parity, so halving stays exact.
        for (int t = -lowReach + ((m + lowReach) & 1); t <= lowReach; t += 2)
          sum += lowIn[(at[m - t] / 2) * stride] * g0[t];
        // A line of one sample has no high band, and its reflected positions are all 0, so the
        // loop would read outside the band. Here m - t must be odd: m = 3 and highReach = 3 start
        // at t = -2, position 5, high sample 2.
        if (highCount > 0)
          for (int t = -highReach + ((m + highReach + 1) & 1); t <= highReach; t += 2)
            sum += highIn[((at[m - t] - 1) / 2) * stride] * g1[t];
        dst[line * pitch + m * stride] = sum;
      }
    }
    return;
  }
  // An upper bound: each output uses only every second tap of either filter.
  std::vector<ptrdiff_t> offsets(static_cast<size_t>(lowLength + highLength));
  std::vector<float> taps(static_cast<size_t>(lowLength + highLength));
  for (int m = 0; m < n; m++) {
    int count = 0;
    for (int t = -lowReach + ((m + lowReach) & 1); t <= lowReach; t += 2) {
      offsets[count] = lowStart + (at[m - t] / 2) * stride;
      taps[count++] = low[t + lowReach];
    }
    if (highCount > 0)
      for (int t = -highReach + ((m + highReach + 1) & 1); t <= highReach; t += 2) {
        // Low taps come first, then high, the order in which the row branch sums them.
        offsets[count] = highStart + ((at[m - t] - 1) / 2) * stride;
        taps[count++] = high[t + highReach];
      }
    AccumulateAcross(dst + m * stride, pitch, src, pitch, lineCount, offsets.data(), taps.data(), count);
  }
}

namespace {

// On success the caller owns the block and releases it with KFree; on failure *scratch is left
// untouched.
KResult AllocateScratch(int width, int height, float** scratch) {
  void* block = nullptr;
  KResult r = KAlloc(static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(float), &block);
  if (r < 0) return r;
  *scratch = static_cast<float*>(block);
  return K_OK;
}

}  // namespace

KResult WsqForwardTransform(float* pFloat, int width, int height, const WaveletNode* wavelet, int nodeCount,
                            const float* high, int highLength, const float* low, int lowLength) {
  float* scratch = nullptr;
  KResult r = AllocateScratch(width, height, &scratch);
  if (r < 0) return r;
  for (int n = 0; n < nodeCount; n++) {
    const WaveletNode& node = wavelet[n];
    // Splitting a side of length 1 leaves empty nodes, which have nothing to filter.
    if (node.lenx <= 0 || node.leny <= 0) continue;
    size_t origin = static_cast<size_t>(node.y) * width + node.x;
    // Rows go from the image to scratch at the same origin, and the column pass brings them back,
    // so the result ends in pFloat and neither pass overwrites its own input.
    WsqAnalyzeLines(scratch + origin, pFloat + origin, node.leny, node.lenx, width, 1, high, highLength, low,
                    lowLength, node.rowsInverted != 0);
    WsqAnalyzeLines(pFloat + origin, scratch + origin, node.lenx, node.leny, 1, width, high, highLength, low,
                    lowLength, node.columnsInverted != 0);
  }
  KFree(scratch);
  return K_OK;
}

KResult WsqInverseTransform(float* pFloat, int width, int height, const WaveletNode* wavelet, int nodeCount,
                            const TransformTable& table) {
  if (!table.lowDefined || !table.highDefined || !table.lowPass || !table.highPass) return K_E_FORMAT;
  float* scratch = nullptr;
  KResult r = AllocateScratch(width, height, &scratch);
  if (r < 0) return r;
  // Children before parents: a node's bands must be rebuilt before they can be merged into the
  // parent's region.
  for (int n = nodeCount - 1; n >= 0; n--) {
    const WaveletNode& node = wavelet[n];
    if (node.lenx <= 0 || node.leny <= 0) continue;
    size_t origin = static_cast<size_t>(node.y) * width + node.x;
    // Columns first, because the forward transform filtered them last.
    WsqSynthesizeLines(scratch + origin, pFloat + origin, node.lenx, node.leny, 1, width, table.highPass,
                       table.lengthHigh, table.lowPass, table.lengthLow, node.columnsInverted != 0);
    WsqSynthesizeLines(pFloat + origin, scratch + origin, node.leny, node.lenx, width, 1, table.highPass,
                       table.lengthHigh, table.lowPass, table.lengthLow, node.rowsInverted != 0);
  }
  KFree(scratch);
  return K_OK;
}

KResult WsqSetSynthesisFilters(TransformTable& table, const float* lowHalf, int lowLength, const float* highHalf,
                               int highLength) {
  // Even-length pairs exist only in foreign files and need other extension
  // rules; they are refused rather than decoded wrongly.
  if (lowLength <= 0 || highLength <= 0 || lowLength % 2 == 0 || highLength % 2 == 0) return K_E_FORMAT;
  void* g1Block = nullptr;
  void* g0Block = nullptr;
  // Both blocks are obtained before the table is touched, so a failure leaves its old filters in
  // place.
  if (KAlloc(sizeof(float) * lowLength, &g1Block) < 0) return K_E_OUT_OF_MEMORY;
  if (KAlloc(sizeof(float) * highLength, &g0Block) < 0) {
    KFree(g1Block);
    return K_E_OUT_OF_MEMORY;
  }
  float* g1 = static_cast<float*>(g1Block);  // synthesis high-pass from the analysis low-pass
  float* g0 = static_cast<float*>(g0Block);  // synthesis low-pass from the analysis high-pass
  int lowReach = lowLength / 2, highReach = highLength / 2;
  // Unfolds the half around the centre with signs alternating outwards: a, b, c becomes c, -b, a,
  // -b, c. The half must hold lowLength / 2 + 1 taps.
  for (int n = 0; n <= lowReach; n++) {
    float v = static_cast<float>(WsqAlternatingSign(n)) * lowHalf[n];
    g1[lowReach + n] = v;
    g1[lowReach - n] = v;
  }
  for (int n = 0; n <= highReach; n++) {
    float v = static_cast<float>(WsqAlternatingSign(n)) * highHalf[n];
    g0[highReach + n] = v;
    g0[highReach - n] = v;
  }
  // The table owns its filters, so the previous pair is released before the pointers are replaced.
  KFree(table.lowPass);
  KFree(table.highPass);
  table.lowPass = g0;
  // The lengths cross over with the filters: the synthesis low-pass is as long as the analysis
  // high-pass.
  table.lengthLow = static_cast<uint8_t>(highLength);
  table.highPass = g1;
  table.lengthHigh = static_cast<uint8_t>(lowLength);
  table.lowDefined = table.highDefined = true;
  return K_OK;
}

}  // namespace Wsq
}  // namespace Kestrel
