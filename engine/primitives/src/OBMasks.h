// Masks (kpfGrayscale images of the picture's size, non-zero marks the object) and
// the conversions between masks, outlines and rectangles. Masks made here hold
// only 0 and 255; every new image is a wrapper that owns its handle, owned by the caller.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "OBGeometry.h"
#include "OBImageMedia.h"
#include "OBShape.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

// Outline coordinates to pixels: half away from zero (2.5 gives 3, -2.5 gives -3).
int RoundOutlineCoordinate(double v);

void IsMaskEmpty(const Kestrel::Images::KImage* mask, KBool* pIsEmpty);
Kestrel::Images::KImage* CreateMaskFromShape(const Kestrel::Images::KImage* picture, const OBShape* shape);
void FillShapeMask(const OBShape* shape, IplImage* pFilledMask);
Kestrel::Images::KImage* EnhanceMask(const Kestrel::Images::KImage* mask);
void ConvexHullOfMask(const Kestrel::Images::KImage* mask, OBShape* shape, int32_t* pStatus);
void SetShapeToImageFrame(const Kestrel::Images::KImage* picture, OBShape* shape);
// Integer bounds of the outline cut to the picture; an outline wholly outside it
// gives an empty rectangle (width or height 0), never a negative one.
void GetShapeBoundsInImage(const Kestrel::Images::KImage* picture, const OBShape* shape, cv::Rect* pRect);
void FitSquareInRect(int x, int y, int width, int height, cv::Rect* pSquare);
// A mask without set pixels gives a box of zeros.
void MinAreaRectOfMask(const Kestrel::Images::KImage* mask, OBBox* pBox);
Kestrel::Images::KImage* CreateMaskOutsideBox(const Kestrel::Images::KImage* picture, const OBBox* box);
OBBox* GetImageFrameBox(const Kestrel::Images::KImage* picture, OBBox* pBox);

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
