// Form of the wizard's welcome page: an introduction text, a picture, Next and Cancel.
#pragma once

#include <wx/panel.h>

class wxButton;
class wxHtmlWindow;
class wxStaticBitmap;

// Text and picture start empty and are filled by the derived class. The controls belong to the
// window as its children, so the pointers held here do not own them.
class WelcomePage : public wxPanel {
 public:
  WelcomePage(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxSize(500, 300), long style = wxTAB_TRAVERSAL);
  ~WelcomePage() override;

  wxHtmlWindow* Text() const { return m_text; }
  wxStaticBitmap* Picture() const { return m_picture; }
  wxButton* NextButton() const { return m_nextButton; }
  wxButton* CancelButton() const { return m_cancelButton; }

 protected:
  // Both handlers are reached virtually from connections made in the constructor; overriding is
  // enough.
  virtual void OnNextClick(wxCommandEvent& event) { event.Skip(); }
  virtual void OnCancelClick(wxCommandEvent& event) { event.Skip(); }

  wxHtmlWindow* m_text;
  wxStaticBitmap* m_picture;
  wxButton* m_nextButton;
  wxButton* m_cancelButton;
};
