// Form of the wizard's options dialog: three engine switches, the learning targets
// (frame counts or seconds, for the hand and for the object) and the recognition
// threshold, with Save and Cancel. The behaviour lives in OptionsDlgImpl.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxCheckBox;
class wxPanel;
class wxRadioButton;
class wxSlider;
class wxSpinCtrl;
class wxStaticText;
class wxStdDialogButtonSizer;

// The constructor builds the controls and connects Save. The derived class copies values in and
// out through the protected pointers. wx owns the controls as child windows, so the pointers here
// must not be deleted.
class OptionsDlg : public wxDialog {
 public:
  // The default size is a starting size: the constructor enlarges the window when its sizer needs
  // more, and keeps 591 x 378 when that suffices.
  OptionsDlg(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
             const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(591, 378),
             long style = wxDEFAULT_DIALOG_STYLE);
  // Undoes the Save connection. The button still exists at this point, since wx destroys child
  // windows in the base class destructor, after this body.
  ~OptionsDlg() override;

  wxCheckBox* UseTrackingBox() const { return m_useTracking; }
  wxCheckBox* EnhanceMaskBox() const { return m_enhanceMask; }
  wxCheckBox* AdaptiveSeparationBox() const { return m_adaptiveSeparation; }
  wxRadioButton* ImageCountButton() const { return m_imageCount; }
  wxRadioButton* TimeButton() const { return m_time; }
  wxSpinCtrl* HandFramesSpin() const { return m_handFrames; }
  wxSpinCtrl* ObjectFramesSpin() const { return m_objectFrames; }
  wxSpinCtrl* HandSecondsSpin() const { return m_handSeconds; }
  wxSpinCtrl* ObjectSecondsSpin() const { return m_objectSeconds; }
  wxSlider* ThresholdSlider() const { return m_threshold; }
  wxButton* SaveButton() const { return m_save; }
  wxButton* CancelButton() const { return m_cancel; }

 protected:
  // Connected by the base constructor but called virtually, so an override receives the click
  // without connecting anything. Skip lets the event go on to other handlers.
  virtual void OnSaveClick(wxCommandEvent& event) { event.Skip(); }

  wxPanel* m_panel;
  wxCheckBox* m_useTracking;
  wxCheckBox* m_enhanceMask;
  wxCheckBox* m_adaptiveSeparation;
  // Created with wxRB_GROUP, so it opens the group that m_time then joins. Swapping their creation
  // order would break the pairing.
  wxRadioButton* m_imageCount;
  wxStaticText* m_handFramesLabel;
  wxSpinCtrl* m_handFrames;
  wxStaticText* m_objectFramesLabel;
  wxSpinCtrl* m_objectFrames;
  wxRadioButton* m_time;
  wxStaticText* m_handSecondsLabel;
  wxSpinCtrl* m_handSeconds;
  wxStaticText* m_objectSecondsLabel;
  wxSpinCtrl* m_objectSeconds;
  wxStaticText* m_thresholdLabel;
  wxSlider* m_threshold;
  wxStdDialogButtonSizer* m_buttons;
  wxButton* m_save;
  wxButton* m_cancel;
};
