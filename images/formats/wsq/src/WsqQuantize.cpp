#include "WsqQuantize.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "KMemory.h"

namespace Kestrel {
namespace Wsq {

namespace {

// Compared in single precision, where the variances live: a variance of exactly
// 1.01 (as a float) takes part.
const float kVarianceThreshold = 1.01f;
const float kZeroBinFactor = 1.2f;

float Weight(int k) {
  static const float high[8] = {1.32f, 1.08f, 1.42f, 1.08f, 1.32f, 1.42f, 1.08f, 1.08f};
  return k < 52 ? 1.0f : high[k - 52];
}

float SizeFactor(int k) {
  if (k < 4) return 1.0f / 1024.0f;
  if (k < 51) return 1.0f / 256.0f;
  return 1.0f / 16.0f;
}

// Indices are stored and coded in 16 bits, and readers hold them as signed 16-bit
// values: no magnitude may exceed this.
const int kLargestIndex = 32767;

float SubbandPeak(const Subband& s, const float* pFloat, int width) {
  float peak = 0.0f;
  for (int y = 0; y < s.leny; y++) {
    const float* row = pFloat + static_cast<size_t>(s.y + y) * width + s.x;
    for (int x = 0; x < s.lenx; x++) peak = std::max(peak, std::fabs(row[x]));
  }
  return peak;
}

bool IndicesFit(float peak, float binWidth) {
  float zeroBin = kZeroBinFactor * binWidth;
  return WsqQuantizeValue(peak, binWidth, zeroBin) <= kLargestIndex &&
         WsqQuantizeValue(-peak, binWidth, zeroBin) >= -kLargestIndex;
}

struct Region {
  int x, y, w, h;
  bool whole;
};

// The central part of a subband, away from the borders that the symmetric
// extension shapes. A centre less than two samples across in either direction
// says nothing of the subband (the 2 x 6 subbands of a picture 32 pixels wide
// have a centre of 1 x 2); such subbands, nearly every band of a narrow or short
// picture, are measured whole, since otherwise they would be left out and the
// picture would lose its coarse content.
Region MeasuredRegion(const Subband& s) {
  Region central{s.x + s.lenx / 8, s.y + (9 * s.leny) / 32, (3 * s.lenx) / 4, (7 * s.leny) / 16, false};
  if (central.w >= 2 && central.h >= 2) return central;
  return Region{s.x, s.y, s.lenx, s.leny, true};
}

}  // namespace

void WsqMeasureVariances(QuantValues& quant, const Subband* s, int, const float* pFloat, int width, int) {
  for (int k = 0; k < kCodedSubbands; k++) {
    Region region = MeasuredRegion(s[k]);
    int n = region.w * region.h;
    float s1 = 0.0f, s2 = 0.0f;
    for (int y = 0; y < region.h; y++) {
      const float* row = pFloat + static_cast<size_t>(region.y + y) * width + region.x;
      for (int x = 0; x < region.w; x++) {
        s1 += row[x];
        s2 += row[x] * row[x];
      }
    }
    // The few coefficients of a subband measured whole have no spread worth the
    // name about their own mean (coefficients of 812 and 811 would count as
    // flat): their mean square, the energy about the zero the bins centre on,
    // stands in.
    if (region.whole) {
      quant.variance[k] = n > 0 ? s2 / static_cast<float>(n) : 0.0f;
      continue;
    }
    float numerator = s2 - (s1 * s1) / static_cast<float>(n);
    quant.variance[k] = static_cast<float>(numerator / (static_cast<double>(n) - 1.0));
  }
}

void WsqAllocateBins(QuantValues& quant) {
  for (int k = 0; k < kSubbands; k++) quant.q[k] = quant.z[k] = 0.0f;
  bool inK0[kSubbands] = {};
  bool inK[kSubbands] = {};
  float sigma[kSubbands] = {};
  for (int k = 0; k < kCodedSubbands; k++) {
    if (!(quant.variance[k] >= kVarianceThreshold)) continue;  // NaN stays out too
    quant.q[k] = k < 4 ? 1.0f : 10.0f / (Weight(k) * std::log(quant.variance[k]));
    inK0[k] = inK[k] = true;
    sigma[k] = std::sqrt(quant.variance[k]);
  }
  float q = 0.0f;
  for (int pass = 0; pass <= kCodedSubbands; pass++) {
    float sum = 0.0f;
    float product = 1.0f;
    for (int k = 0; k < kCodedSubbands; k++) {
      if (!inK[k]) continue;
      sum += SizeFactor(k);
      product = static_cast<float>(product * std::pow(static_cast<double>(sigma[k] / quant.q[k]),
                                                      static_cast<double>(SizeFactor(k))));
    }
    q = static_cast<float>((std::pow(2.0, static_cast<double>(quant.bitRate / sum - 1.0f)) / 2.5) /
                           std::pow(static_cast<double>(product), 1.0 / static_cast<double>(sum)));
    if (sum == 0.0f) break;  // the emptied set's last pass
    bool flagged = false;
    for (int k = 0; k < kCodedSubbands; k++) {
      if (inK[k] && quant.q[k] / q >= 5.0f * sigma[k]) {
        inK[k] = false;
        flagged = true;
      }
    }
    if (!flagged) break;
  }
  for (int k = 0; k < kCodedSubbands; k++) {
    float binWidth = inK0[k] ? quant.q[k] / q : 0.0f;
    // When few subbands take part (smooth pictures) the rate per coefficient is so
    // high that q reaches the end of single precision and the widths come out 0
    // or subnormal, so the picture would be left out. Such a subband asks for the
    // finest bins there are: it keeps a positive width, which the quantiser then
    // widens to what its 16-bit indices can hold.
    if (inK0[k] && !(binWidth >= FLT_MIN)) binWidth = FLT_MIN;
    quant.q[k] = binWidth;
    quant.z[k] = kZeroBinFactor * quant.q[k];
  }
}

int WsqQuantizeValue(float v, float q, float z) {
  float half = z * 0.5f;
  if (-half <= v && v <= half) return 0;
  if (v > 0.0f) {
    float quotient = (v - half) / q;
    return static_cast<int>(quotient + 1.0f);
  }
  float quotient = (v + half) / q;
  return static_cast<int>(quotient - 1.0f);
}

void WsqLimitBinWidths(QuantValues& quant, const Subband* s, int, const float* pFloat, int width, int) {
  for (int k = 0; k < kCodedSubbands; k++) {
    if (quant.q[k] == 0.0f) continue;
    float peak = SubbandPeak(s[k], pFloat, width);
    if (IndicesFit(peak, quant.q[k])) continue;
    float binWidth = peak / static_cast<float>(kLargestIndex);
    while (!IndicesFit(peak, binWidth) && binWidth < FLT_MAX) binWidth = std::nextafter(binWidth, FLT_MAX);
    quant.q[k] = binWidth;
    quant.z[k] = kZeroBinFactor * binWidth;
  }
}

KResult WsqQuantizeSubbands(int16_t** ppIndices, int32_t* pCount, QuantValues& quant, const Subband* s, int,
                            const float* pFloat, int width, int height) {
  WsqAllocateBins(quant);
  WsqLimitBinWidths(quant, s, kSubbands, pFloat, width, height);
  void* block = nullptr;
  KResult r = KCAlloc(static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(int16_t), &block);
  if (r < 0) return r;
  int16_t* out = static_cast<int16_t*>(block);
  int32_t count = 0;
  for (int k = 0; k < kCodedSubbands; k++) {
    if (quant.q[k] == 0.0f) continue;
    for (int y = 0; y < s[k].leny; y++) {
      const float* row = pFloat + static_cast<size_t>(s[k].y + y) * width + s[k].x;
      for (int x = 0; x < s[k].lenx; x++)
        out[count++] = static_cast<int16_t>(WsqQuantizeValue(row[x], quant.q[k], quant.z[k]));
    }
  }
  *ppIndices = out;
  *pCount = count;
  return K_OK;
}

void WsqBlockSizes(int32_t* pBlock1, int32_t* pBlock2, int32_t* pBlock3, const QuantValues& quant,
                   const WaveletNode* w, int, const Subband* s, int) {
  auto area = [](int32_t a, int32_t b) { return a * b; };
  int32_t b1 = area(w[14].lenx, w[14].leny);
  int32_t b2 = area(w[4].lenx, w[4].leny) + area(w[1].lenx, w[5].leny);
  int32_t b3 = area(w[2].lenx, w[2].leny) + area(w[3].lenx, w[3].leny);
  for (int k = 0; k < kCodedSubbands; k++) {
    if (quant.q[k] != 0.0f) continue;
    int32_t a = area(s[k].lenx, s[k].leny);
    if (k <= 18) b1 -= a;
    else if (k <= 51) b2 -= a;
    else b3 -= a;
  }
  *pBlock1 = b1;
  *pBlock2 = b2;
  *pBlock3 = b3;
}

KResult WsqDequantize(float** ppFloat, const QuantTable& table, const Subband* s, int, const int16_t* pIndices,
                      int32_t indexCount, int width, int height) {
  if (!table.defined) return K_E_FORMAT;
  void* block = nullptr;
  KResult r = KCAlloc(static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(float), &block);
  if (r < 0) return r;
  float* out = static_cast<float*>(block);
  int32_t next = 0;
  for (int k = 0; k < kCodedSubbands; k++) {
    if (table.q[k] == 0.0f) continue;
    float q = table.q[k], c = table.binCenter, halfZ = table.z[k] / 2.0f;
    for (int y = 0; y < s[k].leny; y++) {
      float* row = out + static_cast<size_t>(s[k].y + y) * width + s[k].x;
      for (int x = 0; x < s[k].lenx; x++) {
        int16_t index = next < indexCount ? pIndices[next] : 0;
        next++;
        if (index == 0) row[x] = 0.0f;
        else if (index > 0) row[x] = q * (static_cast<float>(index) - c) + halfZ;
        else row[x] = q * (static_cast<float>(index) + c) - halfZ;
      }
    }
  }
  *ppFloat = out;
  return K_OK;
}

}  // namespace Wsq
}  // namespace Kestrel
