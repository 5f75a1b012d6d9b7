// The Database pane's width as the window changes under it: widened for a long model
// name, it comes back within a third of the window when the window narrows again
// (resized, or maximised and restored under a window manager), and a width the user
// dragged is kept wherever it fits.
#include <gtest/gtest.h>

#include <string>

#include <wx/aui/framemanager.h>
#include <wx/checklst.h>
#include <wx/uiaction.h>

#include "Database.h"
#include "GuiTest.h"
#include "MainWindowFixture.h"
#include "OBView.h"
#include "WindowManager.h"

namespace {

using AlgoTest::MainWindowTest;
using Frm = OBSampleFrm;

const wxString kLongName = "Whole-grain basmati rice from the upper valley, late harvest";

class DatabasePane : public MainWindowTest {
 protected:
  Frm* OpenWithLongName() {
    const unsigned char blob[] = {1, 2, 3};
    {
      Database database("Orbiscan.db");
      database.Add("rice", blob, sizeof blob);
      database.Add(kLongName, blob, sizeof blob);
    }
    Frm* frame = Open();
    list_ = frame->GetModelList();
    return frame;
  }
  // What the long name needs to show whole, as the other Database pane tests measure it.
  int Needed() const { return list_->GetTextExtent(kLongName).x + 40; }
  int PaneWidth() const { return list_->GetSize().x; }
  int Third() const { return frame_->GetClientSize().x / 3; }

  // Takes the window to `width` pixels, whole on the screen, and lets the panes settle.
  void ResizeTo(int width) {
    frame_->SetSize(width, 800);
    frame_->Centre();
    ASSERT_TRUE(KGuiTest::PumpUntil([&] { return frame_->GetSize().x == width; }, 5000)) << "to " << width;
    KGuiTest::PumpEvents(400);
  }

  // Drags the divider between the picture and the pane until the pane is `width` wide.
  void DragPaneTo(int width) {
    const wxRect pane = list_->GetScreenRect();
    const int y = pane.y + pane.height / 2;
    wxUIActionSimulator simulator;
    simulator.MouseMove(pane.x - 2, y);
    KGuiTest::PumpEvents(100);
    simulator.MouseDown();
    KGuiTest::PumpEvents(100);
    simulator.MouseMove(pane.GetRight() + 1 - width - 2, y);
    KGuiTest::PumpEvents(100);
    simulator.MouseUp();
    KGuiTest::PumpEvents(300);
  }

  // The pane within its third, and the picture (beside the tools bar) in at least half
  // of the window.
  void ExpectWithinAThird(const char* step) {
    SCOPED_TRACE(step);
    EXPECT_LE(PaneWidth(), Third());
    EXPECT_GE(frame_->GetView()->GetSize().x, frame_->GetClientSize().x / 2);
  }

  wxCheckListBox* list_ = nullptr;
};

TEST_F(DatabasePane, ComesBackWithinAThirdWhenTheWindowNarrowsAgain) {
  OpenWithLongName();
  ASSERT_NO_FATAL_FAILURE(ResizeTo(900));
  ExpectWithinAThird("900 pixels");
  ASSERT_NO_FATAL_FAILURE(ResizeTo(1500));
  ExpectWithinAThird("1500 pixels");
  EXPECT_GE(list_->GetClientSize().x, Needed()) << "the long name is not whole at 1500 pixels";
  KGuiTest::SaveScreenshot("algodemo-database-pane-1500");
  ASSERT_NO_FATAL_FAILURE(ResizeTo(900));
  ExpectWithinAThird("900 pixels again");
  KGuiTest::SaveScreenshot("algodemo-database-pane-900-again");
}

// A pane dragged narrower than its names keeps that width where it fits in its third,
// gives way to the third in a narrow window, and takes the dragged width again after.
TEST_F(DatabasePane, KeepsTheDraggedWidthWhereItFits) {
  OpenWithLongName();
  ASSERT_NO_FATAL_FAILURE(ResizeTo(1500));
  const int dragged = Needed() - 80;
  DragPaneTo(dragged);
  ASSERT_NEAR(PaneWidth(), dragged, 4) << "the divider was not dragged";
  KGuiTest::SaveScreenshot("algodemo-database-pane-dragged");
  const int kept = PaneWidth();
  ASSERT_NO_FATAL_FAILURE(ResizeTo(1200));
  EXPECT_EQ(PaneWidth(), kept) << "at 1200 pixels";
  ASSERT_NO_FATAL_FAILURE(ResizeTo(900));
  ExpectWithinAThird("900 pixels");
  ASSERT_NO_FATAL_FAILURE(ResizeTo(1500));
  EXPECT_EQ(PaneWidth(), kept) << "at 1500 pixels again";
  KGuiTest::SaveScreenshot("algodemo-database-pane-dragged-1500-again");
}

// Under openbox: maximised the pane shows the long name whole, and restored it is back
// within a third of the window.
TEST_F(DatabasePane, ComesBackWithinAThirdAfterMaximiseAndRestore) {
  if (!KGuiTest::WindowManager::Installed()) GTEST_SKIP() << "openbox is not installed";
  if (!KGuiTest::WindowManager::InARunnerOfItsOwn()) return;
  KGuiTest::WindowManager windowManager;
  ASSERT_TRUE(windowManager.Start()) << "openbox did not come up";
  Frm* frame = OpenWithLongName();
  const int restored = frame->GetSize().x;
  ExpectWithinAThird("opened");
  // The window manager answers in its own time.
  frame->Maximize(true);
  ASSERT_TRUE(KGuiTest::PumpUntil([&] { return frame->IsMaximized() && frame->GetSize().x > restored + 300; }, 5000));
  KGuiTest::PumpEvents(400);
  ExpectWithinAThird("maximised");
  EXPECT_GE(list_->GetClientSize().x, Needed()) << "the long name is not whole in the maximised window";
  KGuiTest::SaveScreenshot("algodemo-database-pane-maximised");
  frame->Maximize(false);
  ASSERT_TRUE(KGuiTest::PumpUntil([&] { return !frame->IsMaximized() && frame->GetSize().x < restored + 50; }, 5000));
  KGuiTest::PumpEvents(400);
  ExpectWithinAThird("restored");
  KGuiTest::SaveScreenshot("algodemo-database-pane-restored");
  Discard();
}

}  // namespace
