// Set-up of the memory: its level geometry, window tables and image.
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "AmInternal.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

const char* const kAmSourcePath = "./Extractor/AssociativeMemory.Impl";

namespace {

const char* const kSetImage = "CvAssociativeMemory::SetImage";

// The smallest power of two greater than n.
int32_t PowerAbove(int32_t n) {
  // Strictly above n: 2 gives 4, and 4 gives 8. The limit of 2^30 keeps the shift within int32_t.
  int32_t p = 1;
  while (p <= n && p < (1 << 30)) p <<= 1;
  return p;
}

// Grid size along one axis for a level: base / d(l) - c(l).
int32_t Grid(int32_t base, int32_t level, int32_t maxLevels) {
  // For base 40 and maxLevels 3, levels 0 to 3 give 1, 3, 7 and 15. Deeper levels are treated as
  // the last, which lets Create ask for the grid one level past the end.
  const int32_t l = std::min(level, maxLevels);
  const int32_t d = 2 << (maxLevels - l);
  const int32_t c = l == 0 ? 1 : (1 << (l - 1)) + 1;
  return base / d - c;
}

// The tree and the trackers; what Create discards and Release frees.
void DropTreeAndTrackers(CvAssociativeMemory* am) {
  // AmFreeNode turns the nodes into spare entries, so a following Create with the same geometry
  // can reuse them and their descriptors.
  if (am->root != nullptr) {
    AmFreeNode(am, am->root);
    am->root = nullptr;
  }
  am->trackList.clear();  // each tracker deletes its user value
  am->hitList.clear();
}

}  // namespace

int32_t CvAssociativeMemory::GridX(int32_t level) const { return Grid(baseWidth, level, maxLevels); }
int32_t CvAssociativeMemory::GridY(int32_t level) const { return Grid(baseHeight, level, maxLevels); }

// The order matters: the tree goes to the spare entries first, and those pointers are dropped
// before the arena frees the storage behind them. With root null, Serialize refuses until the next
// Create.
void CvAssociativeMemory::Release(CvAssociativeMemory* am) {
  DropTreeAndTrackers(am);
  am->scratch.clear();
  am->levelSizes.clear();
  am->levelRects.clear();
  am->childRects.clear();
  am->spareEntries.clear();
  am->arena.Clear();
  // The integral image goes, so the image it was built from no longer counts as set.
  am->integral.release();
  am->image.release();
  am->mask.release();
  am->imageWidth = am->imageHeight = 0;
  am->lowerBound[0] = am->lowerBound[1] = am->upperBound[0] = am->upperBound[1] = 0.0f;
}

// Starts a new tree holding only a root. The steps build on each other: base sizes, level count,
// tables, window rectangles, and the root last, as its grid depends on the geometry. The image and
// mask are left alone.
void CvAssociativeMemory::Create(CvAssociativeMemory* am, int32_t width, int32_t height, int16_t levels) {
  DropTreeAndTrackers(am);
  const int32_t oldBaseWidth = am->baseWidth, oldBaseHeight = am->baseHeight, oldMaxLevels = am->maxLevels;
  am->windowWidth = std::max(width, 40);
  am->windowHeight = std::max(height, 40);
  // Windows of 40 and 64 both give 10 x 4 = 40; 80 gives 10 x 8 = 80. Several window sizes thus
  // share one base and its grids.
  am->baseWidth = 10 * PowerAbove(am->windowWidth / 10 / 2);
  am->baseHeight = 10 * PowerAbove(am->windowHeight / 10 / 2);
  am->levelBaseWidth = PowerAbove(am->baseWidth / 2);
  am->levelBaseHeight = PowerAbove(am->baseHeight / 2);
  const int32_t minBase = std::min(am->baseWidth, am->baseHeight);
  // Base 40: 40 / 6 = 6, whose base-2 logarithm is cut to 2, plus 1 makes 3 levels. The smaller
  // axis decides.
  am->maxLevels = static_cast<int16_t>(
      static_cast<int32_t>(std::log(static_cast<double>(static_cast<float>(minBase / 6))) / std::log(2.0)) + 1);
  // A level count below 1 cannot describe a tree: it selects the default like 0.
  if (levels > 0)
    am->levels = std::min(levels, am->maxLevels);
  else
    am->levels = minBase > 40 ? static_cast<int16_t>(am->maxLevels - 1) : am->maxLevels;

  // Grids depend only on the bases and maxLevels, so a change of levels alone may keep the spares.
  // Without this clearing, AmNewEntry could hand out a descriptor too small for its new grid.
  if (am->baseWidth != oldBaseWidth || am->baseHeight != oldBaseHeight || am->maxLevels != oldMaxLevels) {
    // The spare entries' descriptors were cut for other grids; none is in use now.
    am->spareEntries.clear();
    am->arena.Clear();
  }

  const size_t n = static_cast<size_t>(am->levels);
  // One row and one column above the deepest grid, for the larger probe of AmFindBestChild: 16 x
  // 16 values for base 40 with 3 levels.
  am->scratch.assign(static_cast<size_t>(am->GridX(am->levels) + 1) * static_cast<size_t>(am->GridY(am->levels) + 1),
                     0);
  am->levelSizes.assign(n + 1, {0, 0});
  am->levelRects.assign(n + 1, cv::Rect());
  am->childRects.assign(n, cv::Rect());
  for (size_t i = 0; i <= n; ++i) {
    const int32_t m = std::min(am->GridX(static_cast<int32_t>(i) + 1), am->GridY(static_cast<int32_t>(i) + 1));
    // Window sizes in base units, shrinking with depth: for base 40, where levelBaseWidth is 32,
    // they are 40, 36, 34 and 34.
    am->levelSizes[i] = {(m + 2) * am->levelBaseWidth / (m + 1), (m + 2) * am->levelBaseHeight / (m + 1)};
  }

  am->scanStepX = am->scanStepY = am->mergeRadius2 = 0;
  am->entryCount = 0;
  am->maxLevel = 0;
  am->descriptorBytes = 0;
  am->idCounter = 0;
  am->operationCount = 0;
  am->lastResult = 0;

  // For base 40 and 3 levels: 40 >> 3 = 5, and 40 / 5 = 8. maxLevels comes from the smaller base,
  // so neither shift reaches zero and the divisions hold.
  am->stepX = am->baseWidth / (am->baseWidth >> am->maxLevels);
  am->stepY = am->baseHeight / (am->baseHeight >> am->maxLevels);
  const int64_t gx = am->baseWidth + am->stepX, gy = am->baseHeight + am->stepY;
  // Half the squared diagonal of base plus step: for 40 x 40 with steps of 8, (2304 + 2304) / 2 =
  // 2304.
  am->trackGate = static_cast<int32_t>((gx * gx + gy * gy) / 2);
  am->stepX2 = static_cast<float>(am->stepX * am->stepX);
  am->stepY2 = static_cast<float>(am->stepY * am->stepY);
  const int64_t ww = am->windowWidth, wh = am->windowHeight;
  // A sixteenth of the window's squared diagonal: 3200 / 16 = 200 for 40 x 40.
  am->sizeGate = static_cast<int32_t>(static_cast<float>(ww * ww + wh * wh) * 0.0625f);
  am->lowerBound[0] = static_cast<float>(-am->stepX);
  am->lowerBound[1] = static_cast<float>(-am->stepY);
  am->upperBound[0] = static_cast<float>(am->stepX);
  am->upperBound[1] = static_cast<float>(am->stepY);

  SetWindowSize(am, am->windowWidth, am->windowHeight);

  CvAMNode* root = AmNewEntry(am, 0);
  // The root's grid is counted though it has no descriptor storage, because the blob keeps a place
  // for it.
  am->descriptorBytes += static_cast<uint32_t>(2 * root->gridX * root->gridY);
  am->entryCount += 1;
  root->id = ++am->idCounter;
  am->root = root;
}

// Scales the level tables to another window size without touching grids or entries, so the tree
// stays valid. windowWidth and windowHeight keep Create's values, and those are what a blob
// stores. After Release the tables are empty and the call does nothing.
void CvAssociativeMemory::SetWindowSize(CvAssociativeMemory* am, int32_t width, int32_t height) {
  if (am->levelRects.empty()) return;
  am->scaleX = static_cast<float>(width) / static_cast<float>(am->baseWidth);
  am->scaleY = static_cast<float>(height) / static_cast<float>(am->baseHeight);
  std::vector<cv::Rect>& r = am->levelRects;
  r[0].width = width;
  r[0].height = height;
  for (size_t i = 1; i < r.size(); ++i) {
    // Base 40 with a window of 80 has scale 2, so level 1 becomes 72 instead of 36.
    r[i].width = static_cast<int32_t>(static_cast<float>(am->levelSizes[i].first) * am->scaleX);
    r[i].height = static_cast<int32_t>(static_cast<float>(am->levelSizes[i].second) * am->scaleY);
    r[i].x = r[i].y = 0;
    // A level's x and y are the margin on each side around the next level's window, so they can be
    // set only once that size is known. The last level keeps 0.
    r[i - 1].x = (r[i - 1].width - r[i].width) >> 1;
    r[i - 1].y = (r[i - 1].height - r[i].height) >> 1;
  }
  for (int32_t k = 1; k <= am->levels; ++k) {
    const int32_t g = am->GridX(k), q = am->GridY(k);
    const cv::Rect& parent = r[static_cast<size_t>(k - 1)];
    // The part of the parent window that a child's grid covers at one of its offsets: g + 1 of g +
    // 2 boxes. At 40 x 40 and level 1 that is 4 x 40 / 5 = 32, placed at (40 - 32) / 2 = 4.
    const int32_t cw = static_cast<int32_t>(static_cast<int64_t>(g + 1) * parent.width / (g + 2));
    const int32_t ch = static_cast<int32_t>(static_cast<int64_t>(q + 1) * parent.height / (q + 2));
    am->childRects[static_cast<size_t>(k - 1)] =
        cv::Rect(((r[0].width - cw) >> 1) - (r[0].x >> 3), ((r[0].height - ch) >> 1) - (r[0].y >> 3), cw, ch);
  }
}

void CvAssociativeMemory::SetImage(CvAssociativeMemory* am, const cv::Mat* image, cv::Mat* mask) {
  // Everything is checked before anything is recorded, so a refused call leaves the
  // previous image, mask and integral image in effect together.
  if (image == nullptr || image->empty() || image->dims != 2) {
    AM_REPORT(kAmStatusInnerFailed, kSetImage, "Inner function failed.");
    return;
  }
  if (image->type() != CV_8UC1) {
    AM_REPORT(kAmStatusBadFormat, kSetImage, "Source images must have 8uC1 type");
    return;
  }
  if (mask != nullptr) {
    if (mask->empty() || mask->dims != 2) {
      AM_REPORT(kAmStatusInnerFailed, kSetImage, "Inner function failed.");
      return;
    }
    if (mask->type() != CV_8UC1) {
      AM_REPORT(kAmStatusBadFormat, kSetImage, "Mask images must have 8uC1 type");
      return;
    }
    if (mask->size() != image->size()) {
      AM_REPORT(kAmStatusBadSize, kSetImage, "Size of input image do not match to the mask image");
      return;
    }
  }
  try {
    if (mask != nullptr) {
      // Blurs the caller's mask in place, and the memory then shares its pixels. Since any nonzero
      // pixel counts as set, the blur widens the set area by up to 8 pixels; passing the same mask
      // again blurs it once more.
      cv::GaussianBlur(*mask, *mask, cv::Size(17, 17), 17.0, 17.0, cv::BORDER_REPLICATE);
      am->mask = *mask;
    } else if (!am->mask.empty() && am->mask.size() != image->size()) {
      // Writes read the mask at the image's coordinates: one of another size would
      // be read outside its pixels.
      am->mask.release();
    }
    am->image = *image;
    if (am->integral.empty() || am->imageWidth != image->cols || am->imageHeight != image->rows) {
      am->imageWidth = image->cols;
      am->imageHeight = image->rows;
      am->integral.release();
      // The extra row and column hold the zero sums at the top and left that BoxSum subtracts.
      am->integral.create(image->rows + 1, image->cols + 1, CV_32S);
    }
    cv::integral(*image, am->integral, CV_32S);
  } catch (const cv::Exception&) {
    // A size of 0 makes AmRectInImage refuse every rectangle, so nothing is read from an integral
    // that was not finished.
    am->image.release();
    am->integral.release();
    am->imageWidth = am->imageHeight = 0;
    AM_REPORT(kAmStatusInnerFailed, kSetImage, "Inner function failed.");
  }
}

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
