// Generated form of the camera selection page: the camera list with its refresh
// button, the chosen camera's video formats, its four IP-camera settings and the
// Next and Cancel buttons. The page class overrides the four handlers.
#pragma once

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

class CameraSelectPage : public wxPanel {
 public:
  CameraSelectPage(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxSize(563, 413), long style = wxTAB_TRAVERSAL);
  ~CameraSelectPage() override;

 protected:
  virtual void OnCameraSelected(wxCommandEvent& event) { event.Skip(); }
  virtual void OnRefreshClick(wxCommandEvent& event) { event.Skip(); }
  virtual void OnNextClick(wxCommandEvent& event) { event.Skip(); }
  virtual void OnCancelClick(wxCommandEvent& event) { event.Skip(); }

  wxListBox* m_cameraList;
  wxButton* m_refreshButton;
  wxStaticBitmap* m_picture;
  wxListBox* m_formatList;
  wxStaticText* m_userNameCaption;
  wxTextCtrl* m_userNameField;
  wxStaticText* m_passwordCaption;
  wxTextCtrl* m_passwordField;
  wxStaticText* m_channelIdCaption;
  wxTextCtrl* m_channelIdField;
  wxStaticText* m_channelNameCaption;
  wxTextCtrl* m_channelNameField;
  wxButton* m_nextButton;
  wxButton* m_cancelButton;
};
