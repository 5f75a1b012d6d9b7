// Descriptors, entry creation with its acceptance threshold, and the best-child search.
#include <algorithm>
#include <cmath>

#include "AmInternal.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

namespace {

// Sum of the image over [x0, x1) x [y0, y1). The integral holds 32-bit sums that may
// wrap on huge images; unsigned arithmetic keeps the difference right modulo 2^32.
inline uint32_t BoxSum(const cv::Mat& integral, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // The integral has one row and column more than the image, so y1 and x1 may equal its height and
  // width. Rows are read as unsigned to make the wrapping subtraction well defined.
  const uint32_t* top = reinterpret_cast<const uint32_t*>(integral.ptr<int32_t>(y0));
  const uint32_t* bottom = reinterpret_cast<const uint32_t*>(integral.ptr<int32_t>(y1));
  return bottom[x1] - bottom[x0] - top[x1] + top[x0];
}

// Counts over the same half-open ranges as BoxSum; an empty rectangle gives 0.
int32_t CountNonZero(const cv::Mat& mask, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int32_t n = 0;
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* row = mask.ptr<uint8_t>(y);
    for (int32_t x = x0; x < x1; ++x) n += row[x] != 0;
  }
  return n;
}

// Sum of |entry - probe| over the entry's unmasked cells; probe rows are probeStride long.
uint64_t Difference(const int16_t* entry, int32_t gridX, int32_t gridY, const int16_t* probe, int32_t probeStride) {
  // A stride wider than gridX lets a small entry be laid over any part of a larger probe. Only the
  // entry's masked cells are skipped; the probe is taken as unmasked.
  uint64_t total = 0;
  for (int32_t j = 0; j < gridY; ++j) {
    const int16_t* e = entry + static_cast<ptrdiff_t>(j) * gridX;
    const int16_t* p = probe + static_cast<ptrdiff_t>(j) * probeStride;
    uint32_t row = 0;  // at most gridX x 65535: no wrap below 65536 columns
    for (int32_t i = 0; i < gridX; ++i) {
      if (e[i] == kAmMaskedCell) continue;
      const int32_t d = static_cast<int32_t>(e[i]) - static_cast<int32_t>(p[i]);
      row += static_cast<uint32_t>(d < 0 ? -d : d);
    }
    total += row;
  }
  return total;
}

}  // namespace

// Each cell holds the contrast between one box and its diagonal neighbour, one box right and one
// down. Output is row by row, gridX x gridY values, and out must have room for them.
int32_t AmComputeDescriptor(const CvAssociativeMemory* am, int32_t x, int32_t y, int32_t w, int32_t h, int32_t gridX,
                            int32_t gridY, int16_t* out, bool useMask) {
  // Clip to the image: the geometry keeps windows inside, this keeps odd ones safe.
  const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int32_t x1 =
      std::min(static_cast<int64_t>(x) + w, static_cast<int64_t>(am->imageWidth)) > x0
          ? static_cast<int32_t>(std::min(static_cast<int64_t>(x) + w, static_cast<int64_t>(am->imageWidth)))
          : x0;
  const int32_t y1 =
      std::min(static_cast<int64_t>(y) + h, static_cast<int64_t>(am->imageHeight)) > y0
          ? static_cast<int32_t>(std::min(static_cast<int64_t>(y) + h, static_cast<int64_t>(am->imageHeight)))
          : y0;
  // The neighbour of the last cell needs one more box per axis. A 40-pixel side with a grid of 3
  // gives boxes of 40 / 4 = 10. Pixels left over by the division, at the right and bottom, are not
  // used.
  const int32_t cw = (x1 - x0) / (gridX + 1), ch = (y1 - y0) / (gridY + 1);
  const cv::Mat& integral = am->integral;
  const bool masked = useMask && !am->mask.empty();
  int32_t maskedCells = 0;
  for (int32_t j = 0; j < gridY; ++j) {
    const int32_t ya = y0 + j * ch, yb = ya + ch;
    for (int32_t i = 0; i < gridX; ++i) {
      const int32_t xa = x0 + i * cw, xb = xa + cw;
      int16_t& v = out[static_cast<ptrdiff_t>(j) * gridX + i];
      if (masked) {
        const int32_t n = CountNonZero(am->mask, xa, ya, xb, yb) + CountNonZero(am->mask, xb, yb, xb + cw, yb + ch);
        // Masked when at most a tenth of both boxes' pixels are set: with 10 x 10 boxes, 20 of 200
        // is masked and 21 is not. Boxes of zero size give 0 / 0, which fails the comparison, so
        // such a cell goes on and gets contrast 0.
        if (static_cast<float>(n) / static_cast<float>(2 * cw * ch) <= 0.1f) {
          v = kAmMaskedCell;
          ++maskedCells;
          continue;
        }
      }
      // Held in 64 bits because lo * 32767 would overflow 32.
      const uint64_t a = BoxSum(integral, xa, ya, xb, yb);
      const uint64_t b = BoxSum(integral, xb, yb, xb + cw, yb + ch);
      const uint64_t hi = std::max(a, b), lo = std::min(a, b);
      // For a = 100 and b = 50 this is 32767 - 16383 = 16384, stored positive as a is larger;
      // swapped it is -16384. Values stay within -32767 .. 32767, which leaves -32768 free to mean
      // a masked cell.
      const int32_t contrast = hi == 0 ? 0 : static_cast<int32_t>(32767 - (lo * 32767) / hi);
      v = static_cast<int16_t>(a <= b ? -contrast : contrast);
    }
  }
  return maskedCells;
}

// Spare entries are kept by level, and entries of one level share a grid, so a reused one keeps
// its descriptor storage. This holds because Create drops the spares when the geometry changes.
CvAMNode* AmNewEntry(CvAssociativeMemory* am, int16_t level) {
  const int32_t gx = am->GridX(level), gy = am->GridY(level);
  CvAMNode* node = nullptr;
  if (static_cast<size_t>(level) < am->spareEntries.size() && !am->spareEntries[static_cast<size_t>(level)].empty()) {
    node = am->spareEntries[static_cast<size_t>(level)].back();
    am->spareEntries[static_cast<size_t>(level)].pop_back();
  } else {
    node = am->arena.NewEntry();
  }
  node->memory = am;
  node->level = level;
  node->gridX = gx;
  node->gridY = gy;
  node->id = node->hits = node->threshold = 0;
  node->data = 0;
  node->freeSlot = -1;
  if (level > 0 && node->descriptor == nullptr)
    node->descriptor = am->arena.NewCells(static_cast<size_t>(gx) * static_cast<size_t>(gy));
  return node;
}

// The one place where counters grow for entries below the root, used both for new patches and for
// reading a blob, so the size sums agree in both cases.
CvAMNode* AmAttachNode(CvAssociativeMemory* am, CvAMNode* parent) {
  const int16_t level = static_cast<int16_t>(parent->level + 1);
  CvAMNode* node = AmNewEntry(am, level);
  // freeSlot is a hint left by AmFindBestChild and may be out of date, so the slot is used only if
  // it still exists and is null; otherwise the child is appended.
  if (parent->freeSlot >= 0 && static_cast<size_t>(parent->freeSlot) < parent->children.size() &&
      parent->children[static_cast<size_t>(parent->freeSlot)] == nullptr) {
    parent->children[static_cast<size_t>(parent->freeSlot)] = node;
  } else {
    parent->children.push_back(node);
  }
  // One hint serves one insertion. Further null slots are found by the next search.
  parent->freeSlot = -1;
  node->id = ++am->idCounter;
  am->maxLevel = std::max(am->maxLevel, level);
  am->descriptorBytes += static_cast<uint32_t>(2 * node->gridX * node->gridY);
  am->entryCount += 1;
  return node;
}

// The rectangle gives the descriptor, stored with masked cells; the threshold is then measured
// against the unmasked surroundings. Uses am->scratch, so a probe left there by AmFindBestChild is
// lost.
CvAMNode* AmCreateNode(CvAssociativeMemory* am, CvAMNode* parent, int32_t x, int32_t y, int32_t w, int32_t h) {
  const int32_t level = parent->level + 1;
  const int32_t g = am->GridX(level), q = am->GridY(level);
  CvAMNode* node = AmAttachNode(am, parent);
  const int16_t* descriptor = node->descriptor;
  const int32_t masked = AmComputeDescriptor(am, x, y, w, h, g, q, node->descriptor, true);

  // The threshold is the mean difference of the descriptor from those of the window
  // shifted around it by half a cell: a patch found again within that distance matches.
  const int32_t dx = (am->levelRects[0].width / (g + 2)) >> 1;
  const int32_t dy = (am->levelRects[0].height / (q + 2)) >> 1;
  // Near an image edge the shifted window starts at 0 or becomes narrower by the shift, so it
  // stays within the image.
  const int32_t xl = dx <= x ? x - dx : 0, wl = dx <= x ? w : w - dx;
  const int32_t yt = dy <= y ? y - dy : 0, ht = dy <= y ? h : h - dy;
  const int32_t xr = x + dx, yb = y + dy;
  const int32_t wr = static_cast<int64_t>(x) + dx + w >= am->imageWidth ? w - dx : w;
  const int32_t hb = static_cast<int64_t>(y) + dy + h >= am->imageHeight ? h - dy : h;
  int16_t* probe = am->scratch.data();
  uint64_t total = 0, positions = 0;
  auto run = [&](int32_t rx, int32_t ry, int32_t rw, int32_t rh) {
    AmComputeDescriptor(am, rx, ry, rw, rh, g, q, probe, false);
    total += Difference(descriptor, g, q, probe, g);
    ++positions;
  };
  // Four runs, pixel by pixel, follow the sides of the frame: top, right, bottom, left. Corners
  // count twice. With shifts of 4 and no edge near, that is 4 x 9 = 36 positions.
  for (int32_t xs = xl; xs <= xr; ++xs) run(xs, yt, wr, ht);
  for (int32_t ys = yt; ys <= yb; ++ys) run(xr, ys, wr, hb);
  for (int32_t xs = xl; xs <= xr; ++xs) run(xs, yb, wr, hb);
  for (int32_t ys = yt; ys <= yb; ++ys) run(xl, ys, wl, hb);
  const uint64_t avg = positions == 0 ? 0 : total / positions;
  uint64_t threshold;
  if (masked == 0) {
    // Ten and a half percent above the mean: 1001 gives 1106 after truncation.
    threshold = static_cast<uint64_t>(static_cast<double>(static_cast<float>(avg)) * 1.105);
  } else {
    // Masked cells add nothing to a difference, so the threshold falls with their share r. With 45
    // of 225 cells masked, r = 0.2 and f = 2.12, and a mean of 1000 gives 222. From r = 0.85 on it
    // is 1, which only a difference of 0 passes.
    const double r = static_cast<double>(masked) / static_cast<double>(g * q);
    const double f = 1.0 + 5.6 * r;
    threshold = r >= 0.85 ? 1 : static_cast<uint64_t>(static_cast<double>(avg) / (f * f));
  }

  node->threshold = threshold;
  return node;
}

// Computes one probe a row and a column larger than the children's grid, then compares each child
// with it at four offsets, so four positions cost one descriptor. The node must lie above the last
// level, since scratch is sized for that. Without children the rectangle has still been moved by
// half a margin.
AmBestChild AmFindBestChild(CvAssociativeMemory* am, CvAMNode* node, cv::Rect* rect) {
  const int32_t l = node->level;
  const int32_t g = am->GridX(l + 1), q = am->GridY(l + 1);
  const cv::Rect& level = am->levelRects[static_cast<size_t>(l)];
  rect->width = level.width;
  rect->height = level.height;
  int16_t* probe = am->scratch.data();
  AmComputeDescriptor(am, rect->x, rect->y, level.width, level.height, g + 1, q + 1, probe, false);
  rect->x += level.x >> 1;
  rect->y += level.y >> 1;

  AmBestChild best;
  int32_t bestOffset = 0;
  const int32_t stride = g + 1;
  for (size_t s = 0; s < node->children.size(); ++s) {
    CvAMNode* child = node->children[s];
    if (child == nullptr) {
      // Remembered for AmAttachNode, so a child added after a failed search fills this gap.
      node->freeSlot = static_cast<int32_t>(s);
      continue;
    }
    uint64_t childBest = UINT64_MAX;
    int32_t childOffset = 0;
    for (int32_t k = 0; k < 4; ++k) {
      // Bit 0 of k shifts the entry one cell right in the probe, bit 1 one cell down.
      const int32_t ox = k & 1, oy = (k >> 1) & 1;
      const uint64_t d = Difference(child->descriptor, child->gridX, child->gridY,
                                    probe + static_cast<ptrdiff_t>(oy) * stride + ox, stride);
      if (d < childBest) {
        childBest = d;
        childOffset = k;
      }
    }
    // Strictly smaller, so on a tie the earlier child stays.
    if (best.child == nullptr || childBest < best.difference) {
      best.child = child;
      best.difference = childBest;
      bestOffset = childOffset;
    }
  }
  if (best.child == nullptr) return best;

  // Twice as close as needed, s = 50 and t = 100, gives 2147483647 - 536870911 = 1610612736; s =
  // 200 gives 536870911. Equal values give 1073741823 and are not accepted. The first branch
  // cannot divide by zero, as s < t makes t positive.
  const uint64_t s = best.difference, t = best.child->threshold;
  using u128 = unsigned __int128;  // the products exceed 64 bits on deep, wide grids
  if (s < t)
    best.similarity = static_cast<uint64_t>(2147483647u - (u128(1073741823u) * s) / t);
  else if (s > 0)
    best.similarity = static_cast<uint64_t>((u128(1073741823u) * t) / s);
  else
    best.similarity = 0;  // difference and threshold both 0: not accepted
  best.accepted = s < t;
  if (best.accepted) {
    // With the half margin added above, the window starts at 0.5 or 1.5 margins on each axis,
    // following the offset that matched.
    rect->x += (bestOffset & 1) * level.x;
    rect->y += ((bestOffset >> 1) & 1) * level.y;
  }
  return best;
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
