/*
 * Puts a real view on screen and drives it with hand-made events. Gestures given in image pixels
 * pass through WindowPoint to SendMouse, which hands the event straight to the view and reports
 * whether it was skipped. Drawn renders the view into a bitmap whose pixels CountGreen can then
 * count.
 */
#include "ViewFixture.h"

#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/sizer.h>

#include "GuiTest.h"
#include "KImage.h"

namespace AlgoTest {

ViewWindow::ViewWindow(const wxSize& viewClient) {
  frame = new wxFrame(nullptr, wxID_ANY, "view", wxPoint(0, 0), wxDefaultSize);
  view = new TestView(frame);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(view, 1, wxEXPAND);
  frame->SetSizer(sizer);
  // The 2 extra pixels each way hold the view's border, one on each side, so that its client area
  // comes out as viewClient.
  frame->SetClientSize(viewClient + wxSize(2, 2));
  frame->Show();
  KGuiTest::PumpUntil([&] { return view->IsShownOnScreen() && view->GetClientSize() == viewClient; }, 3000);
  KGuiTest::PumpEvents(100);
}

ViewWindow::~ViewWindow() {
  // Destroy only schedules a top-level window for deletion; the events pumped next give that a
  // chance to happen.
  frame->Destroy();
  KGuiTest::PumpEvents(30);
}

std::unique_ptr<Kestrel::Images::wxKImage> SolidPicture(int width, int height, unsigned char r, unsigned char g,
                                                        unsigned char b) {
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < pixels.size(); i += 3) {
    pixels[i] = r;
    pixels[i + 1] = g;
    pixels[i + 2] = b;
  }
  HKImage handle = nullptr;
  EXPECT_GE(KImageCreateFromData(kpfRgb, width, height, 0, 0, 0, width * 3, pixels.data(), &handle), 0);
  return std::unique_ptr<Kestrel::Images::wxKImage>(Kestrel::Images::wxKImage::FromNewHandle(handle));
}

bool SendMouse(OBView* view, wxEventType type, const wxPoint& windowPos, bool leftHeld) {
  wxMouseEvent event(type);
  event.SetEventObject(view);
  event.SetId(view->GetId());
  event.m_x = windowPos.x;
  event.m_y = windowPos.y;
  // A press or double-click implies a held button; a motion needs leftHeld to count as a drag.
  event.m_leftDown = leftHeld || type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK;
  view->ProcessWindowEvent(event);
  return event.GetSkipped();
}

bool SendKey(OBView* view, int keyCode) {
  wxKeyEvent event(wxEVT_KEY_DOWN);
  event.SetEventObject(view);
  event.m_keyCode = keyCode;
  view->ProcessWindowEvent(event);
  return event.GetSkipped();
}

wxPoint WindowPoint(const OBView* view, const wxPoint& imagePoint) {
  const wxRect rect = view->GetImageRect();
  const double zoom = view->GetZoom();
  // With the picture at (50, 30) and zoom 2, image point (10, 5) gives (70, 40); fractions are
  // cut, so 5 at zoom 0.5 adds 2.
  return wxPoint(rect.x + static_cast<int>(imagePoint.x * zoom), rect.y + static_cast<int>(imagePoint.y * zoom));
}

void Press(OBView* view, const wxPoint& p) { SendMouse(view, wxEVT_LEFT_DOWN, WindowPoint(view, p)); }
void Release(OBView* view, const wxPoint& p) { SendMouse(view, wxEVT_LEFT_UP, WindowPoint(view, p)); }
void DragTo(OBView* view, const wxPoint& p) { SendMouse(view, wxEVT_MOTION, WindowPoint(view, p), true); }
void MoveTo(OBView* view, const wxPoint& p) { SendMouse(view, wxEVT_MOTION, WindowPoint(view, p), false); }
void Click(OBView* view, const wxPoint& p) {
  Press(view, p);
  Release(view, p);
}

wxImage Drawn(OBView* view, const wxSize& size) {
  wxBitmap bitmap(size.x, size.y, 24);
  {
    // The inner block ends the graphics context and then the DC, so the drawing is finished and
    // the bitmap deselected before it is converted.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    view->DrawView(gc.get());
  }
  return bitmap.ConvertToImage();
}

int CountGreen(const wxImage& image, const wxRect& area) {
  int count = 0;
  // GetBottom and GetRight name the last pixels inside the area, hence the <= in both loops.
  for (int y = area.GetTop(); y <= area.GetBottom(); ++y)
    for (int x = area.GetLeft(); x <= area.GetRight(); ++x)
      count += image.GetGreen(x, y) > 200 && image.GetRed(x, y) < 80 && image.GetBlue(x, y) < 80;
  return count;
}

ShapeItem* AddOutline(ShapeList& list, const std::vector<wxPoint>& points) {
  Kestrel::Orbiscan::wxOBShape* shape = ShapeItem::CreateShape(points);
  EXPECT_NE(shape, nullptr);
  // The list owns the item; the returned pointer survives later additions, but not the removal of
  // its entry.
  list.Items.push_back(std::make_unique<ShapeItem>(0, 0.0, shape, true));
  return list.Items.back().get();
}

}  // namespace AlgoTest
