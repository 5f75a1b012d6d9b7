// Working record of one WSQ encode or decode, and the trees that lay the
// subbands out over the image.
#pragma once

#include <cstdint>

#include "KTypes.h"

namespace Kestrel {
namespace Wsq {

const int kTreeNodes = 20;
const int kSubbands = 64;
const int kCodedSubbands = 60;
const int kHuffmanTables = 8;

struct WaveletNode {
  int32_t x, y, lenx, leny;
  int32_t rowsInverted, columnsInverted;  // that pass stores its high-pass half first
};

// 32 bits: a frame may be 65535 samples on a side, which 16-bit fields wrap.
struct Subband {
  int32_t x, y, lenx, leny;
};

struct QuantValues {
  float bitRate;
  float q[kSubbands];  // bin widths
  float z[kSubbands];  // zero-bin widths
  float variance[kSubbands];
};

struct QuantTable {
  float binCenter;
  float q[kSubbands];
  float z[kSubbands];
  bool defined;
};

struct TransformTable {
  float* lowPass;   // synthesis low-pass g0 (lengthLow taps), owned
  float* highPass;  // synthesis high-pass g1 (lengthHigh taps), owned
  uint8_t lengthLow, lengthHigh;
  bool lowDefined, highDefined;
};

struct HuffmanTable {
  bool defined;
  uint8_t counts[16];   // number of codes of each length 1..16
  uint8_t values[257];  // symbols in code order
};

struct FrameHeader {
  uint8_t black, white;
  uint16_t width, height;
  float shift, scale;
  uint8_t encoder;
  uint16_t software;
};

struct WsqContext {
  QuantValues quant;
  WaveletNode wavelet[kTreeNodes];
  Subband subbands[kSubbands];
  TransformTable transform;
  QuantTable quantTable;
  HuffmanTable huffman[kHuffmanTables];
  FrameHeader frame;
  float analysisHigh[7];  // 7-tap analysis high-pass, full filter
  float analysisLow[9];   // 9-tap analysis low-pass, full filter
};

// The analysis filters of the WSQ standard, right halves from the centre tap out.
extern const float kAnalysisLowHalf[5];
extern const float kAnalysisHighHalf[4];

// NULL when memory is exhausted.
WsqContext* WsqContextCreate();
void WsqContextFree(WsqContext* context);

}  // namespace Wsq
}  // namespace Kestrel
