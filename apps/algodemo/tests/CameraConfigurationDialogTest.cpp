// The camera configuration dialog over the test camera's cameras: format lines, the
// current format selected, refilling on another camera, a camera without formats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/choice.h>
#include <wx/listbox.h>

#include "CameraConfigurationDialog.h"
#include "CaptureFixture.h"
#include "GuiTest.h"
#include "StderrCapture.h"

using Kestrel::DeviceManager::wxCamera;
using Kestrel::DeviceManager::wxCameraMan;

namespace {

const char kCameras[] =
    "camera Desk\nformat 320 240 15\nformat 640 480 30\ncurrent 640 480 30\n"
    // An IP camera that knows neither its size nor its rate, and whose current format
    // is none of the listed ones.
    "camera Door\nformat -1 -1 -1\nformat 640 480 30\ncurrent 800 600 25\n"
    "camera Bare\n";

class ConfigurationDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    camera_.Configure(kCameras);
    wxCameraMan::Initialize();
    dialog_ = new CameraConfigurationDialog(nullptr, wxID_ANY, "Camera Configuration", wxDefaultPosition,
                                            wxSize(246, 193));
    choice_ = static_cast<wxChoice*>(wxWindow::FindWindowByName("choice", dialog_));
    formats_ = static_cast<wxListBox*>(wxWindow::FindWindowByName("listBox", dialog_));
    ASSERT_NE(choice_, nullptr);
    ASSERT_NE(formats_, nullptr);
  }
  void TearDown() override { dialog_->Destroy(); }

  // As the user picks a camera: the selection, then the choice's event.
  void Pick(int index) {
    choice_->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice_->GetId());
    event.SetEventObject(choice_);
    event.SetInt(index);
    choice_->GetEventHandler()->ProcessEvent(event);
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (unsigned i = 0; i < formats_->GetCount(); i++) lines.push_back(formats_->GetString(i).ToStdString());
    return lines;
  }

  AlgoTest::TestCameraFiles camera_;
  CameraConfigurationDialog* dialog_ = nullptr;
  wxChoice* choice_ = nullptr;
  wxListBox* formats_ = nullptr;
};

TEST_F(ConfigurationDialog, ListsEachCamerasFormatsWithItsCurrentOneOrTheFirstSelected) {
  ASSERT_EQ(choice_->GetCount(), 3u);
  EXPECT_EQ(choice_->GetString(0), "[0] Desk");
  EXPECT_EQ(choice_->GetString(2), "[2] Bare");
  EXPECT_EQ(choice_->GetSelection(), 0) << "the first camera at first";

  // The dialog opens on the first camera (pick -1); then the user picks the others.
  struct Step {
    int pick;
    std::vector<std::string> lines;
    int selected;
    CameraVideoFormat chosen;
  } steps[] = {
      {-1, {"320x240 @ 15.00 fps", "640x480 @ 30.00 fps"}, 1, {640, 480, 30.0f}},
      {1, {"-1x-1 @ -1.00 fps", "640x480 @ 30.00 fps"}, 0, {-1, -1, -1.0f}},
      {0, {"320x240 @ 15.00 fps", "640x480 @ 30.00 fps"}, 1, {640, 480, 30.0f}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.pick);
    if (step.pick >= 0) Pick(step.pick);
    EXPECT_EQ(Lines(), step.lines);
    EXPECT_EQ(formats_->GetSelection(), step.selected);
    wxCamera* camera = nullptr;
    CameraVideoFormat format = {};
    ASSERT_TRUE(dialog_->GetSelection(&camera, &format));
    EXPECT_EQ(camera, wxCameraMan::GetCameras()->Get(step.pick < 0 ? 0 : step.pick));
    EXPECT_EQ(format.Width, step.chosen.Width);
    EXPECT_EQ(format.Height, step.chosen.Height);
    EXPECT_EQ(format.FrameRate, step.chosen.FrameRate);
  }

  // The user's own pick of a format is what GetSelection gives.
  formats_->SetSelection(0);
  wxCamera* camera = nullptr;
  CameraVideoFormat format = {};
  ASSERT_TRUE(dialog_->GetSelection(&camera, &format));
  EXPECT_EQ(format.Width, 320);
  EXPECT_EQ(format.FrameRate, 15.0f);
}

TEST_F(ConfigurationDialog, ACameraWithoutFormatsLeavesNothingToSelect) {
  Pick(2);
  EXPECT_TRUE(Lines().empty());
  wxCamera* camera = nullptr;
  CameraVideoFormat format = {};
  EXPECT_FALSE(dialog_->GetSelection(&camera, &format));
  EXPECT_EQ(camera, nullptr);
}

TEST_F(ConfigurationDialog, LooksRightOnScreen) {
  dialog_->Show();
  KGuiTest::PumpEvents(500);
  std::string shot = KGuiTest::SaveScreenshot("camera-configuration-dialog");
  if (shot.empty()) GTEST_SKIP() << "no screenshot tool";
  wxImage screen = KGuiTest::LoadScreenshot(shot);
  ASSERT_TRUE(screen.IsOk());
  wxRect list = formats_->GetScreenRect();
  EXPECT_TRUE(KGuiTest::RegionDiffersFrom(screen, list, formats_->GetBackgroundColour()))
      << "the format lines are drawn";
  EXPECT_GE(dialog_->GetClientSize().GetWidth(), dialog_->GetBestSize().GetWidth() - 2)
      << "wide enough for its lines";
}

// The dialog at the size its creator gives it shows every format line of a camera
// with a few formats, and ten lines of a long list, which scrolls; GTK has nothing
// to report about it on stderr.
TEST(ConfigurationDialogSize, ShowsEveryFormatLineOfAShortListWithoutAGtkComplaint) {
  struct Case {
    int formats;
    int shown;
  } cases[] = {{1, 1}, {3, 3}, {12, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formats);
    AlgoTest::TestCameraFiles camera;
    std::string lines = "camera Desk\n";
    for (int i = 0; i < c.formats; ++i) lines += "format " + std::to_string(160 * (i + 1)) + " 120 30\n";
    camera.Configure(lines + "current 160 120 30\n");
    wxCameraMan::Initialize();
    KGuiTest::StderrCapture errors;
    auto* dialog = new CameraConfigurationDialog(nullptr, wxID_ANY, "Camera Configuration", wxDefaultPosition,
                                                 wxSize(246, 193));
    dialog->Show();
    KGuiTest::PumpEvents(500);
    auto* list = static_cast<wxListBox*>(wxWindow::FindWindowByName("listBox", dialog));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), static_cast<unsigned>(c.formats));
    EXPECT_GE(list->GetCountPerPage(), c.shown);
    EXPECT_LE(dialog->GetSize().GetHeight(), 480) << "the dialog grew with a long list";
    KGuiTest::SaveScreenshot("camera-configuration-" + std::to_string(c.formats) + "-formats");
    EXPECT_EQ(errors.LinesWith("-CRITICAL"), "");
    dialog->Destroy();
    KGuiTest::PumpEvents(100);
    wxCameraMan::Uninitialize();
  }
}

}  // namespace
