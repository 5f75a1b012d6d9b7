// The shape-edit tool driven by the mouse and key events the view receives: drawing
// polygons, closing and discarding them, and grabbing, inserting and moving vertices.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "DialogAnswers.h"
#include "DrawSelectionTool.h"
#include "Options.h"
#include "ViewFixture.h"

namespace {

using AlgoTest::Click;
using AlgoTest::DragTo;
using AlgoTest::Press;
using AlgoTest::SendKey;
using AlgoTest::SendMouse;
using Points = std::vector<wxPoint>;

// Index 2 is (120, 120); the closing edge, from the last vertex to the first, is the left side at
// x = 20.
const Points kSquare = {{20, 20}, {120, 20}, {120, 120}, {20, 120}};

// The tests share list_, the outlines the view shows, and tool_, which keeps the unfinished
// polygon and the grabbed vertex.
class ShapeEditTool : public AlgoTest::ToolOnPicture<DrawSelectionTool> {
 protected:
  void ClickAll(const Points& points) {
    for (const wxPoint& p : points) Click(view(), p);
  }
};

TEST_F(ShapeEditTool, AClickNearTheFirstPointClosesTheTriangle) {
  const struct {
    wxPoint fourth;
    size_t items;
    size_t polygonLeft;
  } cases[] = {
      {{10, 10}, 1, 0},
      {{12, 13}, 1, 0},  // within 4 pixels on both axes
      {{15, 10}, 0, 4},  // 5 away: a fourth point
      {{100, 13}, 0, 3}, // on another polygon point: nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "fourth click " << c.fourth.x << "," << c.fourth.y);
    // Clearing the items destroys the triangle that Selected points to, so Selected is reset with
    // them. Setting the list again must also drop an unfinished polygon: the third case leaves
    // four points behind, and the fourth expects to start from none.
    list_.Items.clear();
    list_.Selected = nullptr;
    view()->SetShapes(&list_);
    ClickAll({{10, 10}, {100, 10}, {100, 100}, c.fourth});
    EXPECT_EQ(list_.Items.size(), c.items);
    EXPECT_EQ(tool_->GetPolygon().size(), c.polygonLeft);
    if (c.items == 0) continue;
    ShapeItem* triangle = list_.Items.front().get();
    EXPECT_EQ(list_.Selected, triangle);
    // The closing click adds no point of its own, so even the one at (12, 13) leaves the first
    // vertex at (10, 10).
    EXPECT_EQ(triangle->GetPoints(), (Points{{10, 10}, {100, 10}, {100, 100}}));
    EXPECT_TRUE(triangle->Modified);
    EXPECT_FALSE(triangle->Changed) << "a new outline is drawn dotted";
    EXPECT_EQ(triangle->Id, 0);
  }
}

TEST_F(ShapeEditTool, TheNewTriangleIsDrawnDottedInTheActiveColour) {
  ClickAll({{10, 10}, {100, 10}, {100, 100}, {12, 13}});
  ASSERT_EQ(list_.Items.size(), 1u);
  const wxImage drawn = AlgoTest::Drawn(view(), wxSize(200, 200));
  // Along the top edge, away from the vertex marks: green with gaps.
  const int covered = AlgoTest::CountGreen(drawn, wxRect(20, 9, 70, 3));
  EXPECT_GT(covered, 20);
  EXPECT_LT(covered, 70 * 2) << "a dotted line leaves gaps";
}

TEST_F(ShapeEditTool, KeysCloseDiscardAndShortenThePolygon) {
  // Would end an unexpected dialog, which could otherwise block the test; the count of 0 further
  // down shows that none came.
  AlgoTest::DialogAnswers noDialog([](wxDialog* dialog) { dialog->EndModal(wxID_OK); });
  ClickAll({{10, 10}, {100, 10}});
  // SendKey returns false when the tool used the key and true when the key went on. Two points
  // make no outline, so Return discards them without a message.
  EXPECT_FALSE(SendKey(view(), WXK_RETURN)) << "Return with two points is handled";
  EXPECT_TRUE(tool_->GetPolygon().empty());
  EXPECT_TRUE(list_.Items.empty());

  ClickAll({{10, 10}, {100, 10}, {100, 100}});
  // Delete takes back only the last point, while Escape drops the whole polygon.
  EXPECT_FALSE(SendKey(view(), WXK_DELETE));
  EXPECT_EQ(tool_->GetPolygon(), (Points{{10, 10}, {100, 10}}));
  EXPECT_FALSE(SendKey(view(), WXK_ESCAPE));
  EXPECT_TRUE(tool_->GetPolygon().empty());

  ClickAll({{10, 10}, {100, 10}, {100, 100}});
  EXPECT_FALSE(SendKey(view(), WXK_RETURN));
  EXPECT_EQ(list_.Items.size(), 1u);
  EXPECT_EQ(noDialog.Count(), 0);

  // With no polygon and nothing grabbed the keys go on to the task.
  for (int key : {int(WXK_RETURN), int(WXK_ESCAPE), int(WXK_DELETE), int(WXK_BACK), int('A')}) EXPECT_TRUE(SendKey(view(), key)) << key;
}

TEST_F(ShapeEditTool, ACrossingPolygonIsReportedAndDiscarded) {
  AlgoTest::DialogAnswers answer([&](wxDialog* dialog) {
    EXPECT_EQ(dialog->GetTitle(), "Message");
    EXPECT_EQ(dialog->GetParent(), nullptr);
    dialog->EndModal(wxID_OK);
  });
  // The first edge and the third cross at (55, 55).
  ClickAll({{10, 10}, {100, 100}, {100, 10}, {10, 100}});  // a bow tie
  EXPECT_FALSE(SendKey(view(), WXK_RETURN));
  // Comparing the whole list also proves that the message came only once.
  EXPECT_EQ(answer.Texts, std::vector<wxString>{"Could not create selection. Selected area is invalid."});
  EXPECT_TRUE(list_.Items.empty());
  EXPECT_TRUE(tool_->GetPolygon().empty());
}

TEST_F(ShapeEditTool, APressBesideAnEdgeInsertsAVertexButNotOnTheClosingEdge) {
  ShapeItem* square = AlgoTest::AddOutline(list_, kSquare);
  view()->SetShapes(&list_);
  // The press is 3 pixels below the top edge, and the new vertex goes onto the edge itself, at
  // (70, 20). It lands between the vertices 0 and 1, so it becomes index 1 and is grabbed at once.
  Press(view(), wxPoint(70, 23));
  EXPECT_EQ(square->GetPoints(), (Points{{20, 20}, {70, 20}, {120, 20}, {120, 120}, {20, 120}}));
  EXPECT_EQ(tool_->GetGrabbedItem(), square);
  EXPECT_EQ(tool_->GetGrabbedIndex(), 1);
  EXPECT_TRUE(tool_->GetPolygon().empty());
  // Measured from the press at y = 23, the move would be -18 and the vertex would end at (70, 2).
  DragTo(view(), wxPoint(70, 5));
  // The drag is measured from the point on the edge, not from the press.
  EXPECT_EQ(square->GetPoints()[1], wxPoint(70, 5));

  Press(view(), wxPoint(23, 70));  // beside the edge from the last vertex to the first
  // The press counts as one on empty picture: it starts a new polygon and lets go of the vertex
  // grabbed before.
  EXPECT_EQ(square->GetPointCount(), 5);
  EXPECT_EQ(tool_->GetPolygon(), (Points{{23, 70}}));
  EXPECT_EQ(tool_->GetGrabbedItem(), nullptr);
}

TEST_F(ShapeEditTool, AGrabbedVertexMovesUnlessTheOutlineWouldTurnInvalid) {
  ShapeItem* square = AlgoTest::AddOutline(list_, kSquare);
  // A second, selected outline is needed to tell grabbing from selecting.
  ShapeItem* other = AlgoTest::AddOutline(list_, {{150, 150}, {190, 150}, {190, 190}});
  list_.Selected = other;
  view()->SetShapes(&list_);

  Press(view(), wxPoint(123, 116));  // within 4 of (120, 120)
  EXPECT_EQ(tool_->GetGrabbedItem(), square);
  EXPECT_EQ(tool_->GetGrabbedIndex(), 2);
  EXPECT_EQ(list_.Selected, other) << "grabbing does not select";
  // An existing vertex moves by the pointer's distance from the press: (123, 116) to (133, 126) is
  // (10, 10), which takes (120, 120) to (130, 130).
  DragTo(view(), wxPoint(133, 126));
  EXPECT_EQ(square->GetPoints()[2], wxPoint(130, 130));
  EXPECT_TRUE(square->Changed);

  // Onto its neighbour (120, 20): refused by the shape, the vertex stays.
  DragTo(view(), wxPoint(123, 16));
  // The pointer kept its offset of (3, -4) from the vertex, so (123, 16) stood for exactly (120,
  // 20), where two vertices would coincide.
  EXPECT_EQ(square->GetPoints()[2], wxPoint(130, 130));
  EXPECT_TRUE(tool_->GetPolygon().empty());

  // Delete takes the grabbed vertex out (a square keeps a triangle).
  EXPECT_FALSE(SendKey(view(), WXK_DELETE));
  EXPECT_EQ(square->GetPoints(), (Points{{20, 20}, {120, 20}, {20, 120}}));
}

TEST_F(ShapeEditTool, AGrabOfAnItemTheTaskTookOutIsForgotten) {
  AlgoTest::AddOutline(list_, kSquare);
  view()->SetShapes(&list_);
  Press(view(), wxPoint(20, 20));
  ASSERT_NE(tool_->GetGrabbedItem(), nullptr);
  // The learning task empties the list without the view telling the tool (Reload).
  list_.Items.clear();
  list_.Selected = nullptr;
  // The square no longer exists, so a grab still held would point to a destroyed item. Painting,
  // the Delete key, the drag and the double click each have to cope with that.
  AlgoTest::Drawn(view(), wxSize(200, 200));
  EXPECT_TRUE(SendKey(view(), WXK_DELETE)) << "nothing grabbed any more: the key goes on";
  DragTo(view(), wxPoint(40, 40));
  EXPECT_FALSE(SendMouse(view(), wxEVT_LEFT_DCLICK, AlgoTest::WindowPoint(view(), wxPoint(50, 50))));
}

TEST_F(ShapeEditTool, ConsumesTheOtherMouseEventsOnlyWhileItHasAList) {
  for (wxEventType type : {wxEVT_MOUSEWHEEL, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_MIDDLE_DOWN, wxEVT_LEFT_UP})
    EXPECT_FALSE(SendMouse(view(), type, wxPoint(50, 50))) << type;
  view()->SetShapes(nullptr);
  // Without a list the tool leaves events alone, and the view behind it gets them.
  EXPECT_TRUE(SendMouse(view(), wxEVT_MOUSEWHEEL, wxPoint(50, 50)));
  SendMouse(view(), wxEVT_LEFT_DOWN, wxPoint(50, 50));
  EXPECT_TRUE(window_->view->Panning()) << "the press reached the view's panning";
  SendMouse(view(), wxEVT_LEFT_UP, wxPoint(50, 50));
  EXPECT_TRUE(tool_->GetPolygon().empty());
}

TEST_F(ShapeEditTool, TheCursorShowsWhenThePointerIsOverAVertex) {
  AlgoTest::AddOutline(list_, kSquare);
  view()->SetShapes(&list_);
  AlgoTest::MoveTo(view(), wxPoint(50, 50));
  const wxCursor cross = view()->GetCursor();
  // (118, 22) is 2 pixels from the vertex (120, 20) on both axes, near enough to count as over it.
  AlgoTest::MoveTo(view(), wxPoint(118, 22));
  const wxCursor overVertex = view()->GetCursor();
  EXPECT_TRUE(cross.IsOk() && overVertex.IsOk());
  // Copies of a wxCursor share their reference data, so equal pointers mean the same cursor. The
  // last check therefore also requires the tool to use its cross again and not build a new one for
  // each move.
  EXPECT_NE(cross.GetRefData(), overVertex.GetRefData());
  AlgoTest::MoveTo(view(), wxPoint(60, 60));
  EXPECT_EQ(view()->GetCursor().GetRefData(), cross.GetRefData());
}

}  // namespace
