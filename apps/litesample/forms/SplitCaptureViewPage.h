// Generated form of the learning pages: the processed picture beside the camera's,
// with a gauge under both. No handlers of its own; LearnPageImpl adds the behaviour.
#pragma once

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
  wxStaticText* m_processedCaption;
  wxStaticText* m_cameraCaption;
  ImageView* m_processedView;
  ImageView* m_cameraView;
  wxGauge* m_gauge;
};
