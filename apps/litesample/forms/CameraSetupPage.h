// Generated form of the camera set-up page: the live camera picture over the mirror
// boxes and the automatic-settings, exposure and gain controls, with Next and Cancel.
// The page class overrides the seven handlers.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "ImageView.h"

class CameraSetupPage : public wxPanel {
 public:
  CameraSetupPage(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxSize(585, 447), long style = wxTAB_TRAVERSAL);
  ~CameraSetupPage() override;

 protected:
  virtual void OnHorizontalClick(wxCommandEvent& event) { event.Skip(); }
  virtual void OnVerticalClick(wxCommandEvent& event) { event.Skip(); }
  virtual void OnAutoSettingsClick(wxCommandEvent& event) { event.Skip(); }
  virtual void OnExposureScroll(wxScrollEvent& event) { event.Skip(); }
  virtual void OnGainScroll(wxScrollEvent& event) { event.Skip(); }
  virtual void OnNextClick(wxCommandEvent& event) { event.Skip(); }
  virtual void OnCancelClick(wxCommandEvent& event) { event.Skip(); }

  ImageView* m_view;
  wxCheckBox* m_horizontalBox;
  wxCheckBox* m_verticalBox;
  wxCheckBox* m_autoBox;
  wxStaticText* m_exposureCaption;
  wxSlider* m_exposureSlider;
  wxStaticText* m_gainCaption;
  wxSlider* m_gainSlider;
  wxButton* m_nextButton;
  wxButton* m_cancelButton;

 private:
  // Every scroll event type of a slider reaches its one handler.
  void ConnectScrolls(wxSlider* slider, wxObjectEventFunction handler, bool connect);
};
