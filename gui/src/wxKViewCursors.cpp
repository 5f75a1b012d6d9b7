/*
 * Builds the two hand cursors from character pictures. Each character becomes one pixel of an
 * image, a mask colour marks the transparent ones, and the finished image is converted to a
 * cursor.
 */
#include "wxKViewCursors.h"

#include <wx/image.h>

namespace Kestrel {
namespace Gui {

namespace {

// 16 x 16 pictures: ' ' transparent, '#' black outline, '.' white fill.
const char* const kOpenHand[16] = {
    "       ##       ",
    "   ## #..###    ",
    "  #..##..#..#   ",
    "  #..##..#..# # ",
    "   #..#..#..##.#",
    "   #..#..#..#..#",
    " ## #.......#..#",
    "#..##..........#",
    "#...#.........# ",
    " #............# ",
    "  #...........# ",
    "  #..........#  ",
    "   #.........#  ",
    "    #.......#   ",
    "     #......#   ",
    "     #......#   ",
};

const char* const kClosedHand[16] = {
    "                ",
    "                ",
    "                ",
    "    ## ## ##    ",
    "   #..#..#..##  ",
    "   #........#.# ",
    "    #.........# ",
    "   ##.........# ",
    "  #...........# ",
    "  #...........# ",
    "  #..........#  ",
    "   #.........#  ",
    "    #.......#   ",
    "     #......#   ",
    "     #......#   ",
    "                ",
};

// The picture must have 16 rows of at least 16 characters, since the loops index it without
// looking for a row's end. The hot spot counts from the top left pixel.
wxCursor CursorFromArt(const char* const art[16], int hotX, int hotY) {
  // Magenta stands for transparent; it never occurs in the two colours drawn.
  wxImage image(16, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      switch (art[y][x]) {
        case '#': image.SetRGB(x, y, 0, 0, 0); break;
        case '.': image.SetRGB(x, y, 255, 255, 255); break;
        // A character other than the two drawn ones becomes transparent, not just a blank.
        default: image.SetRGB(x, y, 255, 0, 255); break;
      }
    }
  }
  image.SetMaskColour(255, 0, 255);
  // The hot spot has to be on the image before the conversion, as wxCursor takes it from these
  // options.
  image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, hotX);
  image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, hotY);
  return wxCursor(image);
}

}  // namespace

// Both hands use the same hot spot, so the point under the mouse doesn't jump when a drag swaps
// one for the other.
wxCursor MakeOpenHandCursor() { return CursorFromArt(kOpenHand, 8, 8); }

wxCursor MakeClosedHandCursor() { return CursorFromArt(kClosedHand, 8, 8); }

}  // namespace Gui
}  // namespace Kestrel
