#include "TourDriving.h"

#include <cstdlib>

#include <wx/app.h>
#include <wx/msgdlg.h>  // before the generic one, which builds on it
#include <wx/generic/msgdlgg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/frame.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "wxEventPump.h"

namespace Tour {

namespace {

template <typename Found>
wxWindow* FindChild(wxWindow* parent, Found found) {
  for (wxWindow* child : parent->GetChildren()) {
    if (found(child)) return child;
    if (wxWindow* inner = FindChild(child, found)) return inner;
  }
  return nullptr;
}

wxWindow* OkButtonOrDialog(wxDialog* dialog) {
  wxWindow* ok = dialog->FindWindow(wxID_OK);
  return ok ? ok : dialog;
}

}  // namespace

void AddPngHandler() {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
}

void Pump(int milliseconds) { Kestrel::Gui::PumpEvents(milliseconds); }

bool PumpUntil(const std::function<bool()>& done, int timeoutMilliseconds) {
  return Kestrel::Gui::PumpUntil(done, timeoutMilliseconds);
}

void ClickAtScreen(const wxPoint& point) {
  wxUIActionSimulator simulator;
  simulator.MouseMove(point);
  Pump(60);
  simulator.MouseClick();
  Pump(120);
}

void ClickWindow(wxWindow* window) {
  const wxRect rect = window->GetScreenRect();
  ClickAtScreen(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
}

void ChooseMenuItem(wxFrame* frame, wxChar menuKey, wxChar itemKey) {
  wxUIActionSimulator simulator;
  // No window manager gives the window the keyboard: the keys go to the window under
  // the pointer.
  const wxRect client = frame->GetScreenRect();
  simulator.MouseMove(client.x + client.width / 2, client.y + client.height / 2);
  Pump(100);
  simulator.Char(menuKey, wxMOD_ALT);
  Pump(300);
  simulator.Char(itemKey);
  Pump(300);
}

wxImage GrabScreen(const wxRect& screenRect, const std::string& path) {
  // What was drawn last must have reached the X server first.
  Pump(100);
  // ImageMagick reads the X server's own pixels; GTK 3's screen device context gives a
  // stale copy.
  const std::string command = "import -window root -crop " + std::to_string(screenRect.width) + "x" +
                              std::to_string(screenRect.height) + "+" + std::to_string(screenRect.x) + "+" +
                              std::to_string(screenRect.y) + " +repage '" + path + "' 2>/dev/null";
  wxImage shot;
  if (std::system(command.c_str()) == 0) shot.LoadFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG);
  return shot;
}

DialogAnswerer::DialogAnswerer(std::function<void(wxDialog*)> answer) : answer_(std::move(answer)) { Register(); }

DialogAnswerer::~DialogAnswerer() { Unregister(); }

int DialogAnswerer::Enter(wxDialog* dialog) {
  // Runs inside the dialog's own modal loop; a dialog ended and destroyed before then
  // takes the call with it.
  dialog->CallAfter([this, dialog]() { Answer(dialog); });
  return wxID_NONE;
}

void DialogAnswerer::Answer(wxDialog* dialog) {
  if (!dialog->IsModal() || answering_.count(dialog)) return;
  answering_.insert(dialog);
  shown_++;
  lastTitle_ = dialog->GetTitle();
  PumpUntil([dialog]() { return dialog->IsShownOnScreen(); }, 5000);
  Pump(200);
  lastMessage_ = DialogText(dialog);
  answer_(dialog);
  if (!PumpUntil([dialog]() { return !dialog->IsModal(); }, 5000)) dialog->EndModal(wxID_CANCEL);
  answering_.erase(dialog);
}

wxString DialogText(wxDialog* dialog) {
  if (auto* message = dynamic_cast<wxGenericMessageDialog*>(dialog)) return message->GetMessage();
  wxWindow* text = FindChild(dialog, [](wxWindow* child) { return dynamic_cast<wxStaticText*>(child) != nullptr; });
  return text ? text->GetLabel() : wxString();
}

void EnterTextAndConfirm(wxDialog* dialog, const wxString& text) {
  wxWindow* box = FindChild(dialog, [](wxWindow* child) { return dynamic_cast<wxTextCtrl*>(child) != nullptr; });
  if (box) {
    auto* entry = static_cast<wxTextCtrl*>(box);
    entry->SetFocus();
    entry->SelectAll();
    wxUIActionSimulator simulator;
    Pump(50);
    simulator.Text(text.utf8_str());
    Pump(150);
    // The simulated keys reach the box through the X server; a box that did not get
    // them (no focus without a window manager) is filled directly.
    if (entry->GetValue() != text) entry->ChangeValue(text);
  }
  // OK, not EndModal: the dialog takes its value from the box when OK is pressed.
  if (wxWindow* ok = dialog->FindWindow(wxID_OK)) ClickWindow(ok);
  if (dialog->IsModal()) {
    wxCommandEvent pressed(wxEVT_BUTTON, wxID_OK);
    pressed.SetEventObject(OkButtonOrDialog(dialog));
    dialog->GetEventHandler()->ProcessEvent(pressed);
  }
}

}  // namespace Tour
