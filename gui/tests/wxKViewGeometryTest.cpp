#include <gtest/gtest.h>

#include "wxKViewGeometry.h"

using namespace Kestrel::Gui::ViewGeometry;

namespace {

TEST(ViewGeometry, FitTakesTheTighterAxisAndScalesTruncating) {
  struct Row {
    int w, h, cw, ch;
    double zoom;
    wxSize scaled;
  };
  const Row rows[] = {
      {90, 40, 210, 110, 2.1, {189, 84}},   // width binds: 210/100 against 110/50
      {40, 90, 110, 210, 2.1, {84, 189}},   // the same turned on its side
      {0, 0, 300, 200, 1.0, {0, 0}},        // nothing shown
      {50, 50, 0, 200, 1.0, {50, 50}},      // window not laid out yet
      {630, 470, 320, 240, 0.5, {315, 235}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.w << "x" << r.h << " in " << r.cw << "x" << r.ch);
    double zoom = FitZoom(r.w, r.h, wxSize(r.cw, r.ch));
    EXPECT_DOUBLE_EQ(zoom, r.zoom);
    EXPECT_EQ(ScaledSize(r.w, r.h, zoom), r.scaled);
  }
  EXPECT_EQ(VirtualSize(ScaledSize(0, 0, 1.0)), wxSize(10, 10));
}

TEST(ViewGeometry, SmallPicturesAreCentredLargeOnesSitInsideTheMargin) {
  // 200 x 100 at 0.5 in 300 x 300: centred at (100, 125).
  wxSize scaled = ScaledSize(200, 100, 0.5);
  EXPECT_EQ(scaled, wxSize(100, 50));
  EXPECT_EQ(ImageOffset(wxSize(300, 300), scaled), wxPoint(100, 125));
  EXPECT_EQ(ImageRect(wxSize(300, 300), scaled, wxPoint(0, 0)), wxRect(100, 125, 100, 50));
  // Larger than the window along x only; then exactly window-sized with margins (no centring).
  EXPECT_EQ(ImageOffset(wxSize(300, 300), wxSize(400, 50)), wxPoint(5, 125));
  EXPECT_EQ(ImageOffset(wxSize(110, 110), wxSize(100, 100)), wxPoint(5, 5));
  EXPECT_EQ(ImageOffset(wxSize(111, 111), wxSize(100, 100)), wxPoint(5, 5));
  EXPECT_EQ(ImageOffset(wxSize(113, 113), wxSize(100, 100)), wxPoint(6, 6));
  // Scrolled: the rectangle moves against the view start.
  EXPECT_EQ(ImageRect(wxSize(300, 300), wxSize(400, 600), wxPoint(30, 70)), wxRect(-25, -65, 400, 600));
}

TEST(ViewGeometry, ClientAndImageCoordinatesInvertEachOther) {
  const wxSize client(300, 300), scaled(800, 400);
  const wxPoint viewStart(40, 12);
  const double zoom = 2.0;
  wxPoint2DDouble onScreen = ImageToClient(wxPoint2DDouble(10, 20), client, scaled, viewStart, zoom);
  EXPECT_DOUBLE_EQ(onScreen.m_x, 5 - 40 + 20);
  EXPECT_DOUBLE_EQ(onScreen.m_y, 5 - 12 + 40);
  wxPoint2DDouble back = ClientToImage(onScreen, client, scaled, viewStart, zoom);
  EXPECT_DOUBLE_EQ(back.m_x, 10);
  EXPECT_DOUBLE_EQ(back.m_y, 20);
}

TEST(ViewGeometry, WheelStepsStopExactlyAtTheLimits) {
  double zoom = 1.0;
  for (int i = 0; i < 100; ++i) zoom = ClampZoom(*WheelZoom(zoom, 120, 120));
  EXPECT_EQ(zoom, 5.0);
  for (int i = 0; i < 100; ++i) zoom = ClampZoom(*WheelZoom(zoom, -240, 120));
  EXPECT_EQ(zoom, 0.05);
  EXPECT_DOUBLE_EQ(*WheelZoom(2.0, 120, 120), 2.2);
  EXPECT_DOUBLE_EQ(*WheelZoom(2.0, -120, 120), 1.8);
  EXPECT_FALSE(WheelZoom(2.0, 119, 120).has_value());
  EXPECT_FALSE(WheelZoom(2.0, -119, 120).has_value());
  EXPECT_FALSE(WheelZoom(2.0, 0, 120).has_value());
}

TEST(ViewGeometry, ScrollTargetCentresWhatDoesNotFitAndNeverGoesNegative) {
  struct Row {
    wxSize scaled, client;
    wxPoint target;
  };
  const Row rows[] = {
      {{600, 100}, {200, 300}, {200, 0}},  // only x overflows
      {{100, 600}, {300, 200}, {0, 200}},  // only y overflows
      {{100, 100}, {110, 110}, {0, 0}},    // fits exactly with its margins
      // The margins overflow but the picture does not: half of a negative difference
      // would be -1, which Scroll reads as "leave as it is".
      {{198, 197}, {200, 200}, {0, 0}},
      {{195, 195}, {200, 200}, {0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.scaled.x << "x" << r.scaled.y);
    EXPECT_EQ(ZoomScrollTarget(r.scaled, r.client), r.target);
  }
  EXPECT_EQ(ScrollPosition(-1), 0);
  EXPECT_EQ(ScrollPosition(-40), 0);
  EXPECT_EQ(ScrollPosition(17), 17);
}

}  // namespace
