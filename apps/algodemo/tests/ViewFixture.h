// An OBView alone in an undecorated frame of a chosen client size, and the mouse and key
// events the window system would send it, delivered through its ProcessWindowEvent.
#pragma once

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <wx/event.h>
#include <wx/frame.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

#include "OBView.h"
#include "Options.h"
#include "ShapeList.h"
#include "wxKImage.h"

namespace AlgoTest {

// A view whose zoom a test may set and whose base-view state it may read.
class TestView : public OBView {
 public:
  explicit TestView(wxWindow* parent) : OBView(parent) {}
  void SetZoom(double zoom) { m_zoom = zoom; }
  bool Panning() const { return m_panning; }
  // The scrollable size last set (GetVirtualSize reports at least the client size).
  wxSize VirtualArea() const { return m_virtualSize; }
};

// A view that counts its paints.
class CountingView : public TestView {
 public:
  explicit CountingView(wxWindow* parent) : TestView(parent) {}
  void DrawView(wxGraphicsContext* gc) override {
    ++paints;
    TestView::DrawView(gc);
  }
  int paints = 0;
};

class ViewWindow {
 public:
  // viewClient is the view's own client area; the view's border is added around it.
  explicit ViewWindow(const wxSize& viewClient);
  ~ViewWindow();
  ViewWindow(const ViewWindow&) = delete;
  ViewWindow& operator=(const ViewWindow&) = delete;

  wxFrame* frame;
  TestView* view;
};

// A new packed RGB picture of one colour (claimed by the wrapper).
std::unique_ptr<Kestrel::Images::wxKImage> SolidPicture(int width, int height, unsigned char r, unsigned char g,
                                                        unsigned char b);

// Each returns whether the event was passed on (skipped) to the view's own handling.
bool SendMouse(OBView* view, wxEventType type, const wxPoint& windowPos, bool leftHeld = false);
bool SendKey(OBView* view, int keyCode);

// Mouse gestures at image pixels (converted to window positions for the view's state).
wxPoint WindowPoint(const OBView* view, const wxPoint& imagePoint);
void Press(OBView* view, const wxPoint& imagePoint);
void Release(OBView* view, const wxPoint& imagePoint);
void DragTo(OBView* view, const wxPoint& imagePoint);
void MoveTo(OBView* view, const wxPoint& imagePoint);
void Click(OBView* view, const wxPoint& imagePoint);

// Runs the view's draw hook into a black memory bitmap, as painting would at zoom 1 with
// the picture's corner at the origin.
wxImage Drawn(OBView* view, const wxSize& size);
// Pixels of `area` in (nearly) pure green, the default active shape colour.
int CountGreen(const wxImage& image, const wxRect& area);

// A new outline item through the points, as the shape-edit tool makes it.
ShapeItem* AddOutline(ShapeList& list, const std::vector<wxPoint>& points);

// A 200 x 200 picture in a 300 x 260 view, so that window and image points differ by an
// offset, with a tool of type T active on the list.
template <typename T>
class ToolOnPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    g_options = Options();
    window_ = std::make_unique<ViewWindow>(wxSize(300, 260));
    picture_ = SolidPicture(200, 200, 40, 40, 40);
    view()->SetImage(picture_.get());
    tool_ = std::make_unique<T>(view());
    view()->SetTool(tool_.get());
    view()->SetShapes(&list_);
  }
  void TearDown() override {
    view()->SetTool(nullptr);
    view()->SetShapes(nullptr);
  }
  OBView* view() { return window_->view; }

  ShapeList list_;
  std::unique_ptr<ViewWindow> window_;
  std::unique_ptr<Kestrel::Images::wxKImage> picture_;
  std::unique_ptr<T> tool_;
};

}  // namespace AlgoTest
