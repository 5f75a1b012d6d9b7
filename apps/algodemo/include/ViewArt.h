// The view's pictures drawn for this program: the tools' cursors and toolbar icons and
// the mark shown over a picture that was marked invalid.
#pragma once

#include <wx/image.h>

namespace ViewArt {

// Cursor pictures carry their hot spot in the image options "HotSpotX" and "HotSpotY";
// wxCursor(image) reads it from there.
// 16 x 16 white cross with a black outline; hot spot (7, 7).
wxImage CrossCursor();
// The cross with arrowheads at its four ends; hot spot (7, 7).
wxImage MoveCursor();
// 16 x 17 curved double arrow; hot spot (8, 8).
wxImage RotateCursor();
// The pan tool's icon, with no hot spot set, so it is (0, 0).
wxImage PanCursor();

// The 16 x 16 toolbar icons.
wxImage PanIcon();
wxImage TransformIcon();
wxImage ShapeEditIcon();

// 16 x 16 grey and white cross on a transparent background.
wxImage InvalidMark();

}  // namespace ViewArt
