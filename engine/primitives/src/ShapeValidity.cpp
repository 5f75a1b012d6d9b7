// The simple-polygon rule and the edit pre-checks of outlines. Everything is in
// double precision with one absolute tolerance; the NaN cases of the fold-back
// test are part of the rule, so this file must never be built with fast math.
#include <cfloat>
#include <cmath>
#include <vector>

#include "OBShape.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

constexpr double kEps = DBL_EPSILON;

bool Coincide(const KPointD& a, const KPointD& b) {
  return std::fabs(a.X - b.X) < kEps && std::fabs(a.Y - b.Y) < kEps;
}

bool Between(double v, double a, double b) { return (a <= v && v <= b) || (b <= v && v <= a); }

// Whether segment (p1, p2) meets segment (p3, p4); touching counts.
bool SegmentsIntersect(const KPointD& p1, const KPointD& p2, const KPointD& p3, const KPointD& p4) {
  const double x1 = p1.X, y1 = p1.Y, x2 = p2.X, y2 = p2.Y, x3 = p3.X, y3 = p3.Y, x4 = p4.X, y4 = p4.Y;
  const double d = (y3 - y4) * (x1 - x2) - (x3 - x4) * (y1 - y2);
  const double a = x1 * y2 - y1 * x2;
  const double b = x3 * y4 - y3 * x4;
  const double nx = (x3 - x4) * a - (x1 - x2) * b;
  const double ny = (y3 - y4) * a - (y1 - y2) * b;
  if (std::fabs(d) >= kEps) {
    const double X = nx / d, Y = ny / d;
    return Between(X, x1, x2) && Between(Y, y1, y2) && Between(X, x3, x4) && Between(Y, y3, y4);
  }
  if (!(std::fabs(nx) < kEps && std::fabs(ny) < kEps)) return false;  // parallel, not collinear
  double lo1, hi1, lo2, hi2;
  if (std::fabs(x1 - x2) <= std::fabs(y1 - y2)) {
    lo1 = std::fmin(y1, y2), hi1 = std::fmax(y1, y2), lo2 = std::fmin(y3, y4), hi2 = std::fmax(y3, y4);
  } else {
    lo1 = std::fmin(x1, x2), hi1 = std::fmax(x1, x2), lo2 = std::fmin(x3, x4), hi2 = std::fmax(x3, x4);
  }
  return lo1 <= hi2 && lo2 <= hi1;
}

// Whether a new edge from v to e2 leaves v in the direction of the edge from v to e1.
bool FoldsBack(const KPointD& v, const KPointD& e1, const KPointD& e2) {
  if ((v.X - e1.X) * (v.X - e2.X) < 0.0 || (v.Y - e1.Y) * (v.Y - e2.Y) < 0.0) return false;
  const double r1 = (v.X - e1.X) / (v.Y - e1.Y);
  const double r2 = (v.X - e2.X) / (v.Y - e2.Y);
  // Written so that a difference that is not a number counts as folding back.
  return !(std::fabs(r1 - r2) >= kEps);
}

bool CoincidesWithAny(const std::vector<KPointD>& p, const KPointD& q, size_t except = SIZE_MAX) {
  for (size_t j = 0; j < p.size(); ++j)
    if (j != except && Coincide(p[j], q)) return true;
  return false;
}

// The edit that replaces the edges between points a and b (a < b) by the path
// p[a] -> q -> p[b]: the edges beside the replaced ones must not fold back at
// p[a] or p[b], and every other edge must not meet either new edge.
bool DetourKeepsPathSimple(const std::vector<KPointD>& p, size_t a, size_t b, const KPointD& q) {
  for (size_t u = 1; u < p.size(); ++u) {
    if (u > a && u <= b) continue;
    if (u == a) {
      if (FoldsBack(p[a], p[a - 1], q)) return false;
    } else if (u == b + 1) {
      if (FoldsBack(p[b], p[b + 1], q)) return false;
    } else if (SegmentsIntersect(p[u - 1], p[u], p[a], q) || SegmentsIntersect(p[u - 1], p[u], q, p[b])) {
      return false;
    }
  }
  return true;
}

}  // namespace

KBool OBShape::IsValid() const {
  const std::vector<KPointD>& p = points_;
  const size_t n = p.size();
  if (n < 3) return K_FALSE;
  if (Coincide(p[n - 1], p[0])) return K_FALSE;
  for (size_t i = 0; i + 1 < n; ++i)
    if (Coincide(p[i], p[i + 1])) return K_FALSE;
  if (Coincide(p[0], p[n - 2]) || Coincide(p[1], p[n - 1])) return K_FALSE;
  for (size_t i = 0; i + 2 < n; ++i)
    if (Coincide(p[i], p[i + 2])) return K_FALSE;
  for (size_t u = 2; u + 2 <= n; ++u)
    if (SegmentsIntersect(p[n - 1], p[0], p[u - 1], p[u])) return K_FALSE;
  for (size_t r = 1; r + 3 <= n; ++r)
    for (size_t u = r + 2; u < n; ++u)
      if (SegmentsIntersect(p[r - 1], p[r], p[u - 1], p[u])) return K_FALSE;
  return K_TRUE;
}

void OBShape::CanAddPoint(const KPointD* pPoint, KBool* pResult) const {
  *pResult = K_FALSE;
  const std::vector<KPointD>& p = points_;
  const KPointD& q = *pPoint;
  const size_t n = p.size();
  if (n == 0) {
    *pResult = K_TRUE;
    return;
  }
  if (CoincidesWithAny(p, q)) return;
  if (n == 1) {
    *pResult = K_TRUE;
    return;
  }
  const KPointD& last = p[n - 1];
  for (size_t u = 1; u + 1 < n; ++u)
    if (SegmentsIntersect(p[u - 1], p[u], last, q)) return;
  if (FoldsBack(last, p[n - 2], q)) return;
  *pResult = K_TRUE;
}

void OBShape::CanRemovePoint(int32_t index, KBool* pResult) const {
  *pResult = K_FALSE;
  const std::vector<KPointD>& p = points_;
  const size_t n = p.size();
  const size_t i = static_cast<size_t>(index);
  if (n <= 4 || i == 0 || i == n - 1) {
    *pResult = K_TRUE;
    return;
  }
  const KPointD& a = p[i - 1];
  const KPointD& b = p[i + 1];
  for (size_t u = 1; u < n; ++u) {
    if (u == i || u == i + 1) continue;
    if (u + 1 == i) {
      if (FoldsBack(a, p[i - 2], b)) return;
    } else if (u == i + 2) {
      if (FoldsBack(b, p[i + 2], a)) return;
    } else if (SegmentsIntersect(p[u - 1], p[u], a, b)) {
      return;
    }
  }
  *pResult = K_TRUE;
}

void OBShape::CanInsertPoint(int32_t index, const KPointD* pPoint, KBool* pResult) const {
  *pResult = K_FALSE;
  const std::vector<KPointD>& p = points_;
  const KPointD& q = *pPoint;
  const size_t n = p.size();
  const size_t i = static_cast<size_t>(index);
  if (n == 0) {
    *pResult = K_TRUE;
    return;
  }
  if (CoincidesWithAny(p, q)) return;
  if (n <= 2) {
    *pResult = K_TRUE;
    return;
  }
  if (i == 0) {
    const KPointD& f = p[0];
    if (FoldsBack(f, p[1], q)) return;
    for (size_t u = 2; u < n; ++u)
      if (SegmentsIntersect(p[u - 1], p[u], q, f)) return;
    *pResult = K_TRUE;
    return;
  }
  *pResult = DetourKeepsPathSimple(p, i - 1, i, q) ? K_TRUE : K_FALSE;
}

void OBShape::CanSetPoint(int32_t index, const KPointD* pPoint, KBool* pResult) const {
  *pResult = K_FALSE;
  const std::vector<KPointD>& p = points_;
  const KPointD& q = *pPoint;
  const size_t n = p.size();
  const size_t i = static_cast<size_t>(index);
  if (n == 0) {
    *pResult = K_TRUE;
    return;
  }
  if (CoincidesWithAny(p, q, i)) return;
  if (n <= 3) {
    *pResult = K_TRUE;
    return;
  }
  if (i == 0) {
    const KPointD& g = p[1];
    for (size_t u = 2; u < n; ++u) {
      if (u == 2) {
        if (FoldsBack(g, p[2], q)) return;
      } else if (SegmentsIntersect(p[u - 1], p[u], q, g)) {
        return;
      }
    }
    *pResult = K_TRUE;
    return;
  }
  if (i == n - 1) {
    const KPointD& a = p[n - 2];
    for (size_t u = 1; u + 1 < n; ++u) {
      if (u == n - 2) {
        if (FoldsBack(a, p[n - 3], q)) return;
      } else if (SegmentsIntersect(p[u - 1], p[u], a, q)) {
        return;
      }
    }
    *pResult = K_TRUE;
    return;
  }
  *pResult = DetourKeepsPathSimple(p, i - 1, i + 1, q) ? K_TRUE : K_FALSE;
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
