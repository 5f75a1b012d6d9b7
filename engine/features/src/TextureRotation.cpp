#include "TextureRotation.h"

#include <cmath>

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {
int64_t Fixed(double v) { return static_cast<int64_t>(std::trunc(65536.0 * v)); }
}  // namespace

void RotateWindowFixed(const int32_t* src, int32_t* dst, int32_t side, double angle) {
  // cos and sin cut to 1/65536, so the fixed-point walk follows them exactly.
  const double c = std::trunc(65536.0 * std::cos(angle)) / 65536.0;
  const double s = std::trunc(65536.0 * std::sin(angle)) / 65536.0;
  const int64_t sideMask = side - 1;
  const int64_t areaMask = static_cast<int64_t>(side) * side - 1;
  const int32_t half = side / 2;
  const double x0 = std::trunc(-(side / 2.0));
  const double xEnd = side / 2.0;
  for (int32_t y = 0; y < side; ++y) {
    const double Y = y - half;
    const double startX = x0 * c + Y * s + half, startY = -s * x0 + Y * c + half;
    const double endX = xEnd * c + Y * s + half, endY = -s * xEnd + Y * c + half;
    int64_t xf = Fixed(startX), yf = Fixed(startY);
    const int64_t xStep = Fixed((endX - startX) / side), yStep = Fixed((endY - startY) / side);
    int32_t* out = dst + static_cast<int64_t>(y) * side;
    for (int32_t x = 0; x < side; ++x) {
      // Arithmetic shifts: a position left of or above the window keeps its sign
      // until the mask brings it back in.
      const int64_t i = ((xf >> 16) & sideMask) + ((yf >> 16) & sideMask) * side;
      const int64_t p00 = src[i], p01 = src[(i + 1) & areaMask];
      const int64_t p10 = src[(i + side) & areaMask], p11 = src[(i + side + 1) & areaMask];
      const int64_t fx = xf & 0xFFFF, fy = yf & 0xFFFF;
      const int64_t top = p00 * 65536 + fx * (p01 - p00);
      const int64_t bottom = p10 * 65536 + fx * (p11 - p10);
      out[x] = static_cast<int32_t>(top + fy * ((bottom - top) >> 16));
      xf += xStep;
      yf += yStep;
    }
  }
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
