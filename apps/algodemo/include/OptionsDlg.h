// The modal options dialog: shape colours, thresholds, generalisation switches and the
// engine parameters. OK applies the controls; Reset restores every default at once.
#pragma once

#include <wx/dialog.h>

// Only pointers to these controls appear here, so declarations are enough; code that calls a
// control must include that control's own wx header.
class wxCheckBox;
class wxColourPickerCtrl;
class wxComboBox;
class wxSpinCtrl;

class OptionsDlg : public wxDialog {
 public:
  // The default style adds wxRESIZE_BORDER, so a caller that passes its own style must include
  // that flag to keep the dialog resizable.
  OptionsDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);

  void TransferToControls();
  void ApplyControls();

  // The controls, for the program's tests and the frame.
  wxColourPickerCtrl* ActivePicker() const { return m_activeColour; }
  wxColourPickerCtrl* InactivePicker() const { return m_inactiveColour; }
  wxCheckBox* EnhanceMaskBox() const { return m_enhanceMask; }
  wxComboBox* SpeedBox() const { return m_speed; }
  wxCheckBox* TrackingBox() const { return m_tracking; }
  wxComboBox* TransformBox() const { return m_transform; }
  wxSpinCtrl* MatchingSpin() const { return m_matchingThreshold; }
  wxComboBox* LearningModeBox() const { return m_learningMode; }
  wxCheckBox* UseGeneralizationBox() const { return m_useGeneralization; }
  wxCheckBox* AutoThresholdBox() const { return m_autoThreshold; }
  wxSpinCtrl* GeneralizationSpin() const { return m_generalizationThreshold; }

 private:
  void CreateControls();
  void OnClose(wxCloseEvent& event);
  void OnReset(wxCommandEvent& event);
  void OnOK(wxCommandEvent& event);

  // Plain pointers are enough because a wx window destroys its child controls along with itself.
  // They start null, so the accessors above return null until the controls exist, and a pointer
  // taken from them must not outlive the dialog.
  wxColourPickerCtrl* m_activeColour = nullptr;
  wxColourPickerCtrl* m_inactiveColour = nullptr;
  wxCheckBox* m_enhanceMask = nullptr;
  wxComboBox* m_speed = nullptr;
  wxCheckBox* m_tracking = nullptr;
  wxComboBox* m_transform = nullptr;
  wxSpinCtrl* m_matchingThreshold = nullptr;
  wxComboBox* m_learningMode = nullptr;
  wxCheckBox* m_useGeneralization = nullptr;
  wxCheckBox* m_autoThreshold = nullptr;
  wxSpinCtrl* m_generalizationThreshold = nullptr;
  wxButton* m_ok = nullptr;
  wxButton* m_cancel = nullptr;
  wxButton* m_reset = nullptr;

  // The macro changes the access level, so a member declared after it needs its own access
  // specifier.
  wxDECLARE_EVENT_TABLE();
};
