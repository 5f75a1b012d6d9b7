// The options dialog's behaviour: it shows the settings in force and, on Save, stores
// them back and hands the four engine values to the engine between two frames.
#pragma once

#include "OptionsDlg.h"

class OptionsDlgImpl : public OptionsDlg {
 public:
  explicit OptionsDlgImpl(wxWindow* parent);

  void LoadFromSettings();
  void StoreToSettings();

 protected:
  void OnSaveClick(wxCommandEvent& event) override;
};

// One run of the Options command: the dialog, modal, on the settings in force. Cancel,
// Escape and the close box change nothing; Save stores the record (in memory) and sets
// the engine's parameters under the engine mutex. A refused parameter is thrown on.
void RunOptionsDialog(wxWindow* parent);
