/*
 * Makes cursors and icons from XPM pictures compiled into the program, so they need no image files
 * at run time. The public functions build a new wxImage from one of the tables; three of the
 * cursors go through CursorFrom, which attaches the pixel that does the pointing. The first string
 * of a table gives width, height, number of colours and characters per pixel, and the colour lines
 * and pixel rows after it must agree with it.
 */
#include "ViewArt.h"

#include <wx/imagbmp.h>

namespace ViewArt {

namespace {

// XPM pictures; "None" is the transparent colour.
static const char* const kCrossCursor[] = {
    "16 16 3 1",
    "  c None",
    "# c #000000",
    ". c #FFFFFF",
    "       #        ",
    "      #.#       ",
    "      #.#       ",
    "      #.#       ",
    "      #.#       ",
    "      #.#       ",
    " ######.######  ",
    "#.............# ",
    " ######.######  ",
    "      #.#       ",
    "      #.#       ",
    "      #.#       ",
    "      #.#       ",
    "      #.#       ",
    "       #        ",
    "                "
};

// The arrows span columns and rows 0 to 14, which puts their middle at (7, 7); the last column and
// row are blank.
static const char* const kMoveCursor[] = {
    "16 16 3 1",
    "  c None",
    "# c #000000",
    ". c #FFFFFF",
    "       #        ",
    "      #.#       ",
    "     #...#      ",
    "      #.#       ",
    "      #.#       ",
    "  #   #.#   #   ",
    " #.####.####.#  ",
    "#.............# ",
    " #.####.####.#  ",
    "  #   #.#   #   ",
    "      #.#       ",
    "      #.#       ",
    "     #...#      ",
    "      #.#       ",
    "       #        ",
    "                "
};

// This picture has 17 rows, one more than the others, so adding or removing a row must change the
// header too.
static const char* const kRotateCursor[] = {
    "16 17 3 1",
    "  c None",
    "# c #000000",
    ". c #FFFFFF",
    "                ",
    "                ",
    "     #######    ",
    "   ###.....###  ",
    "  ##..#####..## ",
    " ##..##   ##..##",
    " #..##     ##..#",
    " #.##       ##.#",
    " #.#         #.#",
    "##.###     ###.#",
    ".....#     #....",
    "#...##     ##...",
    "##.##       ##.#",
    " ###         ###",
    "                ",
    "                ",
    "                "
};

// The grey strokes have a white edge, which keeps the cross visible on dark ground.
static const char* const kInvalidMark[] = {
    "16 16 3 1",
    "  c None",
    ". c #FFFFFF",
    "o c #808080",
    "                ",
    " ....      .... ",
    " .oo..    ..oo. ",
    " ..oo..  ..oo.. ",
    "  ..oo....oo..  ",
    "   ..oo..oo..   ",
    "    ..oooo..    ",
    "     ..oo..     ",
    "    ..oooo..    ",
    "   ..oo..oo..   ",
    "  ..oo....oo..  ",
    " ..oo..  ..oo.. ",
    "..oo..    ..oo..",
    ".oo..      ..oo.",
    "....        ....",
    "                "
};

// Also serves as the pan cursor, so a change here shows in both.
static const char* const kPanIcon[] = {
    "16 16 3 1",
    "  c None",
    "o c #6B3E12",
    "s c #F2C79A",
    "                ",
    "     o  o       ",
    "    oso oso o   ",
    "    oso oso oso ",
    "  o oso oso oso ",
    " oso oso oso oso",
    " osooso oso oso ",
    " osssssssssssso ",
    " oosssssssssso  ",
    "  osssssssssso  ",
    "   ossssssssso  ",
    "   osssssssso   ",
    "    ossssssso   ",
    "     osssssso   ",
    "     oooooooo   ",
    "                "
};

// The 16 colours are None, black, white and thirteen blues, b to n, which run from dark at the top
// left to light at the bottom right.
static const char* const kTransformIcon[] = {
    "16 16 16 1",
    "  c None",
    "# c #000000",
    ". c #FFFFFF",
    "b c #21459F",
    "c c #244AA8",
    "d c #274EB1",
    "e c #2A53BA",
    "f c #2D57C3",
    "g c #305CCC",
    "h c #3360D5",
    "i c #3665DE",
    "j c #3969E7",
    "k c #3C6EF0",
    "l c #3F72F9",
    "m c #4277FF",
    "n c #457BFF",
    "                ",
    "                ",
    "  ##        ##  ",
    "  ############  ",
    "   #bcdeffgh#   ",
    "   #cdeffghi#   ",
    "   #def....j#   ",
    "   #ef.gh..k#   ",
    "   #ff.hi.kk#   ",
    "   #fgh.jkkl#   ",
    "   #ghijkklm#   ",
    "   #hijkklmn#   ",
    "  ############  ",
    "  ##        ##  ",
    "                ",
    "                "
};

// The pencil covers part of the green frame: the frame's pixels stop where the pencil's begin.
static const char* const kShapeEditIcon[] = {
    "16 16 6 1",
    "  c None",
    "# c #000000",
    "g c #00C000",
    "o c #A07010",
    "s c #E8C8A0",
    "y c #F0C020",
    "                ",
    " gggggggggg  ## ",
    " g        g #yy#",
    " g        g#yy#o",
    " g        #yy#o ",
    " g       #yy#o  ",
    " g      #yy#o   ",
    " g     #yy#o    ",
    " g    #yy#o     ",
    " g   #yy#o      ",
    " g   #y#o       ",
    " g  #ss#o       ",
    " g  #s#gggg     ",
    " gggg#g         ",
    "                ",
    "                "
};

// wxCursor takes its hot spot from these two image options, counted in pixels from the top left
// corner; without them that corner would do the pointing.
wxImage CursorFrom(const char* const* xpm, int hotX, int hotY) {
  wxImage image(xpm);
  image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, hotX);
  image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, hotY);
  return image;
}

}  // namespace

// (7, 7) is the white pixel where the two bars cross.
wxImage CrossCursor() { return CursorFrom(kCrossCursor, 7, 7); }

wxImage MoveCursor() { return CursorFrom(kMoveCursor, 7, 7); }

// (8, 8) lies in the open middle of the ring, so the spot pointed at stays uncovered.
wxImage RotateCursor() { return CursorFrom(kRotateCursor, 8, 8); }

wxImage PanCursor() { return PanIcon(); }

wxImage PanIcon() { return wxImage(kPanIcon); }

wxImage TransformIcon() { return wxImage(kTransformIcon); }

wxImage ShapeEditIcon() { return wxImage(kShapeEditIcon); }

wxImage InvalidMark() { return wxImage(kInvalidMark); }

}  // namespace ViewArt
