// The camera set-up page on a capturing test camera: what entering shows and writes,
// the automatic settings switching the manual controls, every slider event reaching
// the camera, and a camera without those settings still showing its picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CameraSetupPageImpl.h"
#include "WizardPageFixture.h"
#include "wxKParameters.h"

namespace {

// Runs the camera set-up page against two scripted cameras, one with gain, exposure and automatic
// settings and one with none of them. Each test enters through Enter, which starts the capture,
// clears the call log and then activates the page. From there clicks or sent scroll events change
// the controls, and the result is checked on up to three sides: the controls themselves, the
// parameters stored for the camera and the calls that reached its driver. Pictures arrive while
// events are pumped, so the tests wait for them instead of reading the view at once.
class CameraSetupProbe : public CameraSetupPageImpl {
 public:
  using CameraSetupPageImpl::CameraSetupPageImpl;
  using CameraSetupPage::m_autoBox;
  using CameraSetupPage::m_cancelButton;
  using CameraSetupPage::m_exposureCaption;
  using CameraSetupPage::m_exposureSlider;
  using CameraSetupPage::m_gainCaption;
  using CameraSetupPage::m_gainSlider;
  using CameraSetupPage::m_horizontalBox;
  using CameraSetupPage::m_nextButton;
  using CameraSetupPage::m_verticalBox;
  using CameraSetupPage::m_view;

  // The order is gain caption, gain slider, exposure caption, exposure slider. Comparing the whole
  // vector catches a caption that does not follow its slider.
  std::vector<bool> ManualEnabled() const {
    return {m_gainCaption->IsEnabled(), m_gainSlider->IsEnabled(), m_exposureCaption->IsEnabled(),
            m_exposureSlider->IsEnabled()};
  }
};

// Has one entry for each window in ManualEnabled; a window added there needs one here and in
// kAllDisabled, or the comparison fails on length alone.
const std::vector<bool> kAllEnabled = {true, true, true, true};
const std::vector<bool> kAllDisabled = {false, false, false, false};

// Shared by both cameras, so it names no gain, exposure or automatic entry. The frame is 64 x 48
// while the format says 320 x 240, which lets a test tell the delivered picture from the announced
// format.
const char* kCapture = "format 320 240 30\nframe 64 48\nentry StartCapturing 0\nentry StopCapturing 0\n"
                       "entry GetFrame 0\n";

// Tuned is camera 0 and Bare is camera 1. The six values all differ, so a slider that mixed up a
// limit and a value, or gain and exposure, would show a wrong number.
std::string Cameras() {
  std::string settings;
  for (const char* entry : {"GetAutomaticSettings", "SetAutomaticSettings", "GetGain", "SetGain", "GetGainMin",
                            "GetGainMax", "GetExposure", "SetExposure", "GetExposureMin", "GetExposureMax"})
    settings += std::string("entry ") + entry + " 0\n";
  return std::string("camera Tuned\n") + kCapture + settings +
         "value Gain 20\nvalue GainMin 4\nvalue GainMax 60\nvalue Exposure 300\nvalue ExposureMin 100\n"
         "value ExposureMax 900\n" +
         "camera Bare\n" + kCapture;
}

class CameraSetupPageTest : public ::testing::Test, public WizardPageFixture<CameraSetupProbe> {
 protected:
  CameraSetupPageTest() : WizardPageFixture(Cameras()) {}

  // The order matters: the camera already captures when the page is entered, and clearing the log
  // in between keeps the calls made by SetCamera out of what Logged finds.
  void Enter(int camera) {
    g_captureHolder->SetCamera(Camera(camera));
    cameras_.ClearLog();
    page_->Activate();
  }
  // Compares whole log lines, so "SetGain 1" is not found in "SetGain 11".
  bool Logged(const std::string& call) const {
    std::vector<std::string> log = cameras_.Log();
    return std::find(log.begin(), log.end(), call) != log.end();
  }
  bool WaitForPicture() {
    return KGuiTest::PumpUntil([&] { return page_->m_view->GetImage().IsOk(); }, 3000);
  }
};

TEST_F(CameraSetupPageTest, EnteringTurnsAutomaticSettingsOnAndShowsTheCamerasValues) {
  // Set before entering, so the ticked box must have been read from the camera; the vertical box
  // stays clear and would reveal a swap of the two.
  Kestrel::wxKSetBoolParameter(Camera(0), CAMERA_PARAM_MIRROR_HORIZONTAL, true);
  Enter(0);
  EXPECT_TRUE(page_->m_horizontalBox->GetValue());
  EXPECT_FALSE(page_->m_verticalBox->GetValue());
  EXPECT_TRUE(page_->m_autoBox->GetValue());
  EXPECT_TRUE(page_->m_autoBox->IsEnabled());
  EXPECT_EQ(page_->ManualEnabled(), kAllDisabled);
  // Entering has to switch the driver as well as the stored parameter, so both are checked.
  EXPECT_TRUE(Logged("SetAutomaticSettings 1"));
  EXPECT_TRUE(Kestrel::wxKGetBoolParameter(Camera(0), CAMERA_PARAM_AUTOMATIC_SETTINGS));
  EXPECT_EQ(page_->m_gainSlider->GetMin(), 4);
  EXPECT_EQ(page_->m_gainSlider->GetMax(), 60);
  EXPECT_EQ(page_->m_gainSlider->GetValue(), 20);
  EXPECT_EQ(page_->m_exposureSlider->GetMin(), 100);
  EXPECT_EQ(page_->m_exposureSlider->GetMax(), 900);
  EXPECT_EQ(page_->m_exposureSlider->GetValue(), 300);

  ASSERT_TRUE(WaitForPicture());
  EXPECT_EQ(page_->m_view->GetImage().GetSize(), wxSize(64, 48));
  // Gives the view time to paint, as holding the image does not yet mean that it is on screen.
  KGuiTest::PumpEvents(200);
  std::string shot = KGuiTest::SaveScreenshot("litesample-camera-setup");
  wxImage screen = KGuiTest::LoadScreenshot(shot);
  ASSERT_TRUE(screen.IsOk());
  // The test pattern's picture sits in the view's middle, over its grey background.
  wxRect view = page_->m_view->GetScreenRect();
  // The patch reaches 20 pixels left and right of the centre and 15 up and down. Inside a 64 x 48
  // picture drawn at full size that leaves 12 pixels at the sides and 9 above and below, so no
  // background gets into it.
  wxPoint centre = view.GetPosition() + view.GetSize() / 2;
  EXPECT_TRUE(KGuiTest::RegionDiffersFrom(screen, wxRect(centre - wxSize(20, 15), wxSize(40, 30)),
                                          wxColour(128, 128, 128)));
}

TEST_F(CameraSetupPageTest, TheAutoBoxSwitchesTheManualControlsAndTheCamera) {
  Enter(0);
  // Entering left the box ticked, so this first click switches the automatic settings off.
  KGuiTest::ClickAt(page_->m_autoBox->GetScreenRect());
  ASSERT_TRUE(KGuiTest::PumpUntil([&] { return !page_->m_autoBox->GetValue(); }, 3000));
  EXPECT_EQ(page_->ManualEnabled(), kAllEnabled);
  EXPECT_TRUE(Logged("SetAutomaticSettings 0"));
  EXPECT_FALSE(Kestrel::wxKGetBoolParameter(Camera(0), CAMERA_PARAM_AUTOMATIC_SETTINGS));

  KGuiTest::ClickAt(page_->m_autoBox->GetScreenRect());
  ASSERT_TRUE(KGuiTest::PumpUntil([&] { return page_->m_autoBox->GetValue(); }, 3000));
  EXPECT_EQ(page_->ManualEnabled(), kAllDisabled);
  // Checks the parameter and not the log: the "SetAutomaticSettings 1" written on entering is
  // still logged and would match even if this click had sent nothing.
  EXPECT_TRUE(Kestrel::wxKGetBoolParameter(Camera(0), CAMERA_PARAM_AUTOMATIC_SETTINGS));
}

TEST_F(CameraSetupPageTest, EverySliderEventWritesTheCameraParameter) {
  Enter(0);
  // A slider reports keys, clicks beside the thumb, dragging and release as different event types,
  // and a page bound to just some of them would miss changes.
  const wxEventType types[] = {wxEVT_SCROLL_TOP,        wxEVT_SCROLL_BOTTOM,        wxEVT_SCROLL_LINEUP,
                               wxEVT_SCROLL_LINEDOWN,   wxEVT_SCROLL_PAGEUP,        wxEVT_SCROLL_PAGEDOWN,
                               wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE,  wxEVT_SCROLL_CHANGED};
  // The start values keep the numbers inside the scripted ranges: gain runs from 11 to 19 within 4
  // to 60, exposure from 201 to 209 within 100 to 900.
  struct Slider {
    wxSlider* slider;
    const char* call;
    int first;
  } sliders[] = {{page_->m_gainSlider, "SetGain", 10}, {page_->m_exposureSlider, "SetExposure", 200}};
  for (const Slider& s : sliders) {
    int value = s.first;
    for (wxEventType type : types) {
      // Every event gets a new value, so a type the page ignores cannot be hidden by the log line
      // of an earlier one.
      s.slider->SetValue(++value);
      wxScrollEvent event(type, s.slider->GetId(), value);
      event.SetEventObject(s.slider);
      // The sliders are disabled here, because entering turned the automatic settings on, and a
      // mouse could not move them; an event sent directly still reaches the handlers.
      s.slider->ProcessWindowEvent(event);
      EXPECT_TRUE(Logged(std::string(s.call) + " " + std::to_string(value))) << s.call << " event " << type;
    }
  }
  // Nine events after the start values leave 10 + 9 = 19 and 200 + 9 = 209.
  EXPECT_EQ(Kestrel::wxKGetUInt32Parameter(Camera(0), CAMERA_PARAM_GAIN), 19u);
  EXPECT_EQ(Kestrel::wxKGetUInt32Parameter(Camera(0), CAMERA_PARAM_EXPOSURE), 209u);
}

TEST_F(CameraSetupPageTest, TheMirrorBoxesWriteTheCamerasMirroring) {
  Enter(0);
  KGuiTest::ClickAt(page_->m_verticalBox->GetScreenRect());
  ASSERT_TRUE(KGuiTest::PumpUntil([&] { return page_->m_verticalBox->GetValue(); }, 3000));
  EXPECT_TRUE(Kestrel::wxKGetBoolParameter(Camera(0), CAMERA_PARAM_MIRROR_VERTICAL));
  // Checked before the second box is clicked, as a page that wrote both parameters or the wrong
  // one would go unnoticed once both are true.
  EXPECT_FALSE(Kestrel::wxKGetBoolParameter(Camera(0), CAMERA_PARAM_MIRROR_HORIZONTAL));
  KGuiTest::ClickAt(page_->m_horizontalBox->GetScreenRect());
  ASSERT_TRUE(KGuiTest::PumpUntil([&] { return page_->m_horizontalBox->GetValue(); }, 3000));
  EXPECT_TRUE(Kestrel::wxKGetBoolParameter(Camera(0), CAMERA_PARAM_MIRROR_HORIZONTAL));
}

TEST_F(CameraSetupPageTest, ACameraWithoutTheSettingsKeepsItsControlsDisabledAndShowsItsPicture) {
  Enter(1);
  // Here the automatic box is disabled too, unlike with Tuned, where just the manual controls are.
  EXPECT_FALSE(page_->m_autoBox->IsEnabled());
  EXPECT_EQ(page_->ManualEnabled(), kAllDisabled);
  EXPECT_TRUE(WaitForPicture());
}

TEST_F(CameraSetupPageTest, NextLeavesTheCameraCapturingWithItsSettings) {
  Enter(0);
  // Switches away from the state that entering sets, so a page that turned the automatic settings
  // on again while leaving would be caught.
  KGuiTest::ClickAt(page_->m_autoBox->GetScreenRect());
  ASSERT_TRUE(KGuiTest::PumpUntil([&] { return !page_->m_autoBox->GetValue(); }, 3000));
  KGuiTest::ClickAt(page_->m_nextButton->GetScreenRect());
  ASSERT_TRUE(KGuiTest::PumpUntil([&] { return !wizard_.Shown.empty(); }, 3000));
  EXPECT_EQ(wizard_.Shown, std::vector<int>{3});
  // Leaving the page must neither reset the settings nor stop the capture, so both are checked
  // after Deactivate and not merely after the click.
  page_->Deactivate();
  EXPECT_FALSE(Kestrel::wxKGetBoolParameter(Camera(0), CAMERA_PARAM_AUTOMATIC_SETTINGS));
  EXPECT_FALSE(Logged("StopCapturing"));

  KGuiTest::ClickAt(page_->m_cancelButton->GetScreenRect());
  ASSERT_TRUE(KGuiTest::PumpUntil([&] { return wizard_.Closes == 1; }, 3000));
}

}  // namespace
