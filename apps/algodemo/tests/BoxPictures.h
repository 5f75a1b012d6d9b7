// The learned-box pictures of the shared data: the box alone and the box in a scene,
// and the box's outline as the user would draw it (the picture inset by 5 pixels).
#pragma once

#include <memory>
#include <vector>

#include <wx/gdicmn.h>

#include "wxKImage.h"

namespace AlgoTest {

// NULL when the file is not in the data folder.
std::unique_ptr<Kestrel::Images::wxKImage> LoadPicture(const char* name);
// The rectangle (left, top) .. (right, bottom) as four corners, clockwise from top-left.
std::vector<wxPoint> Rectangle(int left, int top, int right, int bottom);
std::vector<wxPoint> InsetOutline(const Kestrel::Images::wxKImage& image, int inset);
// The largest distance between an outline's corners and where the SIFT and RANSAC
// reference maps box.png's corners in box_in_scene.png (corner i to corner i); infinite
// when the outline is no quadrilateral or the reference finds nothing.
double DistanceToSceneReference(const std::vector<wxPoint>& outline);

}  // namespace AlgoTest
