// The program's message boxes: caption "Message" (unless a question names its own), shown
// as the GUI layer shows the programs' messages (no parent, centred, wx's own dialog class).
#pragma once

#include <wx/string.h>

// An information or error message with an OK button.
void ShowMessage(const wxString& text);
// A question with Yes, No and Cancel, No the default; returns wxID_YES, wxID_NO or
// wxID_CANCEL.
int AskYesNoCancel(const wxString& text, const wxString& caption);
