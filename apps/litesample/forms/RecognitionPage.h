// Generated form of the recognition page: the live picture with the recognised
// objects' labels over "Learn another" and "Exit", whose handlers the page overrides.
#pragma once

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "ImageView.h"

class RecognitionPage : public wxPanel {
 public:
  RecognitionPage(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxSize(500, 300), long style = wxTAB_TRAVERSAL);
  ~RecognitionPage() override;

 protected:
  virtual void OnLearnAnotherClick(wxCommandEvent& event) { event.Skip(); }
  virtual void OnExitClick(wxCommandEvent& event) { event.Skip(); }

  ImageView* m_view;
  wxButton* m_learnAnotherButton;
  wxButton* m_exitButton;
};
