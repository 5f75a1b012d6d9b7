// The main window's own pictures: the eight 16 x 16 navigation toolbar pictures and the
// 32 x 32 window icon, drawn for this program.
#include "FramePictures.h"

#include <wx/bitmap.h>
#include <wx/icon.h>

namespace {

// This is XPM data: the first string gives width, height, number of colours and characters per
// pixel, then comes one string per colour and one per pixel row. "16 16 3 1" therefore needs 1 + 3
// + 16 = 20 strings, with 16 characters in each pixel row. The reader gets no array length and
// relies on this header, so the counts must change together with the rows. The space stands for
// None, which leaves those pixels transparent and lets the toolbar show through.
static const char* const kPreviousPicture[] = {
    "16 16 3 1",
    "  c None",
    "o c #1F3F8F",
    "# c #5F8FDF",
    "                ",
    "                ",
    "        o       ",
    "       oo       ",
    "      o#o       ",
    "     o###ooooo  ",
    "    o########o  ",
    "   o#########o  ",
    "   o#########o  ",
    "    o####ooooo  ",
    "     o##o       ",
    "      o#o       ",
    "       oo       ",
    "        o       ",
    "                ",
    "                "};

// An exact mirror image of kPreviousPicture: a pixel in column c there is in column 15 - c here,
// so the arrow's tip moves from column 3 to column 12. A change to one arrow needs the mirrored
// change in the other.
static const char* const kNextPicture[] = {
    "16 16 3 1",
    "  c None",
    "o c #1F3F8F",
    "# c #5F8FDF",
    "                ",
    "                ",
    "       o        ",
    "       oo       ",
    "       o#o      ",
    "  ooooo###o     ",
    "  o########o    ",
    "  o#########o   ",
    "  o#########o   ",
    "  ooooo####o    ",
    "       o##o     ",
    "       o#o      ",
    "       oo       ",
    "       o        ",
    "                ",
    "                "};

// The triangle's straight edge is column 4, and rows 2 to 13 read the same from top and bottom,
// with the tip in column 12 of rows 7 and 8.
static const char* const kPlayPicture[] = {
    "16 16 3 1",
    "  c None",
    "o c #1F6F1F",
    "# c #4FBF4F",
    "                ",
    "                ",
    "    o           ",
    "    oo          ",
    "    o#oo        ",
    "    o###oo      ",
    "    o#####o     ",
    "    o######oo   ",
    "    o######oo   ",
    "    o#####o     ",
    "    o###oo      ",
    "    o#oo        ",
    "    oo          ",
    "    o           ",
    "                ",
    "                "};

// The square fills rows and columns 3 to 12, which leaves three clear pixels on each side.
static const char* const kStopPicture[] = {
    "16 16 3 1",
    "  c None",
    "o c #7F1F1F",
    "# c #DF4F4F",
    "                ",
    "                ",
    "                ",
    "   oooooooooo   ",
    "   o########o   ",
    "   o########o   ",
    "   o########o   ",
    "   o########o   ",
    "   o########o   ",
    "   o########o   ",
    "   o########o   ",
    "   o########o   ",
    "   oooooooooo   ",
    "                ",
    "                ",
    "                "};

// It has the same two reds as kStopPicture, so only the shape tells the two buttons apart.
static const char* const kMarkInvalidPicture[] = {
    "16 16 3 1",
    "  c None",
    "o c #7F1F1F",
    "# c #DF4F4F",
    "                ",
    "                ",
    "  ##o      o##  ",
    "  ###o    o###  ",
    "  o###o  o###o  ",
    "   o###oo###o   ",
    "    o######o    ",
    "     o####o     ",
    "     o####o     ",
    "    o######o    ",
    "   o###oo###o   ",
    "  o###o  o###o  ",
    "  ###o    o###  ",
    "  ##o      o##  ",
    "                ",
    "                "};

// A ring in the two greens of kPlayPicture, broken near the top where the arrowhead sits.
static const char* const kReloadPicture[] = {
    "16 16 3 1",
    "  c None",
    "o c #1F6F1F",
    "# c #4FBF4F",
    "                ",
    "        #       ",
    "      ###       ",
    "    o####  o    ",
    "   o##### ##o   ",
    "   ##o ## o##   ",
    "  o#o   #  o#o  ",
    "  o#o      o#o  ",
    "  o#o      o#o  ",
    "  o#o      o#o  ",
    "   ##o    o##   ",
    "   o##oooo##o   ",
    "    o######o    ",
    "      oooo      ",
    "                ",
    "                "};

// Two more colours than the arrows, for the handle (h) and the sign in the lens (s), make this 1 +
// 5 + 16 = 22 strings.
static const char* const kZoomInPicture[] = {
    "16 16 5 1",
    "  c None",
    "o c #3F3F3F",
    "# c #DFEFFF",
    "h c #7F4F1F",
    "s c #000000",
    "                ",
    "    ooooo       ",
    "   oo###oo      ",
    "  oo#####oo     ",
    " oo###s###oo    ",
    " o####s####o    ",
    " o##sssss##o    ",
    " o####s####o    ",
    " oo###s###oo    ",
    "  oo#####ohh    ",
    "   oo###ohhhh   ",
    "    ooooohhhhh  ",
    "          hhhhh ",
    "           hhhhh",
    "            hhhh",
    "             hh "};

// This differs from kZoomInPicture in four pixels only: column 6 of rows 4, 5, 7 and 8 is lens
// here instead of sign, which turns the plus into a minus. Any other change to the glass belongs
// in both tables.
static const char* const kZoomOutPicture[] = {
    "16 16 5 1",
    "  c None",
    "o c #3F3F3F",
    "# c #DFEFFF",
    "h c #7F4F1F",
    "s c #000000",
    "                ",
    "    ooooo       ",
    "   oo###oo      ",
    "  oo#####oo     ",
    " oo#######oo    ",
    " o#########o    ",
    " o##sssss##o    ",
    " o#########o    ",
    " oo#######oo    ",
    "  oo#####ohh    ",
    "   oo###ohhhh   ",
    "    ooooohhhhh  ",
    "          hhhhh ",
    "           hhhhh",
    "            hhhh",
    "             hh "};

// The same format at 32 x 32: 1 + 5 + 32 = 38 strings. A green diamond from row 3 to row 28 holds
// a blue disc with a dark centre on a pale ground.
static const char* const kProgramIcon[] = {
    "32 32 5 1",
    "  c None",
    "g c #20B040",
    "w c #F0F0E0",
    "b c #3060C0",
    "k c #101020",
    "                                ",
    "                                ",
    "                                ",
    "               g                ",
    "              ggg               ",
    "             ggggg              ",
    "            gggwggg             ",
    "           gggwwwggg            ",
    "          gggwwwwwggg           ",
    "         gggbbbbbbbbgg          ",
    "        gggbbbbbbbbbbgg         ",
    "       gggbbbbbbbbbbbbgg        ",
    "      gggbbbbbkkkkbbbbbgg       ",
    "     gggwbbbbkkkkkkbbbbggg      ",
    "    gggwwbbbkkkkkkkkbbbwggg     ",
    "   gggwwwbbbkkkkkkkkbbbwwggg    ",
    "   gggwwwbbbkkkkkkkkbbbwwggg    ",
    "    gggwwbbbkkkkkkkkbbbwggg     ",
    "     gggwbbbbkkkkkkbbbbggg      ",
    "      gggbbbbbkkkkbbbbbgg       ",
    "       gggbbbbbbbbbbbbgg        ",
    "        gggbbbbbbbbbbgg         ",
    "         gggbbbbbbbbgg          ",
    "          gggwwwwwggg           ",
    "           gggwwwggg            ",
    "            gggwggg             ",
    "             ggggg              ",
    "              ggg               ",
    "               g                ",
    "                                ",
    "                                ",
    "                                "};


}  // namespace

// Builds a new bitmap from the table at each call. The tables are plain characters, so nothing of
// wxWidgets is created before a call, and a call needs the application object to exist already.
wxBitmap NavigationPicture(NavigationPictureId which) {
  switch (which) {
    case NavigationPictureId::Previous:
      return wxBitmap(kPreviousPicture);
    case NavigationPictureId::Next:
      return wxBitmap(kNextPicture);
    case NavigationPictureId::Play:
      return wxBitmap(kPlayPicture);
    case NavigationPictureId::Stop:
      return wxBitmap(kStopPicture);
    case NavigationPictureId::MarkInvalid:
      return wxBitmap(kMarkInvalidPicture);
    case NavigationPictureId::Reload:
      return wxBitmap(kReloadPicture);
    case NavigationPictureId::ZoomIn:
      return wxBitmap(kZoomInPicture);
    case NavigationPictureId::ZoomOut:
      return wxBitmap(kZoomOutPicture);
  }
  // Reached only by a value outside the cases above; the caller then gets a bitmap whose IsOk() is
  // false. Without a default label, compilers can warn when a new enumerator has no case.
  return wxNullBitmap;
}

wxIcon ProgramIcon() { return wxIcon(kProgramIcon); }
