/*
 * Reads and changes the width of the left or right dock that holds a pane. A new width is only
 * stored in the dock's record and shows after the next layout.
 */
#include "LayoutManager.h"

wxAuiDockInfo* LayoutManager::FindSideDock(const wxAuiPaneInfo& pane) {
  if (!pane.IsOk() || !pane.IsDocked() || !pane.IsShown()) return nullptr;
  if (pane.dock_direction != wxAUI_DOCK_LEFT && pane.dock_direction != wxAUI_DOCK_RIGHT) return nullptr;
  for (size_t i = 0; i < m_docks.GetCount(); i++) {
    wxAuiDockInfo& dock = m_docks.Item(i);
    // Compared by window, so a copy of the pane's record is found too.
    for (size_t j = 0; j < dock.panes.GetCount(); j++)
      if (dock.panes.Item(j)->window == pane.window) return &dock;
  }
  return nullptr;
}

int LayoutManager::GetSideDockWidth(const wxAuiPaneInfo& pane) {
  const wxAuiDockInfo* dock = FindSideDock(pane);
  return dock ? dock->size : -1;
}

void LayoutManager::SetSideDockWidth(const wxAuiPaneInfo& pane, int width) {
  if (wxAuiDockInfo* dock = FindSideDock(pane)) dock->size = width;
}
