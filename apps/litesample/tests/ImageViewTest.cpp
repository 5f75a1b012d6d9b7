// The wizard's image view: its labels as pixels in a memory bitmap, and the zoom it
// keeps when the picture changes size.
#include <gtest/gtest.h>

#include <memory>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/graphics.h>
#include <wx/sizer.h>

#include "GuiTest.h"
#include "ImageView.h"

namespace {

class ViewProbe : public ImageView {
 public:
  using ImageView::ImageView;
  double Zoom() const { return m_zoom; }
};

// A view in a frame of its own, shown, for as long as the test needs it.
class ViewWindow {
 public:
  ViewWindow() {
    frame = new wxFrame(nullptr, wxID_ANY, "view", wxPoint(0, 0), wxDefaultSize);
    view = new ViewProbe(frame);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->SetClientSize(wxSize(300, 200));
    frame->Show();
    KGuiTest::PumpUntil([&] { return view->GetClientSize().x > 0; }, 3000);
    KGuiTest::PumpEvents(100);
  }
  ~ViewWindow() {
    frame->Destroy();
    KGuiTest::PumpEvents(50);
  }
  wxFrame* frame;
  ViewProbe* view;
};

// DrawView into a white bitmap through a context set up as the base view sets it
// (no translation, zoom 1); `before` runs on the context first, `after` last.
wxImage DrawInto(ImageView* view, const wxSize& size, const std::function<void(wxGraphicsContext*)>& before,
                 const std::function<void(wxGraphicsContext*)>& after) {
  wxBitmap bitmap(size, 24);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    gc->SetFont(wxFont(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL), *wxBLACK);
    if (before) before(gc.get());
    view->DrawView(gc.get());
    if (after) after(gc.get());
  }
  return bitmap.ConvertToImage();
}

bool IsColour(const wxImage& image, int x, int y, unsigned char r, unsigned char g, unsigned char b) {
  return image.GetRed(x, y) == r && image.GetGreen(x, y) == g && image.GetBlue(x, y) == b;
}

TEST(ImageView, ALabelIsItsNameAndScoreOnGreyWithTheNameCentredOnItsPoint) {
  ViewWindow window;
  window.view->Labels = {ImageLabel{100, 60, 87, "cup"}};
  double nameWidth = 0, nameHeight = 0, textWidth = 0;
  wxImage drawn = DrawInto(window.view, wxSize(240, 120),
                           [&](wxGraphicsContext* gc) {
                             gc->GetTextExtent("cup", &nameWidth, &nameHeight);
                             gc->GetTextExtent("cup (87)", &textWidth, nullptr);
                           },
                           nullptr);
  ASSERT_GT(nameWidth, 4);
  int left = static_cast<int>(100 - nameWidth / 2);
  int top = static_cast<int>(60 - nameHeight / 2);
  int right = static_cast<int>(100 - nameWidth / 2 + textWidth);
  int bottom = static_cast<int>(60 + nameHeight / 2);

  // The grey box spans the whole text from the name's centred start; outside it, white.
  int grey = 0, dark = 0;
  for (int y = top + 1; y < bottom - 1; ++y)
    for (int x = left + 1; x < right - 1; ++x) {
      if (IsColour(drawn, x, y, 204, 204, 204)) ++grey;
      if (drawn.GetRed(x, y) < 100) ++dark;
    }
  EXPECT_GT(grey, (right - left - 2) * (bottom - top - 2) / 2);
  EXPECT_GT(dark, 10) << "no text drawn on the grey";
  for (int y = top + 1; y < bottom - 1; ++y) {
    EXPECT_TRUE(IsColour(drawn, left - 2, y, 255, 255, 255)) << "left of the box, row " << y;
    EXPECT_TRUE(IsColour(drawn, right + 2, y, 255, 255, 255)) << "right of the box, row " << y;
  }
  EXPECT_TRUE(IsColour(drawn, left + 2, top - 2, 255, 255, 255));
  EXPECT_TRUE(IsColour(drawn, left + 2, bottom + 2, 255, 255, 255));
}

TEST(ImageView, LabelsLeaveTheContextBrushBlackAndNoLabelsLeaveItAlone) {
  ViewWindow window;
  struct Case {
    bool labelled;
    unsigned char expected;  // red channel of a rectangle filled with the context's brush afterwards
  };
  for (const Case& c : {Case{false, 255}, Case{true, 0}}) {
    SCOPED_TRACE(c.labelled ? "labelled" : "no labels");
    window.view->Labels.clear();
    if (c.labelled) window.view->Labels.push_back(ImageLabel{200, 100, 3, "far"});
    wxImage drawn = DrawInto(
        window.view, wxSize(240, 120),
        [](wxGraphicsContext* gc) { gc->SetBrush(wxBrush(wxColour(255, 0, 0), wxBRUSHSTYLE_SOLID)); },
        [](wxGraphicsContext* gc) {
          gc->SetPen(*wxTRANSPARENT_PEN);
          gc->DrawRectangle(0, 0, 20, 20);
        });
    EXPECT_EQ(drawn.GetRed(10, 10), c.expected);
    EXPECT_EQ(drawn.GetGreen(10, 10), 0);
  }
}

TEST(ImageView, APictureOfAnotherSizeKeepsTheZoomAndGrowsTheScrollArea) {
  ViewWindow window;
  window.view->SetImage(wxImage(100, 80));
  window.view->ZoomToFit();
  KGuiTest::PumpEvents(50);
  double fitted = window.view->Zoom();
  ASSERT_NE(fitted, 1.0);

  window.view->SetImage(wxImage(600, 500));
  KGuiTest::PumpEvents(50);
  EXPECT_EQ(window.view->Zoom(), fitted);
  wxSize virtualSize = window.view->GetVirtualSize();
  EXPECT_EQ(virtualSize.x, static_cast<int>(600 * fitted) + 10);
  EXPECT_EQ(virtualSize.y, static_cast<int>(500 * fitted) + 10);
  EXPECT_EQ(window.view->GetImage().GetSize(), wxSize(600, 500));
}

}  // namespace
