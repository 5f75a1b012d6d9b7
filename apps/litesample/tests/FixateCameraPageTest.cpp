// The fixate-camera page on a capturing test camera: every frame replaces the picture
// at the view's own zoom, a camera that stops or fails is told on the view until its
// frames come back, and leaving keeps the camera capturing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FixateCameraPageImpl.h"
#include "wxFrameWatch.h"
#include "WizardPageFixture.h"
#include "WizardTestSupport.h"
#include "wxKParameters.h"

namespace {

class FixateProbe : public FixateCameraPageImpl {
 public:
  using FixateCameraPageImpl::FixateCameraPageImpl;
  using CaptureViewPage::m_cancelButton;
  using CaptureViewPage::m_nextButton;
  using CaptureViewPage::m_view;
};

class FixateCameraPageTest : public ::testing::Test, public WizardPageFixture<FixateProbe> {
 protected:
  FixateCameraPageTest()
      : WizardPageFixture("camera Desk\nformat 320 240 30\nframe 40 30\nentry StartCapturing 0\n"
                          "entry StopCapturing 0\nentry GetFrame 0\n") {}
  // The test camera numbers its frames in the blue byte of pixel (0, 0). The number
  // wraps after 255, and this camera, knowing no current format, delivers as fast as
  // it is asked: a later frame is told by another number, not a higher one.
  int ShownFrameNumber() const {
    const wxImage& picture = page_->m_view->GetImage();
    return picture.IsOk() ? picture.GetBlue(0, 0) : -1;
  }
};

TEST_F(FixateCameraPageTest, EachFrameReplacesThePictureAtTheViewsZoom) {
  wxCommandEvent zoom(wxEVT_MENU, Kestrel::Gui::wxKView::ID_ZOOM_200);
  page_->m_view->ProcessWindowEvent(zoom);
  g_captureHolder->SetCamera(Camera(0));
  page_->Activate();
  ASSERT_TRUE(KGuiTest::PumpUntil([&] { return ShownFrameNumber() > 0; }, 3000));
  int first = ShownFrameNumber();
  ASSERT_TRUE(KGuiTest::PumpUntil([&] { return ShownFrameNumber() != first; }, 3000));
  EXPECT_EQ(page_->m_view->GetImage().GetSize(), wxSize(40, 30));
  // Drawn at 200 %: 80 x 60 pixels around the view's middle (zoomed to fit it would be
  // five times its size, at 100 % half as wide).
  KGuiTest::PumpEvents(100);
  wxImage screen = KGuiTest::LoadScreenshot(KGuiTest::SaveScreenshot("litesample-fixate-camera"));
  ASSERT_TRUE(screen.IsOk());
  wxRect view = page_->m_view->GetScreenRect();
  wxPoint centre = view.GetPosition() + view.GetSize() / 2;
  const wxColour grey(128, 128, 128);
  EXPECT_TRUE(KGuiTest::RegionDiffersFrom(screen, wxRect(centre.x + 34, centre.y - 2, 4, 4), grey, 10));
  EXPECT_FALSE(KGuiTest::RegionDiffersFrom(screen, wxRect(centre.x + 46, centre.y - 2, 4, 4), grey, 10));

  // After leaving, the last picture stays.
  page_->Deactivate();
  KGuiTest::PumpEvents(100);
  int last = ShownFrameNumber();
  KGuiTest::PumpEvents(200);
  EXPECT_EQ(ShownFrameNumber(), last);
}

TEST_F(FixateCameraPageTest, ACameraThatStopsOrFailsLeavesThePictureMarkedNotLiveUntilFramesReturn) {
  g_captureHolder->SetCamera(Camera(0));
  page_->Activate();
  struct Case {
    const char* control;
    const char* shot;
  };
  for (const Case& c : {Case{"noframe\n", "litesample-fixate-camera-no-frames"},
                        Case{"fail -3\n", "litesample-fixate-camera-failing"}}) {
    SCOPED_TRACE(c.control);
    ASSERT_TRUE(KGuiTest::PumpUntil([&] { return page_->m_view->IsLive() && ShownFrameNumber() > 0; }, 3000));
    cameras_.Control(c.control);
    ASSERT_TRUE(KGuiTest::PumpUntil([&] { return !page_->m_view->IsLive(); },
                                    Kestrel::Gui::FrameWatch::kStaleAfterMs + 2000));
    const wxImage screen = KGuiTest::LoadScreenshot(KGuiTest::SaveScreenshot(c.shot));
    ASSERT_TRUE(screen.IsOk());
    EXPECT_TRUE(LiteTest::NotLiveNoticeShown(screen, page_->m_view->GetScreenRect()));
    // The notice stays while the camera keeps failing, past a restart of its capture.
    KGuiTest::PumpEvents(600);
    EXPECT_FALSE(page_->m_view->IsLive());
    cameras_.Control("");
    EXPECT_TRUE(KGuiTest::PumpUntil([&] { return page_->m_view->IsLive(); }, 3000)) << "frames did not come back";
  }
  KGuiTest::SaveScreenshot("litesample-fixate-camera-back");
  page_->Deactivate();
}

TEST_F(FixateCameraPageTest, NextMovesOnWithTheCameraStillCapturingItsSettingsUntouched) {
  Kestrel::wxKSetBoolParameter(Camera(0), CAMERA_PARAM_MIRROR_VERTICAL, true);
  g_captureHolder->SetCamera(Camera(0));
  page_->Activate();
  cameras_.ClearLog();
  KGuiTest::ClickAt(page_->m_nextButton->GetScreenRect());
  ASSERT_TRUE(KGuiTest::PumpUntil([&] { return !wizard_.Shown.empty(); }, 3000));
  EXPECT_EQ(wizard_.Shown, std::vector<int>{4});
  page_->Deactivate();
  EXPECT_TRUE(cameras_.Log().empty());
  EXPECT_EQ(g_captureHolder->GetCamera(), Camera(0));
  EXPECT_TRUE(Kestrel::wxKGetBoolParameter(Camera(0), CAMERA_PARAM_MIRROR_VERTICAL));

  KGuiTest::ClickAt(page_->m_cancelButton->GetScreenRect());
  ASSERT_TRUE(KGuiTest::PumpUntil([&] { return wizard_.Closes == 1; }, 3000));
}

}  // namespace
