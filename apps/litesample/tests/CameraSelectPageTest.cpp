// The camera selection page with the test camera: the format lines and the proposed
// format, the IP settings, Next starting the capture with the engine sized to the
// frames, and Refresh loading the drivers again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CameraSelectPageImpl.h"
#include "OBRec.h"
#include "VideoFormatChoice.h"
#include "WizardPageFixture.h"
#include "wxKParameters.h"


namespace {

// Tests the camera selection page from its plain helpers up to the page on screen. Two tables
// check the text of a format line and the choice of a format without opening a window. The
// fixtures then run the page over scripted cameras, drive it by mouse clicks or sent events, and
// compare its lists and fields with the shared g_captureHolder, the engine's two image sizes and
// the cameras' call log. A page test calls Activate before it uses the controls, because entering
// fills the lists and drops the holder's camera.
TEST(VideoFormatLine, RoundsTheRateIntoThreePlacesHalfToEven) {
  // Ties go to the even neighbour, so 7.5 and 8.5 both print as 8, where rounding half up would
  // turn 8.5 into 9. The rate is padded to three places: 29.97 becomes " 30", while 1000 widens
  // the line instead of being cut. A value of -1 is printed as it is.
  struct Case {
    CameraVideoFormat format;
    const char* line;
  } cases[] = {
      {{640, 480, 29.97f}, "640 x 480 @  30"}, {{320, 240, -1.0f}, "320 x 240 @  -1"},
      {{160, 120, 7.5f}, "160 x 120 @   8"},   {{160, 120, 8.5f}, "160 x 120 @   8"},
      {{-1, -1, 120.0f}, "-1 x -1 @ 120"},     {{1920, 1080, 1000.0f}, "1920 x 1080 @ 1000"},
  };
  for (const Case& c : cases) EXPECT_EQ(VideoFormatLine(c.format), c.line) << c.line;
}

TEST(ChooseVideoFormat, ProposesTheLast320By240ElseTheCurrentElseTheFirst) {
  const CameraVideoFormat current = {640, 480, 29.97f};
  // Both numbers are indexes into formats, and -1 in recommended means that no line gets the mark.
  // With 320 x 240 at 0 and 2 the later one wins, although the current format is listed at 1. The
  // current format must match in its rate too: 30.0 is not 29.97, so that row falls back to 0. An
  // empty list also gives 0, which is then no valid index.
  struct Case {
    const char* what;
    std::vector<CameraVideoFormat> formats;
    int selected, recommended;
  } cases[] = {
      {"two 320 x 240 rates", {{320, 240, 15}, {640, 480, 29.97f}, {320, 240, 30}, {160, 120, 30}}, 2, 2},
      {"current listed twice", {{160, 120, 30}, {640, 480, 29.97f}, {800, 600, 5}, {640, 480, 29.97f}}, 3, -1},
      {"current with another rate", {{160, 120, 30}, {640, 480, 30.0f}}, 0, -1},
      {"nothing listed", {}, 0, -1},
  };
  for (const Case& c : cases) {
    VideoFormatChoice choice = ChooseVideoFormat(c.formats, current);
    EXPECT_EQ(choice.selected, c.selected) << c.what;
    EXPECT_EQ(choice.recommended, c.recommended) << c.what;
  }
}

// The using declarations make the page's controls public for the tests, and the inherited
// constructors let the fixture build the probe just as it would the page.
class CameraSelectProbe : public CameraSelectPageImpl {
 public:
  using CameraSelectPageImpl::CameraSelectPageImpl;
  using CameraSelectPage::m_cameraList;
  using CameraSelectPage::m_cancelButton;
  using CameraSelectPage::m_channelIdField;
  using CameraSelectPage::m_channelNameField;
  using CameraSelectPage::m_formatList;
  using CameraSelectPage::m_nextButton;
  using CameraSelectPage::m_passwordField;
  using CameraSelectPage::m_refreshButton;
  using CameraSelectPage::m_userNameField;

  std::vector<wxString> Lines(wxListBox* list) const {
    std::vector<wxString> lines;
    for (unsigned i = 0; i < list->GetCount(); i++) lines.push_back(list->GetString(i));
    return lines;
  }
  // SetSelection sends no event in wxWidgets, so the list event a user's click would cause is
  // built and sent by hand. ProcessWindowEvent runs the handlers before it returns, so a test can
  // read the fields straight after Select.
  void Select(int cameraIndex) {
    m_cameraList->SetSelection(cameraIndex);
    wxCommandEvent event(wxEVT_LISTBOX, m_cameraList->GetId());
    event.SetEventObject(m_cameraList);
    event.SetInt(cameraIndex);
    m_cameraList->ProcessWindowEvent(event);
  }
};

// The number after an entry's name is the result its call gives, 0 for success.
const char* kEntries = "entry StartCapturing 0\nentry StopCapturing 0\nentry GetFrame 0\nentry ApplyVideoFormat 0\n";

// The order of the camera blocks sets the indexes used below: Desk 0, Door 1, Gate 2. Desk lists
// 320 x 240 twice to test the recommendation, and Door leaves it out so that its current format
// has to be proposed.
std::string Cameras() {
  return std::string("camera Desk\nformat 640 480 29.97\nformat 320 240 15\nformat 160 120 7.5\n"
                     "format 320 240 30\ncurrent 640 480 29.97\nframe 320 240\n") +
         kEntries +
         "camera Door\nformat 160 120 30\nformat 800 600 8.5\nformat 640 480 -1\ncurrent 800 600 8.5\n"
         "frame 800 600\n" +
         kEntries +
         // An IP camera: its current format is unknown until its stream tells it.
         "camera Gate\nformat 352 288 25\nframe 352 288\nrefresh -1 -1 -1\nentry RefreshVideoFormat 0\n" + kEntries;
}

class CameraSelectPageTest : public ::testing::Test, public WizardPageFixture<CameraSelectProbe> {
 protected:
  CameraSelectPageTest() : WizardPageFixture(Cameras()) {}

  // The size starts at zero, so a failed call reports its own error and then compares 0 x 0
  // instead of uninitialised numbers.
  OBImageSize EngineSize() const {
    OBImageSize size = {0, 0};
    EXPECT_GE(OBEngineGetImageSize(g_engine->GetHandle(), &size), 0);
    return size;
  }
  // This size is read by a different call from the engine's image size, so a page that set just
  // one of the two would fail on the other.
  OBImageSize TrackingSize() const {
    OBImageSize size = {0, 0};
    EXPECT_GE(OBRecGetTrackingImageSize(g_engine->GetHandle(), &size), 0);
    return size;
  }
  // A failed ASSERT here leaves this helper but not the calling test, whose later checks still
  // run.
  void ClickNext() {
    KGuiTest::ClickAt(page_->m_nextButton->GetScreenRect());
    ASSERT_TRUE(KGuiTest::PumpUntil([&] { return !wizard_.Shown.empty(); }, 3000));
  }
};

TEST_F(CameraSelectPageTest, EnteringListsTheCamerasAndProposesTheRecommendedFormat) {
  // Gives the holder a camera first, as the null check below would otherwise pass even if entering
  // did nothing.
  g_captureHolder->SetCamera(Camera(1));
  page_->Activate();
  // Entering forgot the holder's camera, so the first camera is selected.
  EXPECT_EQ(g_captureHolder->GetCamera(), nullptr);
  EXPECT_EQ(page_->Lines(page_->m_cameraList), (std::vector<wxString>{"[0] Desk", "[1] Door", "[2] Gate"}));
  EXPECT_EQ(page_->m_cameraList->GetSelection(), 0);
  EXPECT_EQ(page_->Lines(page_->m_formatList),
            (std::vector<wxString>{"640 x 480 @  30", "320 x 240 @  15", "160 x 120 @   8",
                                   "320 x 240 @  30 (recommended)"}));
  EXPECT_EQ(page_->m_formatList->GetSelection(), 3);

  // Without 320 x 240 the camera's current format is proposed; selecting a camera
  // does not make it the holder's.
  page_->Select(1);
  EXPECT_EQ(page_->Lines(page_->m_formatList),
            (std::vector<wxString>{"160 x 120 @  30", "800 x 600 @   8", "640 x 480 @  -1"}));
  EXPECT_EQ(page_->m_formatList->GetSelection(), 1);
  EXPECT_EQ(g_captureHolder->GetCamera(), nullptr);
  KGuiTest::SaveScreenshot("litesample-camera-select");
}

TEST_F(CameraSelectPageTest, TheIpFieldsShowTheSelectedCamerasSettings) {
  const uint16_t ids[] = {CAMERA_PARAM_IP_USER_NAME, CAMERA_PARAM_IP_PASSWORD, CAMERA_PARAM_IP_CHANNEL_ID,
                          CAMERA_PARAM_IP_CHANNEL_NAME};
  const char* values[] = {"viewer", "s3cret", "7", "hall"};
  // The values go to Door while Desk is the camera selected on entering, so the fields must stay
  // empty until Door is picked.
  for (int i = 0; i < 4; i++) Kestrel::wxKSetStringParameter(Camera(1), ids[i], values[i]);
  page_->Activate();
  EXPECT_EQ(page_->m_userNameField->GetValue(), "");
  page_->Select(1);
  EXPECT_EQ(page_->m_userNameField->GetValue(), "viewer");
  EXPECT_EQ(page_->m_passwordField->GetValue(), "s3cret");
  // GetValue returns the plain text either way; the style flag is what shows that the password is
  // masked on screen.
  EXPECT_TRUE(page_->m_passwordField->HasFlag(wxTE_PASSWORD));
  EXPECT_EQ(page_->m_channelIdField->GetValue(), "7");
  EXPECT_EQ(page_->m_channelNameField->GetValue(), "hall");
  page_->Select(0);
  // Going back to a camera without settings has to empty the fields, or Next would store Door's
  // password in Desk.
  EXPECT_EQ(page_->m_passwordField->GetValue(), "");
}

TEST_F(CameraSelectPageTest, NextStoresTheSettingsStartsCapturingAndSizesTheEngine) {
  // An old name in the camera tells a cleared field that was stored from one that was skipped.
  Kestrel::wxKSetStringParameter(Camera(0), CAMERA_PARAM_IP_USER_NAME, "old");
  page_->Activate();
  page_->m_userNameField->Clear();
  // Row 2 is 160 x 120 at 7.5, neither the proposed row 3 nor the current format in row 0, so the
  // sizes below can come from this choice alone. No event is sent for it, so the page has to read
  // the list when Next is clicked.
  page_->m_formatList->SetSelection(2);
  cameras_.ClearLog();
  ClickNext();

  EXPECT_EQ(wizard_.Shown, std::vector<int>{2});
  EXPECT_EQ(g_captureHolder->GetCamera(), Camera(0));
  // The format was applied before the capture started.
  std::vector<std::string> log = cameras_.Log();
  // Must be an ASSERT, since the next lines index the log.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "ApplyVideoFormat 160 120 7.5");
  EXPECT_EQ(log[1], "StartCapturing");
  for (uint16_t id : {CAMERA_PARAM_IP_USER_NAME, CAMERA_PARAM_IP_PASSWORD, CAMERA_PARAM_IP_CHANNEL_ID,
                      CAMERA_PARAM_IP_CHANNEL_NAME})
    EXPECT_EQ(Kestrel::wxKGetStringParameter(Camera(0), id), "") << id;
  EXPECT_EQ(EngineSize().Width, 160);
  EXPECT_EQ(EngineSize().Height, 120);
  EXPECT_EQ(TrackingSize().Width, 160);
  EXPECT_EQ(TrackingSize().Height, 120);
}

// Gate's single format is neither 320 x 240 nor a known current one, so the choice falls back to
// index 0, which is 352 x 288.
TEST_F(CameraSelectPageTest, ACameraThatDoesNotKnowItsFormatYetIsSizedByTheChosenOne) {
  page_->Activate();
  page_->Select(2);
  ClickNext();
  CameraVideoFormat current = Camera(2)->GetCurrentVideoFormat();
  // Confirms the premise: the width is still unknown after the start, so the 352 below cannot have
  // come from the camera's current format.
  EXPECT_EQ(current.Width, -1);
  EXPECT_EQ(EngineSize().Width, 352);
  EXPECT_EQ(EngineSize().Height, 288);
  EXPECT_EQ(TrackingSize().Width, 352);
  EXPECT_EQ(TrackingSize().Height, 288);
}

TEST_F(CameraSelectPageTest, RefreshLoadsTheDriversAgainAndKeepsTheHoldersCamera) {
  page_->Activate();
  // Has to follow Activate, which would drop the camera again.
  g_captureHolder->SetCamera(Camera(1));
  // Marks the old camera object: a camera listed anew starts without the mark.
  g_captureHolder->Stop();
  Kestrel::wxKSetStringParameter(Camera(1), CAMERA_PARAM_IP_CHANNEL_NAME, "old object");
  g_captureHolder->SetCamera(Camera(1));
  cameras_.ClearLog();
  KGuiTest::ClickAt(page_->m_refreshButton->GetScreenRect());
  // The holder letting go of its camera shows that the reload is under way; the extra pumping
  // gives the page time to fill its lists again.
  ASSERT_TRUE(KGuiTest::PumpUntil([&] { return g_captureHolder->GetCamera() == nullptr; }, 3000));
  KGuiTest::PumpEvents(100);

  std::vector<std::string> log = cameras_.Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "Uninitialize"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "Initialize"), log.end());
  EXPECT_EQ(Kestrel::wxKGetStringParameter(Camera(1), CAMERA_PARAM_IP_CHANNEL_NAME), "");
  // The page itself had row 0 selected, so 1 can only come from the holder's camera. The three
  // format lines are Door's; Desk would show four.
  EXPECT_EQ(page_->m_cameraList->GetSelection(), 1);
  EXPECT_EQ(page_->m_formatList->GetCount(), 3u);
  // A window left disabled would take no more clicks, so both the page and its frame must be
  // enabled once the reload is over.
  EXPECT_TRUE(page_->IsEnabled());
  EXPECT_TRUE(frame_->IsEnabled());
}

TEST_F(CameraSelectPageTest, CancelAsksTheWizardToClose) {
  page_->Activate();
  KGuiTest::ClickAt(page_->m_cancelButton->GetScreenRect());
  ASSERT_TRUE(KGuiTest::PumpUntil([&] { return wizard_.Closes == 1; }, 3000));
  EXPECT_TRUE(wizard_.Shown.empty());
}

class EmptyCameraSelectTest : public ::testing::Test, public WizardPageFixture<CameraSelectProbe> {
 protected:
  EmptyCameraSelectTest() : WizardPageFixture("") {}
};

TEST_F(EmptyCameraSelectTest, WithoutCamerasEverythingStaysEmptyAndNextDoesNothing) {
  page_->Activate();
  EXPECT_EQ(page_->m_cameraList->GetCount(), 0u);
  EXPECT_EQ(page_->m_formatList->GetCount(), 0u);
  EXPECT_EQ(page_->m_userNameField->GetValue(), "");
  KGuiTest::ClickAt(page_->m_nextButton->GetScreenRect());
  // Nothing is expected to happen, so there is no condition to wait for; the fixed time lets a
  // wrong page change show itself.
  KGuiTest::PumpEvents(200);
  EXPECT_TRUE(wizard_.Shown.empty());
  EXPECT_EQ(g_captureHolder->GetCamera(), nullptr);
}

}  // namespace
