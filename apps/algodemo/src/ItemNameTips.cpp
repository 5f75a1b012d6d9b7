#include "ItemNameTips.h"

#include <wx/listbox.h>

void ShowItemNamesInTooltips(wxListBox* list) {
  list->Bind(wxEVT_MOTION, [list](wxMouseEvent& event) {
    event.Skip();
    const int item = list->HitTest(event.GetPosition());
    const wxString name = item == wxNOT_FOUND ? wxString() : list->GetString(static_cast<unsigned>(item));
    // Set only when the item under the mouse changes: GTK then shows the new name in
    // place of the old one, and a tip set again on every move would keep restarting.
    if (name == list->GetToolTipText()) return;
    if (name.empty())
      list->UnsetToolTip();
    else
      list->SetToolTip(name);
  });
}
