// The image view in a real window: what the derived view is handed to draw with, and
// the pan, wheel and menu gestures as events the window system would deliver.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <wx/brush.h>
#include <wx/frame.h>
#include <wx/pen.h>
#include <wx/graphics.h>
#include <wx/sizer.h>

#include "GuiTest.h"
#include "BoxScene.h"
#include "TestData.h"
#include "wxKView.h"

using Kestrel::Gui::wxKView;

namespace {

// A view that draws a picture (or a grey block) and an optional green outline, and
// notes the transform it was handed.
class TestView : public wxKView {
 public:
  explicit TestView(wxWindow* parent) : wxKView(parent, -1) {}

  void Show(const wxImage& picture) {
    m_bitmap = wxBitmap(picture);
    SetImageSize(picture.GetWidth(), picture.GetHeight());
  }
  void ShowBlock(int width, int height) {
    m_bitmap = wxBitmap();
    SetImageSize(width, height);
  }
  void SetOutline(const std::vector<wxPoint2DDouble>& outline) { m_outline = outline; }

  void DrawView(wxGraphicsContext* gc) override {
    ++draws;
    gc->GetTransform().Get(&a, &b, &c, &d, &tx, &ty);
    if (m_bitmap.IsOk()) {
      gc->DrawBitmap(m_bitmap, 0, 0, m_imageWidth, m_imageHeight);
    } else {
      gc->SetBrush(wxBrush(wxColour(90, 90, 90), wxBRUSHSTYLE_SOLID));
      gc->DrawRectangle(0, 0, m_imageWidth, m_imageHeight);
    }
    if (m_outline.size() > 1) {
      gc->SetPen(wxPen(wxColour(0, 255, 0), 3, wxPENSTYLE_SOLID));
      wxGraphicsPath path = gc->CreatePath();
      path.MoveToPoint(m_outline[0]);
      for (size_t i = 1; i < m_outline.size(); ++i) path.AddLineToPoint(m_outline[i]);
      path.CloseSubpath();
      gc->StrokePath(path);
    }
  }

  double Zoom() const { return m_zoom; }
  wxRect ImageRect() const { return GetImageRect(); }
  bool Panning() const { return m_panning; }
  const wxCursor& HandCursor() const { return m_handCursor; }
  const wxCursor& GrabCursor() const { return m_grabCursor; }
  wxMenu* ContextMenu() const { return m_contextMenu; }
  // The size last asked for (GetVirtualSize reports at least the client size).
  wxSize VirtualArea() const { return m_virtualSize; }

  int draws = 0;
  double a = 0, b = 0, c = 0, d = 0, tx = 0, ty = 0;

 private:
  wxBitmap m_bitmap;
  std::vector<wxPoint2DDouble> m_outline;
};

// A frame without decorations at (0, 0) whose only child is the view; the view's
// client size is whatever the frame leaves after the border.
class ViewWindow {
 public:
  explicit ViewWindow(const wxSize& frameClient) {
    frame = new wxFrame(nullptr, wxID_ANY, "view", wxPoint(0, 0), wxDefaultSize);
    view = new TestView(frame);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->SetClientSize(frameClient);
    frame->Show();
    KGuiTest::PumpUntil([&] { return view->IsShownOnScreen() && view->GetClientSize().x > 0; }, 3000);
    KGuiTest::PumpEvents(200);
  }
  ~ViewWindow() {
    frame->Destroy();
    KGuiTest::PumpEvents(50);
  }
  // Repaints the view; true once the paint reached DrawView.
  bool Repaint() {
    int before = view->draws;
    view->Refresh();
    view->Update();
    return KGuiTest::PumpUntil([&] { return view->draws > before; }, 2000);
  }

  wxFrame* frame;
  TestView* view;
};

wxMouseEvent Mouse(wxEventType type, wxWindow* target, int x, int y, bool leftHeld) {
  wxMouseEvent event(type);
  event.SetEventObject(target);
  event.SetId(target->GetId());
  event.m_x = x;
  event.m_y = y;
  event.m_leftDown = leftHeld;
  return event;
}

wxMouseEvent Wheel(wxWindow* target, int rotation, bool ctrl) {
  wxMouseEvent event = Mouse(wxEVT_MOUSEWHEEL, target, 10, 10, false);
  event.m_wheelRotation = rotation;
  event.m_wheelDelta = 120;
  event.m_linesPerAction = 3;
  event.SetControlDown(ctrl);
  return event;
}

// Sends an event to the view as the window system would and says whether some handler
// passed it on (called Skip) to the ordinary processing.
bool Deliver(wxWindow* target, wxEvent& event) {
  target->GetEventHandler()->ProcessEvent(event);
  return event.GetSkipped();
}

void ChooseMenu(TestView* view, int id) {
  wxCommandEvent event(wxEVT_MENU, id);
  event.SetEventObject(view->ContextMenu());
  view->GetEventHandler()->ProcessEvent(event);
}

TEST(WxKView, StartsWithItsMenuCursorsAndScrollRate) {
  ViewWindow window(wxSize(320, 240));
  TestView* view = window.view;
  EXPECT_EQ(view->GetName(), "panel");
  EXPECT_EQ(view->Zoom(), 1.0);
  EXPECT_FALSE(view->Panning());
  EXPECT_EQ(view->GetBackgroundStyle(), wxBG_STYLE_PAINT);
  EXPECT_TRUE(view->HasFlag(wxHSCROLL) && view->HasFlag(wxVSCROLL) && view->HasFlag(wxFULL_REPAINT_ON_RESIZE));
  int rateX = 0, rateY = 0;
  view->GetScrollPixelsPerUnit(&rateX, &rateY);
  EXPECT_EQ(rateX, 1);
  EXPECT_EQ(rateY, 1);
  ASSERT_TRUE(view->HandCursor().IsOk());
  ASSERT_TRUE(view->GrabCursor().IsOk());
  EXPECT_EQ(view->GetCursor().GetRefData(), view->HandCursor().GetRefData());

  wxMenu* menu = view->ContextMenu();
  ASSERT_NE(menu, nullptr);
  const struct { int id; const char* label; } items[] = {
      {6000, "Zoom to fit"}, {6001, "Zoom 50%"}, {6002, "Zoom 100%"}, {6003, "Zoom 200%"}};
  ASSERT_EQ(menu->GetMenuItemCount(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    wxMenuItem* item = menu->FindItemByPosition(i);
    EXPECT_EQ(item->GetId(), items[i].id);
    EXPECT_EQ(item->GetItemLabelText(), items[i].label);
    EXPECT_EQ(item->GetKind(), wxITEM_NORMAL);
  }
}

TEST(WxKView, DrawViewGetsTheTranslatedAndScaledContext) {
  ViewWindow window(wxSize(302, 302));
  TestView* view = window.view;
  wxSize client = view->GetClientSize();
  ASSERT_EQ(client, wxSize(300, 300)) << "the view's border should take one pixel a side";
  view->ShowBlock(200, 100);
  ChooseMenu(view, wxKView::ID_ZOOM_50);
  ASSERT_TRUE(window.Repaint());
  EXPECT_DOUBLE_EQ(view->a, 0.5);
  EXPECT_DOUBLE_EQ(view->d, 0.5);
  EXPECT_DOUBLE_EQ(view->b, 0.0);
  EXPECT_DOUBLE_EQ(view->c, 0.0);
  EXPECT_DOUBLE_EQ(view->tx, 100.0);
  EXPECT_DOUBLE_EQ(view->ty, 125.0);
  EXPECT_EQ(view->ImageRect(), wxRect(100, 125, 100, 50));

  // An empty picture still paints, fits at 1.0 and leaves only the margins to scroll.
  view->ShowBlock(0, 0);
  ChooseMenu(view, wxKView::ID_ZOOM_FIT);
  EXPECT_TRUE(window.Repaint());
  EXPECT_EQ(view->Zoom(), 1.0);
  EXPECT_EQ(view->VirtualArea(), wxSize(10, 10));
  EXPECT_DOUBLE_EQ(view->a, 1.0);
}

TEST(WxKView, MenuCommandsSetTheirZoomsAndFitUsesTheClientArea) {
  ViewWindow window(wxSize(212, 112));
  TestView* view = window.view;
  ASSERT_EQ(view->GetClientSize(), wxSize(210, 110));
  view->ShowBlock(90, 40);
  const struct { int id; double zoom; } commands[] = {
      {wxKView::ID_ZOOM_200, 2.0}, {wxKView::ID_ZOOM_50, 0.5}, {wxKView::ID_ZOOM_FIT, 2.1}, {wxKView::ID_ZOOM_100, 1.0}};
  for (const auto& command : commands) {
    SCOPED_TRACE(command.id);
    ChooseMenu(view, command.id);
    EXPECT_DOUBLE_EQ(view->Zoom(), command.zoom);
  }
  ChooseMenu(view, wxKView::ID_ZOOM_FIT);
  EXPECT_EQ(view->ImageRect().GetSize(), wxSize(189, 84));
}

TEST(WxKView, LeftDragPansByTheMouseDeltaAndSwapsCursors) {
  ViewWindow window(wxSize(202, 202));
  TestView* view = window.view;
  view->ShowBlock(1000, 800);
  ChooseMenu(view, wxKView::ID_ZOOM_100);
  KGuiTest::PumpEvents(50);
  view->Scroll(100, 50);
  ASSERT_EQ(view->GetViewStart(), wxPoint(100, 50));

  // Motion before any press does nothing.
  wxMouseEvent stray = Mouse(wxEVT_MOTION, view, 10, 10, true);
  Deliver(view, stray);
  EXPECT_EQ(view->GetViewStart(), wxPoint(100, 50));

  wxMouseEvent down = Mouse(wxEVT_LEFT_DOWN, view, 150, 120, true);
  EXPECT_FALSE(Deliver(view, down));
  EXPECT_TRUE(view->Panning());
  EXPECT_EQ(view->GetCursor().GetRefData(), view->GrabCursor().GetRefData());
  wxMouseEvent drag = Mouse(wxEVT_MOTION, view, 110, 90, true);
  Deliver(view, drag);
  EXPECT_EQ(view->GetViewStart(), wxPoint(140, 80));
  // Dragging back one pixel past the start ends at the top-left edge (Scroll would
  // read the position -1 as "stay").
  wxMouseEvent back = Mouse(wxEVT_MOTION, view, 251, 171, true);
  Deliver(view, back);
  EXPECT_EQ(view->GetViewStart(), wxPoint(0, 0));
  // Without a button held the motion is not a drag.
  wxMouseEvent hover = Mouse(wxEVT_MOTION, view, 50, 50, false);
  Deliver(view, hover);
  EXPECT_EQ(view->GetViewStart(), wxPoint(0, 0));

  wxMouseEvent up = Mouse(wxEVT_LEFT_UP, view, 50, 50, false);
  Deliver(view, up);
  EXPECT_FALSE(view->Panning());
  EXPECT_EQ(view->GetCursor().GetRefData(), view->HandCursor().GetRefData());
  wxMouseEvent after = Mouse(wxEVT_MOTION, view, 0, 0, true);
  Deliver(view, after);
  EXPECT_EQ(view->GetViewStart(), wxPoint(0, 0));
}

TEST(WxKView, CtrlWheelZoomsByStepsAndThePlainWheelIsPassedOn) {
  ViewWindow window(wxSize(202, 202));
  TestView* view = window.view;
  view->ShowBlock(400, 400);
  wxMouseEvent in = Wheel(view, 120, true);
  EXPECT_FALSE(Deliver(view, in));
  EXPECT_DOUBLE_EQ(view->Zoom(), 1.1);
  wxMouseEvent out = Wheel(view, -120, true);
  EXPECT_FALSE(Deliver(view, out));
  EXPECT_DOUBLE_EQ(view->Zoom(), 1.1 * 0.9);
  // A fraction of a notch is taken but changes nothing.
  wxMouseEvent small = Wheel(view, 60, true);
  EXPECT_FALSE(Deliver(view, small));
  EXPECT_DOUBLE_EQ(view->Zoom(), 1.1 * 0.9);
  // Without Ctrl the wheel scrolls in the ordinary way.
  wxMouseEvent plain = Wheel(view, 120, false);
  EXPECT_TRUE(Deliver(view, plain));
  EXPECT_DOUBLE_EQ(view->Zoom(), 1.1 * 0.9);

  for (int i = 0; i < 60; ++i) {
    wxMouseEvent step = Wheel(view, 120, true);
    Deliver(view, step);
  }
  EXPECT_EQ(view->Zoom(), 5.0);
  // The zoom keeps the picture's middle in the middle of the window.
  wxSize client = view->GetClientSize();
  EXPECT_EQ(view->GetViewStart(), wxPoint((2000 - client.x) / 2, (2000 - client.y) / 2));
  for (int i = 0; i < 60; ++i) {
    wxMouseEvent step = Wheel(view, -120, true);
    Deliver(view, step);
  }
  EXPECT_EQ(view->Zoom(), 0.05);
  EXPECT_EQ(view->GetViewStart(), wxPoint(0, 0));
}

// True when a strongly green pixel lies within `radius` of `centre` on the screen.
bool GreenNear(const wxImage& screen, wxPoint centre, int radius) {
  for (int y = centre.y - radius; y <= centre.y + radius; ++y)
    for (int x = centre.x - radius; x <= centre.x + radius; ++x) {
      if (x < 0 || y < 0 || x >= screen.GetWidth() || y >= screen.GetHeight()) continue;
      if (screen.GetGreen(x, y) > 200 && screen.GetRed(x, y) < 80 && screen.GetBlue(x, y) < 80) return true;
    }
  return false;
}

TEST(WxKView, ShowsTheSceneWithTheBoxOutlineOnScreen) {
  KTEST_REQUIRE_DATA(scenePath, "box_in_scene.png");
  std::unique_ptr<KGuiTest::BoxScene> box = KGuiTest::BoxScene::Load();
  if (!box) GTEST_SKIP() << "box.png not in the test data";
  const std::vector<cv::Point2f> reference = box->ReferenceCorners();
  ASSERT_EQ(reference.size(), 4u);
  // The outline the engine wrappers find for the box learned from its own picture.
  box->LearnAndAdd();
  ASSERT_TRUE(box->engine->GetRecognition()->Recognize(box->scene.get()));
  ASSERT_EQ(box->engine->GetRecognition()->GetRecognitionDetails()->GetCount(), 1);
  const std::vector<KPointD> found =
      KGuiTest::PointsOf(*box->engine->GetRecognition()->GetRecognitionDetails()->Get(0)->GetShape());
  ASSERT_LT(KGuiTest::CornerDistance(found, reference), 10.0);
  wxImage scene(wxString::FromUTF8(scenePath.c_str()), wxBITMAP_TYPE_PNG);
  ASSERT_TRUE(scene.IsOk());

  ViewWindow window(wxSize(1002, 602));
  TestView* view = window.view;
  view->SetBackgroundColour(wxColour(40, 40, 120));
  view->Show(scene);
  std::vector<wxPoint2DDouble> outline;
  for (const KPointD& corner : found) outline.emplace_back(corner.X, corner.Y);
  view->SetOutline(outline);
  ChooseMenu(view, wxKView::ID_ZOOM_FIT);
  ASSERT_TRUE(window.Repaint());

  std::string shot = KGuiTest::SaveScreenshot("image-view-box-in-scene");
  wxImage screen = KGuiTest::LoadScreenshot(shot);
  ASSERT_TRUE(screen.IsOk()) << "no screenshot";
  wxPoint origin = view->GetScreenPosition();
  wxRect picture = view->ImageRect();
  picture.Offset(origin);
  EXPECT_TRUE(KGuiTest::RegionDiffersFrom(screen, wxRect(picture).Deflate(20), wxColour(40, 40, 120)));
  // The margin beside the centred picture is the plain background.
  wxRect margin(origin.x + 1, origin.y + 1, std::max(1, picture.x - origin.x - 2), 100);
  EXPECT_FALSE(KGuiTest::RegionDiffersFrom(screen, margin, wxColour(40, 40, 120), 8));
  // Green where the reference puts the box's corners, allowing the outline's distance
  // from them at the view's zoom.
  const int radius = 4 + static_cast<int>(std::ceil(10.0 * view->Zoom()));
  for (const cv::Point2f& corner : reference) {
    wxPoint onScreen(picture.x + static_cast<int>(corner.x * view->Zoom()),
                     picture.y + static_cast<int>(corner.y * view->Zoom()));
    EXPECT_TRUE(GreenNear(screen, onScreen, radius)) << "corner at " << onScreen.x << "," << onScreen.y;
  }
}

}  // namespace
