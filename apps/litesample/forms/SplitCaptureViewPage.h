// Generated form of the learning pages: the processed picture beside the camera's,
// with a gauge under both and "Cancel" under the gauge, whose handler LearnPageImpl
// overrides.
#pragma once

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ImageView.h"

class SplitCaptureViewPage : public wxPanel {
 public:
  SplitCaptureViewPage(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                       const wxSize& size = wxSize(500, 300), long style = wxTAB_TRAVERSAL);
  ~SplitCaptureViewPage() override;

 protected:
  virtual void OnCancelClick(wxCommandEvent& event) { event.Skip(); }

  wxStaticText* m_processedCaption;
  wxStaticText* m_cameraCaption;
  ImageView* m_processedView;
  ImageView* m_cameraView;
  wxGauge* m_gauge;
  wxButton* m_cancelButton;
};
