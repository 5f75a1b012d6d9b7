/*
 * Turns a float image into one packed word of gradient length and direction per pixel. BuildTables
 * must run before the first conversion, since the constructor leaves the table unfilled. A
 * conversion rounds the image into an integer scratch, enlarged on demand; CodesFromScratch then
 * takes clamped differences of neighbours and looks up their codes. Both conversions write the
 * same scratch, so one object cannot serve two at a time.
 */
#include "GradientLookup.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "KException.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

uint32_t GradientCode(int32_t dx, int32_t dy) {
  const float squares = static_cast<float>(dx * dx) + static_cast<float>(dy * dy);
  // 16384 is 128 squared, so the root yields 128 times the length: (3, 4) gives 640. The largest
  // table input, (-256, -256), gives 46340 and still fits 16 bits.
  const uint32_t magnitude = static_cast<uint32_t>(std::sqrt(static_cast<double>(squares * 16384.0f)));
  const float angle = static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
  const double turned = static_cast<double>(static_cast<float>(angle * 256.0));
  // The offset keeps the code from going negative: angle 0 gives 256, and dx = 0 with positive dy
  // gives 128 + 256 = 384.
  const int32_t code = static_cast<int32_t>(turned / 3.14159265) + 256;
  return (magnitude << 16) | static_cast<uint32_t>(code);
}

GradientLookup::GradientLookup() { table = new uint32_t[kGradientTableSide * kGradientTableSide]; }

GradientLookup::~GradientLookup() {
  delete[] table;
  if (scratchBlock != nullptr) Kestrel::AlignedFree(scratchBlock);
}

void GradientLookup::BuildTables() {
  // Adding 256 maps -256..255 onto indices 0..511, with dy choosing the row and dx the column.
  for (int32_t y = -256; y < 256; ++y)
    for (int32_t x = -256; x < 256; ++x) table[(y + 256) * kGradientTableSide + (x + 256)] = GradientCode(x, y);
}

void GradientLookup::Reserve(int32_t width, int32_t height) {
  // Rounds up to a multiple of 16 above the width, even from an exact one: 640 becomes 656.
  const size_t values = static_cast<size_t>((width & ~15) + 16) * static_cast<size_t>(height) + 4;
  if (scratchBlock != nullptr) Kestrel::AlignedFree(scratchBlock);
  // Cleared first, so that if the allocation throws the destructor does not free the old block
  // again.
  scratchBlock = nullptr;
  scratchBlock = Kestrel::AlignedAlloc(values * sizeof(int32_t), 16, 0);
  std::memset(scratchBlock, 0, values * sizeof(int32_t));
  scratch = static_cast<int32_t*>(scratchBlock);
  scratchValues = values;
}

namespace {

// Keeps differences within the table, whose range has one more value below zero than above.
inline int32_t Clamp(int32_t v) { return v < -256 ? -256 : v > 255 ? 255 : v; }

}  // namespace

void GradientLookup::CodesFromScratch(const FloatMatrix& image, uint32_t* codes) {
  const int32_t rows = image.rows, cols = image.cols;
  const ptrdiff_t step = image.paddedCols;
  // Only the frame is cleared: the loop below writes every other word. The last two
  // rows stay 0, as the maps have always been made.
  const size_t width = static_cast<size_t>(cols);
  std::memset(codes, 0, sizeof(uint32_t) * width);
  // With 10 rows this clears rows 8 and 9; with 2 rows it clears row 1.
  const int32_t firstBottom = rows >= 3 ? rows - 2 : 1;
  if (rows > 1) std::memset(codes + firstBottom * width, 0, sizeof(uint32_t) * width * (rows - firstBottom));
  for (int32_t r = 1; r + 2 < rows; ++r) {
    codes[r * width] = 0;
    codes[r * width + cols - 1] = 0;
  }
  for (int32_t r = 1; r + 2 < rows; ++r) {
    // The scratch keeps the padded row distance of the image, while codes is packed at cols words
    // per row.
    const int32_t* above = scratch + (r - 1) * step;
    const int32_t* here = above + step;
    const int32_t* below = here + step;
    uint32_t* out = codes + static_cast<size_t>(r) * cols;
    for (int32_t c = 1; c + 1 < cols; ++c) {
      const int32_t dy = Clamp(below[c] - above[c]);
      const int32_t dx = Clamp(here[c - 1] - here[c + 1]);
      out[c] = table[(dy + 256) * kGradientTableSide + (dx + 256)];
    }
  }
}

void GradientLookup::ComputeGradientCodes(const FloatMatrix& image, uint32_t* codes) {
  if (static_cast<size_t>(image.paddedCols) * image.rows + 4 > scratchValues) Reserve(image.paddedCols, image.rows);
  // Rounding to nearest, ties to even: the processor's default mode.
  for (int32_t r = 0; r < image.rows; ++r) {
    const float* in = image.rowPtr[r];
    int32_t* out = scratch + static_cast<size_t>(r) * image.paddedCols;
    // Runs over the padding in whole groups of four; the aligned load and store need both row
    // starts on 16-byte boundaries.
    for (int32_t c = 0; c < image.paddedCols; c += 4)
      _mm_store_si128(reinterpret_cast<__m128i*>(out + c), _mm_cvtps_epi32(_mm_load_ps(in + c)));
  }
  CodesFromScratch(image, codes);
}

void GradientLookup::ComputeGradientCodesScalar(const FloatMatrix& image, uint32_t* codes) {
  if (static_cast<size_t>(image.paddedCols) * image.rows + 4 > scratchValues) Reserve(image.paddedCols, image.rows);
  for (int32_t r = 0; r < image.rows; ++r) {
    const float* in = image.rowPtr[r];
    int32_t* out = scratch + static_cast<size_t>(r) * image.paddedCols;
    // In the default rounding mode nearbyint also takes ties to even, 2.5 to 2, and so agrees with
    // the vector conversion.
    for (int32_t c = 0; c < image.cols; ++c) out[c] = static_cast<int32_t>(std::nearbyint(in[c]));
  }
  CodesFromScratch(image, codes);
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
