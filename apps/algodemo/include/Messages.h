// The program's message boxes: caption "Message" (unless a question names its own), no
// parent, centred. wx's own dialog class rather than the native one, so that its modal
// loop answers EndModal like every other dialog of the program.
#pragma once

#include <wx/string.h>

// An information or error message with an OK button.
void ShowMessage(const wxString& text);
// A question with Yes, No and Cancel, No the default; returns wxID_YES, wxID_NO or
// wxID_CANCEL.
int AskYesNoCancel(const wxString& text, const wxString& caption);
