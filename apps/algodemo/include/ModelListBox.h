// The Database pane's list of stored models: a check list box whose Update does nothing
// until GTK has made the list's drawing area.
#pragma once

#include <wx/checklst.h>

class ModelListBox : public wxCheckListBox {
 public:
  ModelListBox(wxWindow* parent, wxWindowID id) : wxCheckListBox(parent, id) {}

  // The docking manager updates each pane it places, also while the frame is being built
  // and not yet on screen; wx's GTK list box then hands GDK a drawing area that does not
  // exist yet, which GDK reports as a critical error. Before that there is nothing drawn
  // that could be brought up to date.
  void Update() override;
};
