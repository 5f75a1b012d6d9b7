// Driving the real main window as a person would: pumping its events, moving and
// clicking the pointer, typing, answering modal dialogs, and photographing the screen.
// Used by the demonstration driver and by the program's scenario tests.
#pragma once

#include <functional>
#include <set>
#include <string>

#include <wx/dialog.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/modalhook.h>

class wxFrame;

namespace Tour {

// The tour reads and writes its pictures and screenshots as PNG; the program itself
// registers no PNG handler of wx's.
void AddPngHandler();

void Pump(int milliseconds);
// Pumps until `done` or the timeout; returns done().
bool PumpUntil(const std::function<bool()>& done, int timeoutMilliseconds);

void ClickAtScreen(const wxPoint& point);
void ClickWindow(wxWindow* window);
// Opens a menu of the menu bar and picks an item by their mnemonic keys (Alt+menuKey,
// then itemKey), as a person does from the keyboard.
void ChooseMenuItem(wxFrame* frame, wxChar menuKey, wxChar itemKey);

// Saves the screen's pixels inside `screenRect`, as the X server shows them, as a PNG
// file at `path` and returns them; an invalid image when that failed.
wxImage GrabScreen(const wxRect& screenRect, const std::string& path);

// Answers every modal dialog that starts while it lives: `answer` runs inside the
// dialog's own modal loop once it is on screen and ends it; a dialog still open 5 s
// later is cancelled. wx's own message box passes the hook twice (its ShowModal and the
// dialog's): each dialog is answered and counted once, while it is modal.
class DialogAnswerer : public wxModalDialogHook {
 public:
  explicit DialogAnswerer(std::function<void(wxDialog*)> answer);
  ~DialogAnswerer() override;
  int Shown() const { return shown_; }
  const wxString& LastTitle() const { return lastTitle_; }
  const wxString& LastMessage() const { return lastMessage_; }

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog*) override {}

 private:
  void Answer(wxDialog* dialog);

  std::set<wxDialog*> answering_;
  std::function<void(wxDialog*)> answer_;
  int shown_ = 0;
  wxString lastTitle_;
  wxString lastMessage_;
};

// The text of a message dialog (wx's generic one) or of a dialog's first static text.
wxString DialogText(wxDialog* dialog);
// Types `text` into the dialog's text box and confirms it with OK.
void EnterTextAndConfirm(wxDialog* dialog, const wxString& text);

}  // namespace Tour
