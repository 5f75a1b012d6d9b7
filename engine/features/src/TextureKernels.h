// The constants of the texture filter bank: the four even Gabor kernels of an
// octave, the recursive Gaussians that take the vertical smoothing from one kernel's
// envelope to the next, and the fixed Gaussian of the first vertical smoothing.
#pragma once

#include <vector>

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

// f_k = pi * 2^-(1 + k / 4) radians per sample, stored in single precision.
float GaborFrequency(int kernel);
// ceil(4 pi / f): the kernel reaches two envelope sigmas.
int GaborRadius(float frequency);
// Envelope sigma 2 pi / f, in single precision.
float GaborSigma(float frequency);
// Taps h(0) .. h(radius) of the even kernel g(x) cos(x f), g a Gaussian of sigma
// 2 pi / f normalised to sum 1 over -radius .. radius.
std::vector<float> EvenGaborTaps(float frequency, int radius);

// The third-order recursive Gaussian of Young and van Vliet for one sigma: the
// seven stored values a3, a2, a1, B, a1, a2, a3 of w[n] = x[n] + a1 w[n-1] +
// a2 w[n-2] + a3 w[n-3], and the 3 x 3 Triggs-Sdika matrix (row by row) that gives
// the anticausal pass its starting rows as if the signal went on constant.
struct RecursiveGaussian {
  float coefficients[7];
  float boundary[9];
};
RecursiveGaussian MakeRecursiveGaussian(double sigma);

// Weights of the first vertical smoothing (sigma 2, radius 4), normalised to sum 1.
constexpr int kFirstSmoothingRadius = 4;
std::vector<float> FirstSmoothingWeights();

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
