/*
 * Runs the real main window inside a test process: options are reset, the window is opened and
 * pumped until visible, and file dialogs are answered by an installed chooser. The weak reference
 * frame_ ties the steps together: it turns null once the window is deleted, which is how closing
 * and discarding know they are finished. Teardown discards the window before the engine's own
 * teardown.
 */
#include "MainWindowFixture.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/statusbr.h>

#include "Choosers.h"
#include "GuiTest.h"
#include "OBSampleApp.h"
#include "Options.h"
#include "ProgramHandlers.h"

namespace AlgoTest {

void MainWindowTest::SetUp() {
  EngineTest::SetUp();
  AddProgramHandlers();
  // These globals outlive a test, so values changed by one test would otherwise reach the next.
  g_options = Options();
  g_optionDefaults = Options();
  InitOptionDefaults();
}

void MainWindowTest::TearDown() {
  Discard();
  SetFileChooser(nullptr);
  EngineTest::TearDown();
}

OBSampleFrm* MainWindowTest::Open() {
  frame_ = OpenMainWindow();
  KGuiTest::PumpUntil([this]() { return frame_ && frame_->IsShownOnScreen(); }, 3000);
  KGuiTest::PumpEvents(200);
  return frame_.get();
}

void MainWindowTest::Discard() {
  if (!frame_) return;
  frame_->Destroy();
  KGuiTest::PumpUntil([this]() { return !frame_; }, 5000);
}

bool MainWindowTest::CloseAndWait() {
  // The test runner's own loop must not end with the program's last window.
  wxTheApp->SetExitOnFrameDelete(false);
  frame_->Close();
  const bool closed = KGuiTest::PumpUntil([this]() { return !frame_; }, 5000);
  wxTheApp->SetExitOnFrameDelete(true);
  return closed;
}

wxArrayString MainWindowTest::WritePictures(int count) {
  wxArrayString files;
  for (int i = 0; i < count; i++) {
    wxImage picture(64, 48);
    // Levels run 40, 90, 140, 190, 240 for the first five pictures; a sixth would be 290, which
    // wraps to 34.
    const unsigned char level = static_cast<unsigned char>(40 + 50 * i);
    picture.SetRGB(wxRect(0, 0, 64, 48), level, level, level);
    const std::string path = DataFile("picture" + std::to_string(i) + ".png");
    EXPECT_TRUE(picture.SaveFile(path, wxBITMAP_TYPE_PNG));
    files.Add(wxString::FromUTF8(path.c_str()));
  }
  return files;
}

void MainWindowTest::ChooseFilesNext(const wxArrayString& files) {
  // The chooser stays installed and answers later requests alike, until another call or TearDown
  // replaces it.
  SetFileChooser([this, files](const FileRequest&, wxArrayString* paths) {
    filesAsked_++;
    *paths = files;
    return !files.empty();
  });
}

void MainWindowTest::EnterMode(int mode, const wxArrayString& files) {
  ChooseFilesNext(files);
  frame_->GetSourceChoice()->SetSelection(0);
  frame_->ProcessCommand(mode == OBSampleFrm::PENDING_LEARN ? OBSampleFrm::ID_LEARN : OBSampleFrm::ID_RECOGNIZE);
  KGuiTest::PumpEvents(100);
}

wxString MainWindowTest::Status(int field) const { return frame_->GetStatusBar()->GetStatusText(field); }

}  // namespace AlgoTest
