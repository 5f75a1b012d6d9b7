#include "Messages.h"

#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>

namespace {

int Show(const wxString& text, const wxString& caption, long style) {
  // Without wxDIALOG_NO_PARENT the box would adopt the active window as its parent.
  wxGenericMessageDialog dialog(nullptr, text, caption, style | wxCENTRE | wxDIALOG_NO_PARENT);
  return dialog.ShowModal();
}

}  // namespace

void ShowMessage(const wxString& text) { Show(text, "Message", wxOK); }

int AskYesNoCancel(const wxString& text, const wxString& caption) {
  return Show(text, caption, wxYES_NO | wxCANCEL | wxNO_DEFAULT);
}
