/*
 * Table-driven checks of which outlines count as polygons and which single-point edits a shape
 * accepts. The first table judges the closed outline through IsValid. The second asks the Can
 * methods about one edit on a fresh shape per row, and some edits are accepted there although the
 * closed outline would cross itself. The last test runs the Try methods in sequence on one shape,
 * so each step starts from the points the step before left behind.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "OBShape.h"

using Kestrel::Orbiscan::Internal::OBShape;

namespace {

// Builds with AddPoint rather than TryAddPoint, because the tables also need outlines with
// crossing edges or repeated points.
std::unique_ptr<OBShape> MakeShape(const std::vector<KPointD>& points) {
  auto s = std::make_unique<OBShape>();
  for (const KPointD& p : points) s->AddPoint(&p);
  return s;
}

// The rows pin the rule: at least three points, no two of them equal, and no contact between edges
// that are not neighbours. Winding does not matter. In the crossing quadrilateral, (0,0)-(1,1) and
// (1,0)-(0,1) meet at (0.5,0.5). The closing edge counts too: (6,2)-(0,0) cuts x = 4 at y = 1.33.
// The limit for equal neighbours lies between 1e-17 and 1e-15.
TEST(ShapeValidity, SimplePolygonRule) {
  struct Case {
    const char* name;
    std::vector<KPointD> points;
    bool valid;
  } cases[] = {
      {"no points", {}, false},
      {"two points", {{0, 0}, {1, 0}}, false},
      {"triangle", {{0, 0}, {1, 0}, {0, 1}}, true},
      {"unit square counter-clockwise", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
      {"unit square clockwise", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, true},
      {"crossing quadrilateral", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, false},
      {"vertex touching a far edge", {{0, 0}, {4, 0}, {4, 4}, {2, 4}, {2, 0}}, false},
      {"first and third coincide", {{0, 0}, {1, 0}, {0, 0}, {0, 1}}, false},
      {"last and first coincide", {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, false},
      {"neighbours 1e-17 apart coincide", {{0, 0}, {1e-17, 1e-17}, {0, 1}}, false},
      {"neighbours 1e-15 apart differ", {{0, 0}, {1e-15, 1e-15}, {0, 1}}, true},
      {"closing edge crosses", {{0, 0}, {4, 0}, {4, 4}, {6, 2}}, false},
      {"collinear overlap of far edges", {{0, 0}, {4, 0}, {4, 1}, {3, 0}, {3, -1}}, false},
      {"concave but simple", {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.valid, MakeShape(c.points)->IsValid() != 0) << c.name;
}

// Index means nothing for Add, and p means nothing for Remove. For a refused removal, take index
// 3, the corner (10,10): its neighbours are then joined by (10,0)-(0,10), which runs through the
// first point (5,5). A triangle is freer, since moving a corner is refused only when it lands on
// another corner.
TEST(ShapeValidity, EditPreChecks) {
  enum Op { Add, Remove, Insert, Set };
  struct Case {
    const char* name;
    std::vector<KPointD> points;
    Op op;
    int32_t index;
    KPointD p;
    bool allowed;
  } cases[] = {
      {"add to empty", {}, Add, 0, {5, 5}, true},
      {"add to one point", {{0, 0}}, Add, 0, {5, 5}, true},
      {"add the existing point", {{0, 0}}, Add, 0, {0, 0}, false},
      {"add folding back horizontally", {{0, 0}, {1, 0}}, Add, 0, {0.5, 0}, false},
      {"add straight on", {{0, 0}, {1, 0}}, Add, 0, {2, 0}, true},
      {"add folding back vertically", {{0, 0}, {0, 1}}, Add, 0, {0, 0.5}, false},
      {"add crossing the first edge", {{0, 0}, {4, 0}, {4, 4}}, Add, 0, {2, -1}, false},
      {"add ending on the first edge", {{0, 0}, {4, 0}, {4, 4}}, Add, 0, {2, 0}, false},
      {"add whose closing edge crosses", {{0, 0}, {4, 0}, {4, 4}}, Add, 0, {6, 2}, true},
      {"remove on four points", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, Remove, 1, {}, true},
      {"remove the first", {{5, 5}, {0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 2}}, Remove, 0, {}, true},
      {"remove the last", {{5, 5}, {0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 2}}, Remove, 5, {}, true},
      {"remove joining onto an edge", {{5, 5}, {0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 2}}, Remove, 3, {}, false},
      {"remove a free corner", {{0, 0}, {10, 0}, {10, 10}, {5, 2}, {0, 10}}, Remove, 2, {}, true},
      {"insert into empty", {}, Insert, 0, {1, 1}, true},
      {"insert onto a point", {{0, 0}, {4, 0}, {4, 4}}, Insert, 1, {4, 4}, false},
      {"insert into two points", {{0, 0}, {4, 0}}, Insert, 1, {2, 9}, true},
      {"insert first, clear", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, Insert, 0, {2, -1}, true},
      {"insert first, crossing", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, Insert, 0, {2, 5}, false},
      {"insert first, folding back", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, Insert, 0, {2, 0}, false},
      {"insert in the middle, clear", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, Insert, 2, {6, 2}, true},
      {"insert in the middle, crossing", {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 2}}, Insert, 2, {-1, 2}, false},
      {"set on a triangle anywhere", {{0, 0}, {4, 0}, {0, 4}}, Set, 0, {9, 9}, true},
      {"set on a triangle onto itself", {{0, 0}, {4, 0}, {0, 4}}, Set, 0, {0, 0}, true},
      {"set on a triangle onto another", {{0, 0}, {4, 0}, {0, 4}}, Set, 0, {0, 4}, false},
      {"set first, crossing", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, Set, 0, {2, 6}, false},
      {"set first, only the closing edge crosses", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, Set, 0, {5, 2}, true},
      {"set first, clear", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, Set, 0, {-1, -1}, true},
      {"set last, crossing", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, Set, 3, {2, -1}, false},
      {"set last, folding back", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, Set, 3, {4, 2}, false},
      {"set middle, crossing", {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 2}}, Set, 1, {-2, 3}, false},
      {"set middle, clear", {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 2}}, Set, 2, {5, 5}, true},
  };
  for (const Case& c : cases) {
    auto s = MakeShape(c.points);
    // Starts at 7, neither 0 nor 1, so a method that never writes its answer fails the row. The
    // comparison below also demands exactly 1 for yes, not just a nonzero value.
    KBool answer = 7;
    switch (c.op) {
      case Add: s->CanAddPoint(&c.p, &answer); break;
      case Remove: s->CanRemovePoint(c.index, &answer); break;
      case Insert: s->CanInsertPoint(c.index, &c.p, &answer); break;
      case Set: s->CanSetPoint(c.index, &c.p, &answer); break;
    }
    EXPECT_EQ(c.allowed ? 1 : 0, answer) << c.name;
  }
}

TEST(ShapeValidity, TryVariantsEditOnlyWhenAllowed) {
  auto s = MakeShape({{0, 0}, {4, 0}, {4, 4}});
  KBool done = 7;
  // From (4,4), the edge to (2,-1) cuts the first edge at x = 2.4, so the point is refused. The
  // edge to (6,2) touches nothing; only the way back to (0,0) would cross.
  const KPointD crossing{2, -1}, closing{6, 2};
  s->TryAddPoint(&crossing, &done);
  EXPECT_EQ(0, done);
  int32_t n = 0;
  s->GetPointCount(&n);
  EXPECT_EQ(3, n);
  // Accepted although the closed outline then crosses itself: the pre-checks see an open path.
  s->TryAddPoint(&closing, &done);
  EXPECT_EQ(1, done);
  s->GetPointCount(&n);
  EXPECT_EQ(4, n);
  EXPECT_FALSE(s->IsValid());

  // This is already point 1, so moving point 0 onto it would make a duplicate. X still being 0
  // afterwards shows that the refused edit left the shape alone.
  const KPointD onto{4, 0};
  s->TrySetPoint(0, &onto, &done);
  EXPECT_EQ(0, done);
  KPointD p{};
  s->GetPoint(0, &p);
  EXPECT_EQ(0.0, p.X);
  // Index 1 puts the point between (0,0) and (4,0). Its Y of 1 tells it from the old point 1,
  // whose Y is 0.
  const KPointD inside{2, 1};
  s->TryInsertPoint(1, &inside, &done);
  EXPECT_EQ(1, done);
  s->GetPoint(1, &p);
  EXPECT_EQ(1.0, p.Y);

  // Small shapes remove without a test, down to two points.
  auto tri = MakeShape({{0, 0}, {4, 0}, {0, 4}});
  // Two points are no valid polygon by the first table, yet the removal goes through: a granted
  // edit does not promise that IsValid holds afterwards.
  tri->TryRemovePoint(1, &done);
  EXPECT_EQ(1, done);
  tri->GetPointCount(&n);
  EXPECT_EQ(2, n);
}

}  // namespace
