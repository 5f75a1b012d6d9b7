// Diagnostic drawing of outlines, boxes, text and histograms into OpenCV arrays.
// Colours are in OpenCV's channel order; nothing here checks its arguments.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "OBShape.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

// Pixel position of a drawn coordinate: half away from zero.
int DrawingCoordinate(double v);

void DrawShape(cv::Mat& dst, const OBShape& shape, const cv::Scalar& colour);
void DrawBox(cv::Mat& dst, OBBox box, const cv::Scalar& colour);
void DrawText(cv::Mat& dst, const char* text, double x, double y, const cv::Scalar& colour);
// hist: two-dimensional 32-bit float bins; bin (r, c) goes to pixel row r, column c.
void DrawHistogramGray(cv::Mat& dst, const cv::Mat& hist);
void DrawHistogramColored(const cv::Scalar colourMap[256], cv::Mat& dst, const cv::Mat& hist, bool blend);
void DrawHistogramArray(const cv::Scalar colourMap[256], cv::Mat& dst, const double* values, int32_t columns,
                        int32_t rows);
void DrawProfile(cv::Mat& dst, const int32_t* values, int32_t count, const int32_t* markers, int32_t markerCount);

// One image split into equal tiles with 5-pixel gaps; the tiles are views into it.
class ImageMosaic {
 public:
  ImageMosaic(int32_t tileWidth, int32_t tileHeight, int32_t columns, int32_t rows);

  int32_t Gap = 5;
  cv::Mat Image;               // 8-bit, 3 channels; empty when it could not be made
  std::vector<cv::Mat> Tiles;  // tile (r, c) at r * columns + c
};

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
