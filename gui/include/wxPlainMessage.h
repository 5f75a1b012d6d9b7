/// @file wxPlainMessage.h
/// The programs' message boxes: no parent, centred, and wx's generic dialog class rather
/// than the native one, so that their modal loop ends on EndModal like every other dialog
/// of the programs. Runs on the GUI thread.
#pragma once

#include <wx/string.h>

namespace Kestrel {
namespace Gui {

/// Shows `text` under `caption` modally, with the buttons, default and icon that `style`
/// asks for (wxOK, wxYES_NO, wxCANCEL, wxNO_DEFAULT, wxICON_...), and returns the id of
/// the button chosen (wxID_OK, wxID_YES, wxID_NO or wxID_CANCEL).
int ShowPlainMessage(const wxString& text, const wxString& caption, long style);

}  // namespace Gui
}  // namespace Kestrel
