#include "ListBoxRows.h"

#include <algorithm>

#include <wx/listbox.h>

#ifdef __WXGTK3__
// GTK's own measure of the list. wxWidgets guesses a GTK list box's height from the
// font at 4 pixels a line more than the text; GTK3 pads its rows further and draws a
// frame, so three lines in that height get a vertical scroll bar with less room than
// its own minimum, which GTK reports as a Gtk-CRITICAL line.
#include <gtk/gtk.h>
#endif

int ListBoxHeightForRows(wxListBox* list) {
  const wxSize wxBest = list->GetBestSize();
#ifdef __WXGTK3__
  const int count = static_cast<int>(list->GetCount());
  if (count == 0) return wxBest.GetHeight();
  const int shown = std::min(count, kListBoxRowsShown);
  // wxGTK's list box is a scrolled window (its handle) around the tree view of its rows.
  // GTK measures its rows once they are on screen (realized), and the list must not
  // get a squeezed scroll bar before: until then it is given twice the text's height a
  // line, more than GTK's padded rows take.
  GtkWidget* frame = list->GetHandle();
  GtkWidget* rows = gtk_bin_get_child(GTK_BIN(frame));
  if (!rows || !gtk_widget_get_realized(rows))
    return std::max(wxBest.GetHeight(), shown * 2 * list->GetCharHeight());
  int rowsHeight = 0;
  gtk_widget_get_preferred_height(rows, nullptr, &rowsHeight);
  // The scrolled window around the rows asks for their height, up to that of the lines
  // shown, with its frame; wxWidgets' size request for it (its present size) is left
  // out of the measure.
  GtkScrolledWindow* window = GTK_SCROLLED_WINDOW(frame);
  gtk_scrolled_window_set_max_content_height(window, rowsHeight * shown / count);
  gtk_scrolled_window_set_propagate_natural_height(window, TRUE);
  int requestedWidth = -1, requestedHeight = -1;
  gtk_widget_get_size_request(frame, &requestedWidth, &requestedHeight);
  gtk_widget_set_size_request(frame, -1, -1);
  int height = 0;
  gtk_widget_get_preferred_height(frame, nullptr, &height);
  gtk_widget_set_size_request(frame, requestedWidth, requestedHeight);
  return std::max(wxBest.GetHeight(), height);
#else
  return wxBest.GetHeight();
#endif
}
