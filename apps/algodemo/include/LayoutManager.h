// The main window's docking manager: wxAuiManager, which also lets the frame set the
// width of a side dock. AUI keeps a docked pane's width in its dock, gives a dock its
// width only when the dock is made and afterwards only widens it to its panes' minimum
// sizes; no public call narrows a dock again.
#pragma once

#include <wx/aui/framemanager.h>

class LayoutManager : public wxAuiManager {
 public:
  using wxAuiManager::wxAuiManager;

  // The width of the left or right dock that holds `pane`; -1 when the pane is not
  // shown in such a dock (floating, hidden, or docked at the top or bottom).
  int GetSideDockWidth(const wxAuiPaneInfo& pane);
  // Gives that dock `width` pixels, from the next Update on; nothing when there is none.
  void SetSideDockWidth(const wxAuiPaneInfo& pane, int width);

 private:
  wxAuiDockInfo* FindSideDock(const wxAuiPaneInfo& pane);
};
