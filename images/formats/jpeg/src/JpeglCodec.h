// Lossless JPEG (ITU-T T.81 process 14: prediction, Huffman coding, SOF3): the encoder
// that turns 8-bit sample planes into a complete file in one memory block, and the
// decoder that reads such frames back (libjpeg cannot).
//
// Results are 0 or a negative code internal to the codec; the JPEG module maps them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace Kestrel {
namespace Jpeg {

// The image-data record the encoder's caller fills. Arrays have a slot per component.
struct JpeglImageData {
  int32_t Width;
  int32_t Height;
  int32_t PixelDepth;      // 8 x ComponentCount; goes into the NIST_COM comment only
  int32_t Ppi;             // -1 = unknown
  int32_t Interleaved;     // must be 0: one scan per component
  int32_t ComponentCount;  // 1 to 4
  int32_t ComponentDepth;  // must be 8
  int32_t HorzSampling[4];
  int32_t VertSampling[4];
  int32_t SampleWidth[4];
  int32_t SampleHeight[4];
  uint8_t PointTransform[4];  // 0 to 15
  uint8_t Predictor[4];       // 1 to 7
  uint8_t* Planes[4];         // SampleWidth bytes a row, rows without padding; shifted in place by Pt
  int16_t* Differences[4];    // made by the encoder, owned by the record
};

// The prediction of a sample from its left (ra), upper (rb) and upper-left (rc)
// neighbours by selection value 1 to 7 (T.81 Table H.1); the halvings are arithmetic
// shifts of signed differences.
inline int32_t JpeglPredict(int predictor, int32_t ra, int32_t rb, int32_t rc) {
  switch (predictor) {
    case 1: return ra;
    case 2: return rb;
    case 3: return rc;
    case 4: return ra + rb - rc;
    case 5: return ra + ((rb - rc) >> 1);
    case 6: return rb + ((ra - rc) >> 1);
    default: return (ra + rb) >> 1;
  }
}

// Encoder results.
constexpr int kJpeglBadRecord = -2;   // sizes, depth, interleaving or component count refused
constexpr int kJpeglNoMemory = -3;
constexpr int kJpeglBadPredictor = -4;
constexpr int kJpeglTooLarge = -5;    // the file would not fit a block of 2 GiB

// Builds the file; *ppOut comes from malloc and belongs to the caller. szComment: an
// optional text; one that begins with "NIST_COM" is merged into the image's comment.
int JpeglEncodeMemory(uint8_t** ppOut, int32_t* pOutLength, JpeglImageData* pData, const char* szComment);
// The same with restart markers every restartRows rows of each scan (0: none).
int JpeglEncodeMemoryEx(uint8_t** ppOut, int32_t* pOutLength, JpeglImageData* pData, const char* szComment,
                        int restartRows);
// Releases the difference buffers, the planes when freePlanes is non-zero, and the
// record itself (which must come from malloc).
void JpeglImageDataFree(JpeglImageData* pData, int freePlanes);

// What the decoder learns from a file besides the samples.
struct JpeglFrame {
  uint16_t SofMarker = 0;  // the frame marker found (0xFFC3 for lossless Huffman)
  int Precision = 0;
  int Width = 0;
  int Height = 0;
  int ComponentCount = 0;
  uint8_t Ids[4] = {0};
  uint8_t Sampling[4] = {0};  // H in the high nibble, V in the low one
  int PointTransform[4] = {0};
  bool SawJfif = false;
  int JfifUnits = 0;
  int JfifXDensity = 0;
  int JfifYDensity = 0;
  bool SawAdobe = false;
  int AdobeTransform = -1;
  int NistPpi = -1;  // PPI of a NIST_COM comment, -1 when absent
};

// Decoder results.
constexpr int kJpeglNotSof3 = 1;            // a frame of another process: not decoded here
constexpr int kJpeglCorrupt = -10;          // malformed markers, tables or data
constexpr int kJpeglUnsupported = -11;      // arithmetic coding, differential frames, subsampling, ...
constexpr int kJpeglTruncated = -12;        // the data ends before every sample is decoded
constexpr int kJpeglDecodeNoMemory = -13;

// Decoded samples: one plane per component of the component's reconstruction before
// the point transform is undone; rows are Stride values apart (interleaved scans may
// pad the planes to whole MCUs).
struct JpeglSamples {
  JpeglFrame Frame;
  std::vector<uint16_t> Planes[4];
  size_t Stride[4] = {0};
  // A sample as the file means it (shifted back by the point transform).
  uint32_t At(int component, int x, int y) const {
    return (uint32_t)Planes[component][(size_t)y * Stride[component] + x] << Frame.PointTransform[component];
  }
};

// Reads the whole file. kJpeglNotSof3 (positive) when its frame is not lossless
// Huffman; *pSamples then holds the markers seen before the frame.
int JpeglDecodeMemory(const uint8_t* data, size_t length, JpeglSamples* pSamples);

// How three or more components turn into RGB.
enum class JpeglColour { Gray, Rgb, YCbCr, ReversibleRgb, Unsupported };
// Gray for one component; for three: the Adobe transform, then JFIF (YCbCr), then the
// reversible 9-bit form of other encoders, then the component identifiers.
JpeglColour JpeglChooseColour(const JpeglFrame& frame);
// Writes 8-bit rows, gray or RGB (R first), stride bytes apart. Precisions above 8
// are refused except the reversible form.
int JpeglWriteRows(const JpeglSamples& samples, JpeglColour colour, uint8_t* pRows, ptrdiff_t stride);

}  // namespace Jpeg
}  // namespace Kestrel
