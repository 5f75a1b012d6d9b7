// The program's start-up in a home where nothing can be written (the working directory
// being that same home): one message saying so, then the program ends, without a window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <wx/filefn.h>
#include <wx/log.h>

#include "GuiTest.h"
#include "MainWindowFixture.h"
#include "OBSampleApp.h"
#include "TourDriving.h"

namespace {

using StartUp = AlgoTest::MainWindowTest;

TEST_F(StartUp, AHomeThatCannotBeWrittenIsOneMessageAndTheProgramEnds) {
  // /proc takes no new files, whoever asks: a read-only home, also for root.
  const std::string savedHome = std::getenv("HOME");
  const wxString savedDirectory = wxGetCwd();
  setenv("HOME", "/proc", 1);
  ASSERT_TRUE(wxSetWorkingDirectory("/proc"));
  std::vector<wxString> texts;
  Tour::DialogAnswerer answer([&](wxDialog* dialog) {
    texts.push_back(Tour::DialogText(dialog));
    KGuiTest::SaveScreenshot("algodemo-home-not-writable");
    dialog->EndModal(wxID_OK);
  });
  OBSampleFrm* frame = StartProgram();
  // A log line would come up as a dialog of its own once flushed.
  wxLog::FlushActive();
  KGuiTest::PumpEvents(200);
  wxSetWorkingDirectory(savedDirectory);
  setenv("HOME", savedHome.c_str(), 1);
  EXPECT_EQ(frame, nullptr);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "Failed to create data directory: /proc/.Kestrelon. The working directory /proc cannot be "
                      "written either: configuration and models cannot be saved.\nThe program ends.");
}

}  // namespace
