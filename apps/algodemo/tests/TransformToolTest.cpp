// The transform tool driven by mouse events on the view: moving, scaling and turning the
// selected outline, selecting by a click, and keeping every vertex finite.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "OBShapeFlat.h"
#include "Options.h"
#include "TransformTool.h"
#include "ViewFixture.h"

namespace {

using AlgoTest::Click;
using AlgoTest::DragTo;
using AlgoTest::Press;
using AlgoTest::Release;
using AlgoTest::SendMouse;
using Points = std::vector<wxPoint>;

// Vertices 10 pixels from the centre (70, 70).
const Points kDiamond = {{80, 70}, {70, 80}, {60, 70}, {70, 60}};

std::vector<KPointD> RawPoints(const ShapeItem& item) {
  std::vector<KPointD> points(static_cast<size_t>(item.GetPointCount()));
  EXPECT_GE(OBShapeGetPoints(item.Shape->GetHandle(), points.data()), 0);
  return points;
}

class TransformToolTest : public AlgoTest::ToolOnPicture<TransformTool> {
 protected:
  ShapeItem* Selected(const Points& points) {
    ShapeItem* item = AlgoTest::AddOutline(list_, points);
    list_.Selected = item;
    view()->SetShapes(&list_);
    return item;
  }
  void Drag(const Points& path) {
    Press(view(), path.front());
    for (size_t i = 1; i < path.size(); ++i) DragTo(view(), path[i]);
    Release(view(), path.back());
  }
};

TEST_F(TransformToolTest, ADragInsideMovesTheOutlineByTheDrag) {
  ShapeItem* item = Selected({{40, 40}, {100, 40}, {100, 100}, {40, 100}});
  Drag({{70, 70}, {72, 71}, {75, 68}});
  EXPECT_EQ(tool_->GetMode(), TransformTool::ModeInside);
  EXPECT_EQ(item->GetPoints(), (Points{{45, 38}, {105, 38}, {105, 98}, {45, 98}}));
  EXPECT_TRUE(item->Changed);
}

TEST_F(TransformToolTest, ADragOnAVertexScalesAboutTheCentre) {
  const struct {
    Points path;
    Points expected;
  } cases[] = {
      {{{80, 70}, {90, 70}}, {{90, 70}, {70, 90}, {50, 70}, {70, 50}}},
      // Through the centre: that step is skipped and the next one measures from (80, 70),
      // so the outline still ends at twice its size.
      {{{80, 70}, {70, 70}, {90, 70}}, {{90, 70}, {70, 90}, {50, 70}, {70, 50}}},
      {{{80, 70}, {75, 70}}, {{75, 70}, {70, 75}, {65, 70}, {70, 65}}},
  };
  for (const auto& c : cases) {
    list_.Items.clear();
    ShapeItem* item = Selected(kDiamond);
    Drag(c.path);
    EXPECT_EQ(tool_->GetMode(), TransformTool::ModeVertex);
    EXPECT_EQ(item->GetPoints(), c.expected) << "path of " << c.path.size();
  }
}

TEST_F(TransformToolTest, ADragOutsideTurnsTheOutlineByTheSweptAngle) {
  ShapeItem* item = Selected(kDiamond);
  // From straight right of the centre to straight below it, in three steps: a quarter turn.
  Drag({{120, 70}, {110, 100}, {90, 115}, {70, 120}});
  EXPECT_EQ(tool_->GetMode(), TransformTool::ModeOutside);
  const std::vector<KPointD> points = RawPoints(*item);
  ASSERT_EQ(points.size(), 4u);
  // The vertex that pointed right now points down, where the pointer went.
  EXPECT_NEAR(points[0].X, 70.0, 1e-6);
  EXPECT_NEAR(points[0].Y, 80.0, 1e-6);
  EXPECT_NEAR(points[2].X, 70.0, 1e-6);
  EXPECT_NEAR(points[2].Y, 60.0, 1e-6);
}

TEST_F(TransformToolTest, ADragStartingOnTheCentreLeavesEveryVertexFinite) {
  // Every vertex lies within 4 pixels of the centre (71, 71), so a press there grabs one.
  ShapeItem* item = Selected({{70, 70}, {73, 70}, {70, 73}});
  ASSERT_EQ(item->GetCenter(), wxPoint(71, 71));
  Drag({{71, 71}, {90, 90}, {71, 71}, {100, 100}, {120, 90}});
  EXPECT_EQ(tool_->GetMode(), TransformTool::ModeVertex);
  for (const KPointD& point : RawPoints(*item)) {
    EXPECT_TRUE(std::isfinite(point.X) && std::isfinite(point.Y)) << point.X << "," << point.Y;
  }
  EXPECT_GT(item->GetPoints()[1].x - item->GetPoints()[0].x, 3) << "the steps away from the centre scaled it";
}

TEST_F(TransformToolTest, AClickSelectsTheContainingOutlineWithTheNearestCentre) {
  ShapeItem* big = AlgoTest::AddOutline(list_, {{10, 10}, {150, 10}, {150, 150}, {10, 150}});  // centre (80, 80)
  ShapeItem* small = AlgoTest::AddOutline(list_, {{100, 100}, {140, 100}, {140, 140}, {100, 140}});  // (120, 120)
  ShapeItem* apart = AlgoTest::AddOutline(list_, {{160, 160}, {190, 160}, {190, 190}, {160, 190}});
  view()->SetShapes(&list_);

  Click(view(), wxPoint(105, 105));
  EXPECT_EQ(list_.Selected, nullptr) << "nothing selected, nothing to start from";

  list_.Selected = apart;
  const struct {
    wxPoint at;
    ShapeItem* selected;
  } clicks[] = {
      {{105, 105}, small},  // in both; (120, 120) is nearer than (80, 80)
      {{95, 95}, big},      // outside the small one
      {{125, 125}, small},
      {{195, 20}, small},   // on no outline: the selection stays
      {{170, 170}, apart},
  };
  for (const auto& c : clicks) {
    Click(view(), c.at);
    EXPECT_EQ(list_.Selected, c.selected) << c.at.x << "," << c.at.y;
  }

  // A drag of more than one step is not a click.
  list_.Selected = big;
  Drag({{125, 125}, {126, 125}, {127, 125}});
  EXPECT_EQ(list_.Selected, big);
}

TEST_F(TransformToolTest, ConsumesTheWheelAndTheRightButtonOnlyWhileItHasAList) {
  view()->SetShapes(nullptr);
  EXPECT_TRUE(SendMouse(view(), wxEVT_MOUSEWHEEL, wxPoint(50, 50)));
  Selected(kDiamond);
  for (wxEventType type : {wxEVT_MOUSEWHEEL, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_MIDDLE_DOWN, wxEVT_LEFT_DCLICK})
    EXPECT_FALSE(SendMouse(view(), type, wxPoint(50, 50))) << type;
}

TEST_F(TransformToolTest, TheCursorTellsWhatAPressWouldDo) {
  Selected(kDiamond);
  const struct {
    wxPoint at;
    int mode;
  } cases[] = {{{70, 70}, TransformTool::ModeInside}, {{82, 68}, TransformTool::ModeVertex},
               {{150, 150}, TransformTool::ModeOutside}};
  std::vector<const wxObjectRefData*> cursors;
  for (const auto& c : cases) {
    EXPECT_EQ(tool_->HitTest(AlgoTest::WindowPoint(view(), c.at)), c.mode);
    AlgoTest::MoveTo(view(), c.at);
    cursors.push_back(view()->GetCursor().GetRefData());
  }
  EXPECT_NE(cursors[0], cursors[1]);
  EXPECT_NE(cursors[1], cursors[2]);
  EXPECT_NE(cursors[0], cursors[2]);
}

}  // namespace
