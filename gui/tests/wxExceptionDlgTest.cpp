/*
 * Drives the exception dialog as a person would, with simulated clicks and keys, and checks both
 * its controls and what is drawn on the screen. ShowModal blocks, so each test hands its steps to
 * a hook that runs while the dialog is up, and those steps must end the dialog. Values needed
 * later are copied out to locals, as the dialog is gone once the helper returns. The last two
 * tests cover the ways out: Exit, which ends the process and so runs in a child, and the function
 * that turns a caught exception into this dialog.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/settings.h>
#include <wx/uiaction.h>

#include "GuiTest.h"
#include "TestData.h"
#include "wxExceptionDlg.h"
#include "KException.h"
#include "wxKException.h"

using namespace Kestrel;
using Kestrel::Gui::wxExceptionDlg;
using KGuiTest::ModalAnswer;

namespace {

// Five lines with indents and a final newline. The text box and the clipboard must both give back
// exactly this, so a changed line ending or a trimmed blank would show.
const char* const kChainText =
    "wxKIOException: outer ---> wxKFileNotFoundException: missing\nFileName: a.bmp\n"
    "   --- End of inner exception stack trace ---\n   at ReadAll in Read.cpp:line 7\n   at Outer\n";

// Shows the dialog as the programs do and lets `answer` drive it; returns ShowModal's result.
int ShowAndAnswer(const wxString& text, const std::function<void(wxExceptionDlg*)>& answer) {
  // Installed before ShowModal, which would otherwise wait for an answer that never comes. The
  // cast holds because the dialog opened below is the one the hook meets.
  ModalAnswer hook([&](wxDialog* dialog) { answer(static_cast<wxExceptionDlg*>(dialog)); });
  wxExceptionDlg dialog(nullptr, text, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(477, 346),
                        wxDEFAULT_DIALOG_STYLE);
  int result = dialog.ShowModal();
  EXPECT_EQ(hook.Shown(), 1);
  return result;
}

// Client-area rectangle of a child.
wxRect InClient(wxWindow* child) { return child->GetRect(); }

TEST(WxExceptionDialog, LayoutPutsIconTextAndButtonsInPlace) {
  std::string shot;
  // In screen coordinates, since the screenshot they are used on shows the screen and is examined
  // after the dialog has been destroyed.
  wxRect dialogRect, textRect, bitmapRect;
  int result = ShowAndAnswer(kChainText, [&](wxExceptionDlg* dlg) {
    EXPECT_EQ(dlg->GetSize(), wxSize(477, 346));
    EXPECT_TRUE(dlg->IsModal());
    wxSize client = dlg->GetClientSize();
    wxRect bitmap = InClient(dlg->GetBitmap());
    wxRect text = InClient(dlg->GetText());
    wxRect copy = InClient(dlg->GetCopyButton());
    wxRect cont = InClient(dlg->GetContinueButton());
    wxRect exit = InClient(dlg->GetExitButton());
    // Icon at the top left, text box beside it taking the rest of the width and height.
    EXPECT_EQ(bitmap.GetTopLeft(), wxPoint(5, 5));
    EXPECT_GT(bitmap.GetWidth(), 8);
    // GetRight is the last column inside the rectangle, so 1 leads to the first column outside it
    // and 10 is the gap. An icon 32 wide at 5 ends at 36, and the text then starts at 47.
    EXPECT_EQ(text.GetLeft(), bitmap.GetRight() + 1 + 10);
    // The last column of the client area is its width minus 1, and 5 is the margin: in an area 477
    // wide the text would end at 471.
    EXPECT_EQ(text.GetRight(), client.GetWidth() - 1 - 5);
    EXPECT_EQ(text.GetTop(), 5);
    // Two borders of 5 meet here, one below the text and one above the buttons: text ending at row
    // 300 puts Copy at 311.
    EXPECT_EQ(text.GetBottom() + 1 + 5 + 5, copy.GetTop());
    // Copy at the bottom left, Continue and Exit at the bottom right.
    EXPECT_EQ(copy.GetLeft(), 5);
    EXPECT_EQ(exit.GetRight(), client.GetWidth() - 1 - 5);
    EXPECT_EQ(cont.GetRight() + 1 + 10, exit.GetLeft());
    EXPECT_GT(cont.GetLeft(), copy.GetRight() + 50);
    EXPECT_EQ(exit.GetBottom(), client.GetHeight() - 1 - 5);
    EXPECT_EQ(copy.GetBottom(), exit.GetBottom());
    EXPECT_EQ(dlg->GetDefaultItem(), dlg->GetContinueButton());
    EXPECT_EQ(dlg->GetContinueButton()->GetLabel(), "Continue");
    EXPECT_EQ(dlg->GetCopyButton()->GetLabel(), "Copy");
    EXPECT_EQ(dlg->GetExitButton()->GetLabel(), "Exit");
    // Every line is there, read-only but selectable.
    EXPECT_EQ(dlg->GetText()->GetValue(), kChainText);
    EXPECT_FALSE(dlg->GetText()->IsEditable());
    EXPECT_TRUE(dlg->GetText()->IsMultiLine());

    // Taken before the dialog is resized, so that the rectangles saved next still fit the picture.
    shot = KGuiTest::SaveScreenshot("exception-dialog");
    dialogRect = dlg->GetScreenRect();
    textRect = dlg->GetText()->GetScreenRect();
    bitmapRect = dlg->GetBitmap()->GetScreenRect();

    // The text box grows with the dialog; the buttons keep to their corners.
    dlg->SetSize(wxSize(700, 500));
    // The window manager may carry out the new size later, so the layout is measured only once the
    // dialog reports it.
    KGuiTest::PumpUntil([&] { return dlg->GetSize() == wxSize(700, 500); }, 2000);
    dlg->Layout();
    KGuiTest::PumpEvents(100);
    wxRect grown = InClient(dlg->GetText());
    // The dialog grows by 223 and 154 pixels (477 to 700, 346 to 500). The bounds of 150 and 100
    // leave some slack but fail if the text box keeps its size.
    EXPECT_GT(grown.GetWidth(), text.GetWidth() + 150);
    EXPECT_GT(grown.GetHeight(), text.GetHeight() + 100);
    EXPECT_EQ(InClient(dlg->GetCopyButton()).GetLeft(), 5);
    EXPECT_EQ(InClient(dlg->GetExitButton()).GetRight(), dlg->GetClientSize().GetWidth() - 1 - 5);
    KGuiTest::SaveScreenshot("exception-dialog-grown");

    KGuiTest::ClickAt(dlg->GetContinueButton()->GetScreenRect());
  });
  EXPECT_EQ(result, wxExceptionDlg::ContinueResult);

  // What a person would see: the dialog drawn on the screen, the icon and the text drawn
  // over their backgrounds.
  ASSERT_FALSE(shot.empty()) << "no screenshot (ImageMagick's import missing?)";
  wxImage screen = KGuiTest::LoadScreenshot(shot);
  ASSERT_TRUE(screen.IsOk());
  wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  // A pixel near the lower right corner stands for the empty desktop. The screen must therefore be
  // at least 1591 by 1191, and the dialog must not cover that spot.
  wxColour root(screen.GetRed(1590, 1190), screen.GetGreen(1590, 1190), screen.GetBlue(1590, 1190));
  EXPECT_TRUE(KGuiTest::RegionDiffersFrom(screen, dialogRect, root));
  EXPECT_TRUE(KGuiTest::RegionDiffersFrom(screen, bitmapRect, face));
  wxRect textInside = textRect;
  // Leaves the border out, which would otherwise count as a difference even in an empty box.
  textInside.Deflate(4);
  // Sampled in the lower right corner, which the five short lines do not reach, so it gives the
  // bare background.
  wxColour textBackground(screen.GetRed(textInside.GetRight() - 2, textInside.GetBottom() - 2),
                          screen.GetGreen(textInside.GetRight() - 2, textInside.GetBottom() - 2),
                          screen.GetBlue(textInside.GetRight() - 2, textInside.GetBottom() - 2));
  EXPECT_TRUE(KGuiTest::RegionDiffersFrom(screen, textInside, textBackground));
}

TEST(WxExceptionDialog, CopyLeavesTheWholeTextOnTheClipboardAndTheDialogOpen) {
  int result = ShowAndAnswer(kChainText, [&](wxExceptionDlg* dlg) {
    KGuiTest::ClickAt(dlg->GetCopyButton()->GetScreenRect());
    KGuiTest::PumpEvents(300);
    EXPECT_TRUE(dlg->IsModal());
    EXPECT_TRUE(dlg->IsShownOnScreen());
    long from = -1, to = -1;
    // Copy also selects the text, so the selection must run from 0 to the last position.
    dlg->GetText()->GetSelection(&from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, dlg->GetText()->GetLastPosition());
    wxTextDataObject data;
    ASSERT_TRUE(wxTheClipboard->Open());
    EXPECT_TRUE(wxTheClipboard->GetData(data));
    wxTheClipboard->Close();
    EXPECT_EQ(data.GetText(), kChainText);
    KGuiTest::ClickAt(dlg->GetContinueButton()->GetScreenRect());
  });
  EXPECT_EQ(result, wxExceptionDlg::ContinueResult);
}

TEST(WxExceptionDialog, EmptyTextStillShowsIconAndButtons) {
  int result = ShowAndAnswer(wxEmptyString, [&](wxExceptionDlg* dlg) {
    EXPECT_TRUE(dlg->GetText()->GetValue().empty());
    // The casts give the braced list one element type; pointers to different control classes would
    // not deduce to one.
    for (wxWindow* w : {static_cast<wxWindow*>(dlg->GetBitmap()), static_cast<wxWindow*>(dlg->GetCopyButton()),
                        static_cast<wxWindow*>(dlg->GetContinueButton()), static_cast<wxWindow*>(dlg->GetExitButton())})
      EXPECT_TRUE(w->IsShownOnScreen());
    KGuiTest::SaveScreenshot("exception-dialog-empty");
    // Enter answers the default button, Continue.
    dlg->GetContinueButton()->SetFocus();
    // Lets the focus change take effect before the key is sent, since a simulated key goes to
    // whatever has the focus.
    KGuiTest::PumpEvents(50);
    wxUIActionSimulator().Char(WXK_RETURN);
  });
  EXPECT_EQ(result, wxExceptionDlg::ContinueResult);
}

// In a child process: Exit ends it at once with status 1, stdio flushed, exit handlers
// not run.
std::string g_exitMarker;
// atexit takes a function without arguments, so the path comes from the global, which must be set
// before the handler can run.
void MarkExitHandlerRan() { std::ofstream(g_exitMarker) << "ran"; }

TEST(WxExceptionDialog, ExitEndsTheProcessWithStatusOne) {
  // The child is this program run again: it finds the parent's folder through the environment.
  if (!std::getenv("KESTREL_EXIT_TEST_DIR")) setenv("KESTREL_EXIT_TEST_DIR", KTest::TempDir().c_str(), 1);
  const std::string dir = std::getenv("KESTREL_EXIT_TEST_DIR");
  g_exitMarker = dir + "/exit-handler-ran";
  const std::string printed = dir + "/printed";
  // The child's statement is arranged so that each wrong outcome shows. If the dialog returned,
  // the process would leave with 3 instead of 1, the marker file would appear and a second
  // sentence would be in the output.
  EXPECT_EXIT(
      {
        std::atexit(MarkExitHandlerRan);
        FILE* out = std::fopen(printed.c_str(), "w");
        std::fputs("buffered line", out);  // still in the stdio buffer when Exit is clicked
        ShowAndAnswer("fatal", [](wxExceptionDlg* dlg) { KGuiTest::ClickAt(dlg->GetExitButton()->GetScreenRect()); });
        std::fputs("Exit did not end the process", out);
        std::exit(3);
      },
      ::testing::ExitedWithCode(1), "");
  // A nonzero result from access means that the marker file does not exist.
  EXPECT_NE(access(g_exitMarker.c_str(), F_OK), 0) << "the exit handlers ran";
  std::ifstream in(printed);
  std::stringstream content;
  content << in.rdbuf();
  // The comparison is exact: an empty file would mean that the buffer was lost, a longer one that
  // the code after the dialog ran.
  EXPECT_EQ(content.str(), "buffered line");
}

TEST(WxExceptionDialog, CaughtExceptionsAreShownWithTheirText) {
  struct Case {
    std::function<void()> raise;
    wxString expected;
  };
  // One case for each kind of exception: a wrapper exception and a core one, both thrown by
  // pointer, and a standard one thrown by value. The casts throw the pointers as their base types,
  // yet the text must name the real class. The core exception is shown under its wrapper's name.
  const Case cases[] = {
      {[] { throw static_cast<wxKException*>(new wxKArgumentNullException("pObject is NULL", "pObject")); },
       "wxKArgumentNullException: pObject is NULL\nParamName: pObject"},
      {[] { throw static_cast<KException*>(new KInvalidOperationException(L"core failure")); },
       "wxKInvalidOperationException: core failure"},
      {[] { throw std::runtime_error("standard failure"); }, "standard failure"},
  };
  for (const Case& c : cases) {
    wxString shown;
    // A new hook for each case, so that Shown counts this case's dialog alone.
    ModalAnswer hook([&](wxDialog* dialog) {
      auto* dlg = static_cast<wxExceptionDlg*>(dialog);
      shown = dlg->GetText()->GetValue();
      EXPECT_EQ(dlg->GetSize(), wxSize(477, 346));
      EXPECT_EQ(dlg->GetParent(), nullptr);
      KGuiTest::ClickAt(dlg->GetContinueButton()->GetScreenRect());
    });
    try {
      c.raise();
    } catch (...) {
      // Takes no argument and works on the exception being handled, so it has to be called inside
      // a catch block.
      Gui::ShowCaughtException();  // deletes the toolkit exceptions (the leak checker sees it)
    }
    EXPECT_EQ(hook.Shown(), 1);
    EXPECT_EQ(shown, c.expected);
  }
  // Anything else goes on unchanged.
  EXPECT_THROW(
      {
        try {
          throw 42;
        } catch (...) {
          // No hook is installed here, so a dialog for the int would wait with nobody to answer
          // it. The int must leave this call and the catch block to reach EXPECT_THROW.
          Gui::ShowCaughtException();
        }
      },
      int);
}

}  // namespace
