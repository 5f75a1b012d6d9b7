/*
 * Exercises ShapeItem, an outline that can be edited, learned and drawn. Outlines are built
 * through CreateShape, which refuses invalid ones, and an edit that would make an outline invalid
 * is expected to be undone. Modified, NeedsUpdate and Changed record what an edit means for
 * learning and drawing, and the two Pop methods hand that information over once. The drawing tests
 * render an item into a small bitmap and count pixels of a given colour, so they depend on the
 * exact coordinates of kSquare.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include "OBShapeFlat.h"
#include "Options.h"
#include "ShapeItem.h"

namespace {

using Points = std::vector<wxPoint>;

// Sides of 60 around the centre (50, 50), with the top edge at y = 20. The expected centre, the
// hit tests and the sampled pixel areas below are all worked out from these numbers.
const Points kSquare = {{20, 20}, {80, 20}, {80, 80}, {20, 80}};
const Points kTriangle = {{10, 10}, {60, 10}, {30, 50}};

// The id 7 is the one PopUpdateId is expected to report later. The shape from CreateShape belongs
// to the caller and is passed on to the item. A null shape is reported with EXPECT, since gtest's
// ASSERT macros cannot be used in a function that returns a value.
std::unique_ptr<ShapeItem> Item(const Points& points, bool modified) {
  Kestrel::Orbiscan::wxOBShape* shape = ShapeItem::CreateShape(points);
  EXPECT_NE(shape, nullptr);
  return std::make_unique<ShapeItem>(7, 0.0, shape, modified);
}

struct Flags {
  bool modified, needsUpdate, changed;
  bool operator==(const Flags& o) const {
    return modified == o.modified && needsUpdate == o.needsUpdate && changed == o.changed;
  }
};
// gtest uses this to print the flags by name when a comparison fails. It has to stay in the
// namespace of Flags to be found.
std::ostream& operator<<(std::ostream& out, const Flags& f) {
  return out << "{modified " << f.modified << ", needsUpdate " << f.needsUpdate << ", changed " << f.changed << "}";
}
Flags FlagsOf(const ShapeItem& item) { return {item.Modified, item.NeedsUpdate, item.Changed}; }

// The closest point is kept within the segment: for (12, 0) it is the end (10, 0), at distance 2.
// A distance equal to the tolerance is still a hit, as with 3 against 3 and 4 against 4. The
// closest point is filled in on a miss as well, but a segment without length is no hit even for a
// point lying on it.
TEST(ShapeItemGeometry, SegmentHitFindsTheClosestPointWithinTheTolerance) {
  const struct {
    double x1, y1, x2, y2, px, py, tolerance;
    bool hit;
    double cx, cy;
  } cases[] = {
      {0, 0, 10, 0, 5, 3, 3, true, 5, 0},    // beside the middle, just inside
      {0, 0, 10, 0, 12, 0, 3, true, 10, 0},  // beyond the end: the end point counts
      {0, 0, 10, 0, -2, 1, 3, true, 0, 0},   // before the start
      {0, 0, 10, 0, 5, 3.5, 3, false, 5, 0}, // just outside
      {0, 0, 0, 10, 4, 5, 4, true, 0, 5},
  };
  for (const auto& c : cases) {
    wxPoint2DDouble closest(-99, -99);
    EXPECT_EQ(ShapeItem::SegmentHit(c.x1, c.y1, c.x2, c.y2, c.px, c.py, c.tolerance, &closest), c.hit)
        << c.px << "," << c.py;
    EXPECT_DOUBLE_EQ(closest.m_x, c.cx);
    EXPECT_DOUBLE_EQ(closest.m_y, c.cy);
  }
  wxPoint2DDouble untouched(-99, -99);
  EXPECT_FALSE(ShapeItem::SegmentHit(4, 4, 4, 4, 4, 4, 10, &untouched)) << "a segment of two equal points";
}

TEST(ShapeItemGeometry, CreateShapeRefusesOutlinesTheEngineCallsInvalid) {
  const struct {
    Points points;
    bool valid;
  } cases[] = {
      {kSquare, true},
      {kTriangle, true},
      {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}, false},  // edges cross
      {{{0, 0}, {10, 0}}, false},                     // too few points
      {{{0, 0}, {10, 0}, {10, 0}, {0, 10}}, false},   // two equal neighbours
  };
  for (const auto& c : cases) {
    // A refused outline comes back as null. An accepted one belongs to the caller, so the
    // unique_ptr frees it.
    std::unique_ptr<Kestrel::Orbiscan::wxOBShape> shape(ShapeItem::CreateShape(c.points));
    EXPECT_EQ(shape != nullptr, c.valid) << c.points.size() << " points";
  }
}

TEST(ShapeItemGeometry, PointsAreTruncatedTowardZero) {
  std::unique_ptr<ShapeItem> item = Item(kSquare, true);
  // Set through the engine's handle because the item's own points are integers. Rounding would
  // give (3, -3) and rounding down (2, -3); only cutting the fraction off gives (2, -2).
  const KPointD odd = {2.9, -2.9};
  ASSERT_GE(OBShapeSetPoint(item->Shape->GetHandle(), 0, &odd), 0);
  EXPECT_EQ(item->GetPoints(), (Points{{2, -2}, {80, 20}, {80, 80}, {20, 80}}));
  EXPECT_EQ(item->GetPointCount(), 4);
  EXPECT_EQ(Item(kSquare, true)->GetCenter(), wxPoint(50, 50));
  EXPECT_TRUE(Item(kSquare, true)->Contains(50, 50));
  EXPECT_TRUE(Item(kSquare, true)->Contains(20, 50)) << "on the outline";
  EXPECT_FALSE(Item(kSquare, true)->Contains(90, 50));
}

TEST(ShapeItemEdits, InvalidEditsAreUndoneAndLeaveTheFlags) {
  const Points kSquareMinusFirst = {{80, 20}, {80, 80}, {20, 80}};
  // MovePoint takes an offset: moving (20, 20) by (60, 0) lands on its neighbour (80, 20) and is
  // undone. InsertPoint(1, ...) puts the vertex between the first two corners, so (50, 100), below
  // the bottom edge, makes edges cross. AddPoint appends after the last corner, where (100, 50),
  // beyond the right edge, does the same.
  const struct {
    const char* name;
    Points start;
    void (*edit)(ShapeItem&);
    Points expected;  // empty: unchanged
  } cases[] = {
      {"remove from a triangle", kTriangle, [](ShapeItem& i) { i.RemovePoint(0); }, {}},
      {"remove from a square", kSquare, [](ShapeItem& i) { i.RemovePoint(0); }, kSquareMinusFirst},
      {"move onto the neighbour", kSquare, [](ShapeItem& i) { i.MovePoint(0, 60, 0); }, {}},
      {"move inside", kSquare, [](ShapeItem& i) { i.MovePoint(0, 5, 5); },
       {{25, 25}, {80, 20}, {80, 80}, {20, 80}}},
      {"insert a crossing vertex", kSquare, [](ShapeItem& i) { i.InsertPoint(1, 50, 100); }, {}},
      {"insert a vertex outward", kSquare, [](ShapeItem& i) { i.InsertPoint(1, 50, 0); },
       {{20, 20}, {50, 0}, {80, 20}, {80, 80}, {20, 80}}},
      {"add a crossing vertex", kSquare, [](ShapeItem& i) { i.AddPoint(100, 50); }, {}},
      {"add a vertex outward", kSquare, [](ShapeItem& i) { i.AddPoint(0, 50); },
       {{20, 20}, {80, 20}, {80, 80}, {20, 80}, {0, 50}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts unmodified, as if already learned. That is why a successful edit sets NeedsUpdate
    // along with the other two flags.
    std::unique_ptr<ShapeItem> item = Item(c.start, false);
    c.edit(*item);
    if (c.expected.empty()) {
      EXPECT_EQ(item->GetPoints(), c.start);
      EXPECT_EQ(FlagsOf(*item), (Flags{false, false, false}));
    } else {
      EXPECT_EQ(item->GetPoints(), c.expected);
      EXPECT_EQ(FlagsOf(*item), (Flags{true, true, true}));
    }
  }
}

TEST(ShapeItemEdits, FlagsFollowTheLearningCycle) {
  std::unique_ptr<ShapeItem> item = Item(kSquare, true);
  int32_t id = -1;
  Kestrel::Orbiscan::wxOBShape* shape = nullptr;
  // Points at something beforehand, so the null found after PopModifiedShape shows that the call
  // wrote it.
  void* extra = &id;

  item->Translate(1, 1);  // a new outline edited: nothing learned to replace
  EXPECT_EQ(FlagsOf(*item), (Flags{true, false, true}));
  EXPECT_FALSE(item->PopUpdateId(&id));
  // Taking the shape clears Modified, and this is what makes the next edit count as a change to
  // something learned. The item keeps the shape; the caller gets the same pointer and must not
  // free it.
  EXPECT_TRUE(item->PopModifiedShape(&shape, &extra));
  EXPECT_EQ(shape, item->Shape);
  EXPECT_EQ(extra, nullptr);
  EXPECT_FALSE(item->PopModifiedShape(&shape, &extra)) << "taken once";

  item->Scale(1.5);  // learned, then edited: the old version must go
  EXPECT_EQ(FlagsOf(*item), (Flags{true, true, true}));
  item->Rotate(0.1);
  EXPECT_EQ(FlagsOf(*item), (Flags{true, true, true}));
  EXPECT_TRUE(item->PopUpdateId(&id));
  EXPECT_EQ(id, 7);
  EXPECT_FALSE(item->PopUpdateId(&id));
  // (81, 21) scaled about the origin to (121.5, 31.5), rotated by 0.1 about (76.5, 76.5).
  EXPECT_EQ(item->GetPoints()[1], wxPoint(125, 36));
}

// Draws the item into a white 100 x 100 memory bitmap through a graphics context.
wxImage Drawn(const ShapeItem& item, bool selected) {
  wxBitmap bitmap(100, 100, 24);
  {
    // The inner scope ends the graphics context and then the DC before the bitmap is read, so the
    // drawing is finished and the bitmap released by then.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    item.Draw(gc.get(), selected);
  }
  return bitmap.ConvertToImage();
}

// The tolerance leaves room for smoothed edges. Green and yellow still cannot be confused, as
// their red values are 255 apart.
bool Near(const wxImage& image, int x, int y, const wxColour& colour) {
  const int tolerance = 60;
  return std::abs(image.GetRed(x, y) - colour.Red()) < tolerance &&
         std::abs(image.GetGreen(x, y) - colour.Green()) < tolerance &&
         std::abs(image.GetBlue(x, y) - colour.Blue()) < tolerance;
}

// How many columns of the top edge's middle (x 30..70, rows 19..20) show the colour.
int TopEdgeCoverage(const wxImage& image, const wxColour& colour) {
  int covered = 0;
  // A line at y = 20 may fall on either row, so one match is enough for a column. The range has 41
  // columns and stays clear of the vertex marks at the corners.
  for (int x = 30; x <= 70; ++x) covered += Near(image, x, 19, colour) || Near(image, x, 20, colour);
  return covered;
}

int CountNear(const wxImage& image, const wxRect& area, const wxColour& colour) {
  int count = 0;
  // GetBottom and GetRight are the last row and column inside the rectangle, so a 30 x 30 area
  // gives exactly 900 pixels.
  for (int y = area.GetTop(); y <= area.GetBottom(); ++y)
    for (int x = area.GetLeft(); x <= area.GetRight(); ++x) count += Near(image, x, y, colour);
  return count;
}

TEST(ShapeItemDrawing, SelectionPicksTheColourAndAnEditMakesTheLineSolid) {
  // The outline colours come from this global, so it is put back to green and yellow whatever ran
  // before.
  g_options = Options();
  const wxColour green(0, 255, 0), yellow(255, 255, 0);
  std::unique_ptr<ShapeItem> item = Item(kSquare, true);
  // Lies well inside the outline and around its centre, so only a label can leave marks in it.
  const wxRect middle(35, 35, 30, 30);

  const wxImage selectedDotted = Drawn(*item, true);
  const wxImage otherDotted = Drawn(*item, false);
  EXPECT_GT(TopEdgeCoverage(selectedDotted, green), 5);
  EXPECT_LT(TopEdgeCoverage(selectedDotted, green), 36) << "a dotted line has gaps";
  EXPECT_EQ(TopEdgeCoverage(selectedDotted, yellow), 0);
  EXPECT_GT(TopEdgeCoverage(otherDotted, yellow), 5);
  EXPECT_EQ(TopEdgeCoverage(otherDotted, green), 0);
  EXPECT_EQ(CountNear(otherDotted, middle, *wxWHITE), 30 * 30) << "no label, no text";
  EXPECT_TRUE(Near(otherDotted, 17, 17, yellow)) << "a vertex mark's corner";

  // A move by nothing still counts as an edit. The item was created as modified and drawn dotted,
  // so it is the edit that makes the line solid, covering all 41 columns.
  item->Translate(0, 0);
  EXPECT_EQ(TopEdgeCoverage(Drawn(*item, true), green), 41) << "solid once edited";

  // The label sits at the centre, in the active colour over a black shadow, selected or not.
  item->Label = "box (87)";
  // Drawn unselected, the outline is yellow, so green pixels in the middle can only come from the
  // label.
  const wxImage labelled = Drawn(*item, false);
  EXPECT_GT(CountNear(labelled, middle, green), 5);
  EXPECT_GT(CountNear(labelled, middle, *wxBLACK), 5);
  EXPECT_EQ(CountNear(labelled, wxRect(22, 22, 10, 10), green), 0) << "the label stays near the centre";
}

}  // namespace
