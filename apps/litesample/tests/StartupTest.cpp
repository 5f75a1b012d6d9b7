// The program's start-up and exit as the application object runs them: a first run
// opens the welcome page with the engine set from the defaults and saves all nine keys
// at exit; a start-up that fails shows the exception dialog and builds no frame; a home
// where nothing can be written is one plain message, and no frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/generic/msgdlgg.h>
#include <wx/log.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "CaptureHolder.h"
#include "GuiTest.h"
#include "KError.h"
#include "MainFrameImpl.h"
#include "OBEngineParameters.h"
#include "OBSampleApp.h"
#include "WizardTestSupport.h"
#include "wxExceptionDlg.h"
#include "wxKParameters.h"

namespace {

using KGuiTest::ModalAnswer;
using KGuiTest::PumpEvents;
using KGuiTest::PumpUntil;

KResult RefusingEngineCreate(HKObject*) { return K_E_NOT_SUPPORTED; }

// Each run of the program gets an empty HOME; the core, which the exit shuts down, is
// brought up again for the tests that follow.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv("HOME");
    savedHome_ = home ? home : "";
    setenv("HOME", KTest::TempDir().c_str(), 1);
  }
  void TearDown() override {
    SetEngineCreateFunction(nullptr);
    KCoreInitialize();
    setenv("HOME", savedHome_.c_str(), 1);
  }
  static bool AnyWizardFrame() {
    for (wxWindow* window : wxTopLevelWindows)
      if (dynamic_cast<MainFrameImpl*>(window) && !wxTheApp->IsScheduledForDestruction(window)) return true;
    return false;
  }

 private:
  std::string savedHome_;
};

TEST_F(StartupTest, FirstRunOpensTheWelcomePageAndTheExitSavesAllNineKeys) {
  wxWeakRef<MainFrameImpl> frame = StartWizardProgram();
  ASSERT_TRUE(frame);
  const std::string settingsFile = std::string(Kestrel::Gui::GetDataDirectory().utf8_str()) + "/" +
                                   std::string(wxTheApp->GetAppName().utf8_str()) + ".cfg";
  EXPECT_EQ(g_wizard, static_cast<IWizard*>(frame.get()));
  EXPECT_TRUE(frame->IsShown());
  EXPECT_EQ(frame->GetCurrentPage(), frame->GetPage(kWelcomePage));
  EXPECT_EQ(frame->StepDescription()->GetLabel(), "Introduction");
  ASSERT_TRUE(g_engine);
  EXPECT_TRUE(g_captureHolder);
  EXPECT_TRUE(Kestrel::wxKGetBoolParameter(g_engine.get(), OB_PARAMETER_ADAPTING_SEP));
  const double threshold = Kestrel::wxKGetDoubleParameter(g_engine.get(), OB_PARAMETER_RECOGNITION_THRESHOLD);

  {
    LiteTest::MessageBoxAnswer yes(wxID_YES);
    g_wizard->Close();
    EXPECT_TRUE(PumpUntil([&] { return !frame; }, 3000));
  }
  StopWizardProgram();
  EXPECT_FALSE(g_engine);
  EXPECT_FALSE(g_captureHolder);

  std::ifstream file(settingsFile);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  for (const std::string& line : {std::string("UseAdaptiveSeparationAlgorithm=1"), std::string("UseImageCount=0"),
                                  "RecognitionSimilarityThreshold=" + std::to_string(static_cast<int>(threshold)),
                                  std::string("LearnHandFramesCount=50"), std::string("LearnObjectFramesCount=50"),
                                  std::string("LearnHandSeconds=10"), std::string("LearnObjectSeconds=10")})
    EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << " missing from:\n" << text;
  for (const char* key : {"UseTracking=", "EnhanceMask="}) EXPECT_NE(text.find(key), std::string::npos) << key;
}

TEST_F(StartupTest, AFailedStartShowsTheExceptionDialogAndBuildsNoFrame) {
  SetEngineCreateFunction(RefusingEngineCreate);
  wxString shownText;
  ModalAnswer answer([&](wxDialog* dialog) {
    auto* shown = dynamic_cast<Kestrel::Gui::wxExceptionDlg*>(dialog);
    ASSERT_TRUE(shown) << "not the exception dialog";
    shownText = shown->GetText()->GetValue();
    KGuiTest::ClickAt(shown->GetContinueButton()->GetScreenRect());
  });
  MainFrameImpl* frame = StartWizardProgram();
  PumpEvents(50);
  EXPECT_EQ(frame, nullptr);
  EXPECT_EQ(answer.Shown(), 1);
  EXPECT_NE(shownText.Find(wxString(KErrorDefaultMessage(K_E_NOT_SUPPORTED))), wxNOT_FOUND) << shownText;
  EXPECT_FALSE(g_engine);
  EXPECT_FALSE(g_captureHolder);
  EXPECT_FALSE(AnyWizardFrame());
}

TEST_F(StartupTest, AHomeThatCannotBeWrittenIsOneMessageAndTheProgramEnds) {
  // /proc takes no new files, whoever asks: a read-only home, also for root, that is
  // the working directory as well.
  setenv("HOME", "/proc", 1);
  const wxString savedDirectory = wxGetCwd();
  ASSERT_TRUE(wxSetWorkingDirectory("/proc"));
  std::vector<wxString> messages;
  int otherDialogs = 0;
  ModalAnswer answer([&](wxDialog* dialog) {
    KGuiTest::SaveScreenshot("litesample-home-not-writable");
    auto* box = dynamic_cast<wxGenericMessageDialog*>(dialog);
    if (!box) {
      otherDialogs++;
      dialog->EndModal(wxID_CANCEL);
      return;
    }
    messages.push_back(box->GetCaption() + ": " + box->GetMessage());
    KGuiTest::ClickAt(box->FindWindow(wxID_OK)->GetScreenRect());
  });
  MainFrameImpl* frame = StartWizardProgram();
  // A log line would come up as a dialog of its own once flushed.
  wxLog::FlushActive();
  PumpEvents(200);
  wxSetWorkingDirectory(savedDirectory);
  EXPECT_EQ(frame, nullptr);
  EXPECT_EQ(otherDialogs, 0) << "the exception dialog, or another, came up";
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Message: Failed to create data directory: /proc/.Kestrelon. The working directory /proc "
                         "cannot be written either: configuration and models cannot be saved.\nThe program ends.");
  EXPECT_FALSE(g_engine);
  EXPECT_FALSE(g_captureHolder);
  EXPECT_FALSE(AnyWizardFrame());
}

}  // namespace
