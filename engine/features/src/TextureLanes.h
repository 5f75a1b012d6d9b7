// The two ways the filter bank does its four-lane arithmetic: plain loops over the
// lanes, and SSE2 registers. The bank's stages are written once over this small
// vocabulary, so the vector path cannot drift from the reference; both do the same
// operations in the same order, and -ffp-contract=off keeps the compiler from fusing any.
#pragma once

#include <emmintrin.h>

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

struct ScalarLanes {
  struct V {
    float v[4];
  };
  static V Load(const float* p) { return V{{p[0], p[1], p[2], p[3]}}; }
  static void Store(float* p, const V& a) {
    for (int i = 0; i < 4; ++i) p[i] = a.v[i];
  }
  static V Set(float x) { return V{{x, x, x, x}}; }
  static V Add(const V& a, const V& b) { return V{{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}}; }
  static V Sub(const V& a, const V& b) { return V{{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}}; }
  static V Mul(const V& a, const V& b) { return V{{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}}; }
  static V Div(const V& a, const V& b) { return V{{a.v[0] / b.v[0], a.v[1] / b.v[1], a.v[2] / b.v[2], a.v[3] / b.v[3]}}; }
  static void Transpose(V& a, V& b, V& c, V& d) {
    V* rows[4] = {&a, &b, &c, &d};
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j) {
        const float t = rows[i]->v[j];
        rows[i]->v[j] = rows[j]->v[i];
        rows[j]->v[i] = t;
      }
  }
};

// Loads and stores need 16-byte aligned pixels, which every four-lane image has.
struct SseLanes {
  using V = __m128;
  static V Load(const float* p) { return _mm_load_ps(p); }
  static void Store(float* p, V a) { _mm_store_ps(p, a); }
  static V Set(float x) { return _mm_set1_ps(x); }
  static V Add(V a, V b) { return _mm_add_ps(a, b); }
  static V Sub(V a, V b) { return _mm_sub_ps(a, b); }
  static V Mul(V a, V b) { return _mm_mul_ps(a, b); }
  static V Div(V a, V b) { return _mm_div_ps(a, b); }
  static void Transpose(V& a, V& b, V& c, V& d) { _MM_TRANSPOSE4_PS(a, b, c, d); }
};

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
