// Helpers for tests that drive real windows under the virtual X server: every test
// runs on the GUI thread (GuiTestMain.cpp), so windows may be created and shown directly.
#pragma once

#include <functional>
#include <set>
#include <string>

#include <wx/dialog.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/modalhook.h>

namespace KGuiTest {

// Dispatches pending GUI events for about `milliseconds`.
void PumpEvents(int milliseconds);
// Dispatches events until `done` returns true or `timeoutMilliseconds` pass; returns done().
bool PumpUntil(const std::function<bool()>& done, int timeoutMilliseconds);

// Clicks the left mouse button at the centre of a screen rectangle, as a person would.
void ClickAt(const wxRect& screenRect);

// Saves the whole screen (ImageMagick `import -window root`) as <screens>/<name>.png
// and returns the file's path; "" when the screenshot failed.
std::string SaveScreenshot(const std::string& name);
// Loads a saved screenshot.
wxImage LoadScreenshot(const std::string& path);
// True when some pixel inside `rect` differs from `background` by more than `tolerance`
// in any channel: something was drawn there.
bool RegionDiffersFrom(const wxImage& screen, const wxRect& rect, const wxColour& background, int tolerance = 24);

// Answers modal dialogs while it lives: for each dialog that starts its modal loop,
// `onShown` is called once the dialog is on screen and its events are flowing; it
// should end the modal loop (click a button, EndModal). A dialog still open 5 s later
// fails the test and is ended.
class ModalAnswer : public wxModalDialogHook {
 public:
  explicit ModalAnswer(std::function<void(wxDialog*)> onShown);
  ~ModalAnswer() override;
  int Shown() const { return shown_; }

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* dialog) override;

 private:
  std::function<void(wxDialog*)> onShown_;
  int shown_ = 0;
  // The dialogs in their modal loop now.
  std::set<wxDialog*> open_;
};

}  // namespace KGuiTest
