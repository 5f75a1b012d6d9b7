/*
 * Shows the program's plain message boxes; the question preselects No, so Enter alone never
 * agrees.
 */
#include "Messages.h"

#include <wx/msgdlg.h>

#include "wxPlainMessage.h"

void ShowMessage(const wxString& text) { Kestrel::Gui::ShowPlainMessage(text, "Message", wxOK); }

int AskYesNoCancel(const wxString& text, const wxString& caption) {
  return Kestrel::Gui::ShowPlainMessage(text, caption, wxYES_NO | wxCANCEL | wxNO_DEFAULT);
}
