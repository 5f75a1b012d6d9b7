// What the main frame's tool bar and the view take from the tools: labels, help texts,
// icons, and the cursors with their hot spots.
#include <gtest/gtest.h>

#include <memory>

#include <wx/imagbmp.h>

#include "DrawSelectionTool.h"
#include "PanTool.h"
#include "TransformTool.h"
#include "ViewArt.h"
#include "ViewFixture.h"

namespace {

// An image without a mask counts as opaque throughout, even where an alpha channel hides pixels: a
// 16 by 16 icon then gives 256.
int OpaquePixels(const wxImage& image) {
  int opaque = 0;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x) opaque += !image.HasMask() || !image.IsTransparent(x, y);
  return opaque;
}

TEST(ToolArt, EachToolHasItsLabelHelpAndA16By16Icon) {
  AlgoTest::ViewWindow window(wxSize(100, 100));
  PanTool pan(window.view);
  TransformTool transform(window.view);
  DrawSelectionTool edit(window.view);
  const struct {
    Tool* tool;
    const char* name;
    const char* description;
  } tools[] = {
      {&pan, "Pan Tool", "Allows panning the view"},
      {&transform, "Transform Tool", "Translate, Rotate, Scale shapes"},
      {&edit, "Shape Edit Tool", "Create or edit shapes"},
  };
  for (const auto& t : tools) {
    EXPECT_EQ(t.tool->GetName(), t.name);
    EXPECT_EQ(t.tool->GetDescription(), t.description);
    const wxImage icon = t.tool->GetIcon();
    ASSERT_TRUE(icon.IsOk()) << t.name;
    EXPECT_EQ(icon.GetSize(), wxSize(16, 16)) << t.name;
    // More than 40 visible pixels rules out a blank icon, and fewer than 256 one whose ground is
    // filled or has no mask.
    EXPECT_GT(OpaquePixels(icon), 40) << t.name;
    EXPECT_LT(OpaquePixels(icon), 16 * 16) << t.name << ": drawn on a transparent ground";
  }
}

TEST(ToolArt, CursorPicturesHaveTheirSizesAndHotSpots) {
  const struct {
    wxImage image;
    wxSize size;
    int hotX, hotY;
  } cursors[] = {
      {ViewArt::CrossCursor(), {16, 16}, 7, 7},
      {ViewArt::MoveCursor(), {16, 16}, 7, 7},
      {ViewArt::RotateCursor(), {16, 17}, 8, 8},
  };
  for (const auto& c : cursors) {
    ASSERT_TRUE(c.image.IsOk());
    EXPECT_EQ(c.image.GetSize(), c.size);
    // Hot spots travel as image options, which wxCursor reads when it is built from the image
    // below.
    EXPECT_EQ(c.image.GetOptionInt(wxIMAGE_OPTION_CUR_HOTSPOT_X), c.hotX);
    EXPECT_EQ(c.image.GetOptionInt(wxIMAGE_OPTION_CUR_HOTSPOT_Y), c.hotY);
    EXPECT_TRUE(wxCursor(c.image).IsOk());
  }
  // The pan cursor sets no hot spot, so the window system takes (0, 0).
  EXPECT_FALSE(ViewArt::PanCursor().HasOption(wxIMAGE_OPTION_CUR_HOTSPOT_X));
  EXPECT_EQ(ViewArt::InvalidMark().GetSize(), wxSize(16, 16));
}

TEST(ToolArt, ThePanToolShowsItsHandAndLeavesTheMouseToTheView) {
  AlgoTest::ViewWindow window(wxSize(200, 200));
  // The picture is 200 pixels larger than the view each way, which leaves room to scroll by the
  // whole drag below.
  auto picture = AlgoTest::SolidPicture(400, 400, 0, 0, 0);
  window.view->SetImage(picture.get());
  PanTool pan(window.view);
  ShapeList list;
  window.view->SetShapes(&list);
  const wxCursor before = window.view->GetCursor();
  window.view->SetTool(&pan);
  // Comparing the shared data pointers tells whether the view now holds another cursor object,
  // whatever either one looks like.
  EXPECT_NE(window.view->GetCursor().GetRefData(), before.GetRefData()) << "the tool's own hand";
  AlgoTest::SendMouse(window.view, wxEVT_LEFT_DOWN, wxPoint(100, 100));
  // The pointer goes 40 left and 30 up with the button held; the content follows it, so the view
  // start moves the opposite way, to (40, 30).
  AlgoTest::SendMouse(window.view, wxEVT_MOTION, wxPoint(60, 70), true);
  EXPECT_EQ(window.view->GetViewStart(), wxPoint(40, 30)) << "dragging pans";
  AlgoTest::SendMouse(window.view, wxEVT_LEFT_UP, wxPoint(60, 70));
  // The tool and the list are locals declared after the window and die before it, so the view
  // gives up both pointers while they are still valid.
  window.view->SetTool(nullptr);
  window.view->SetShapes(nullptr);
}

}  // namespace
