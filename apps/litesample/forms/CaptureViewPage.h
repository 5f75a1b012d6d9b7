// Generated form of the fixate-camera page: the camera picture over a Next and a
// Cancel button, whose handlers the page overrides.
#pragma once

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "ImageView.h"

class CaptureViewPage : public wxPanel {
 public:
  CaptureViewPage(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxSize(500, 300), long style = wxTAB_TRAVERSAL);
  ~CaptureViewPage() override;

 protected:
  virtual void OnNextClick(wxCommandEvent& event) { event.Skip(); }
  virtual void OnCancelClick(wxCommandEvent& event) { event.Skip(); }

  ImageView* m_view;
  wxButton* m_nextButton;
  wxButton* m_cancelButton;
};
