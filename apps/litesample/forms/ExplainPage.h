// Form shared by the two explanation pages: a text, an example camera picture beside
// the same picture after processing, each under its caption, and Next and Cancel.
#pragma once

#include <wx/panel.h>

class wxButton;
class wxHtmlWindow;
class wxStaticBitmap;
class wxStaticText;

class ExplainPage : public wxPanel {
 public:
  ExplainPage(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxSize(598, 384), long style = wxTAB_TRAVERSAL);
  ~ExplainPage() override;

  wxHtmlWindow* Text() const { return m_text; }
  wxStaticText* LeftCaption() const { return m_leftCaption; }
  wxStaticText* RightCaption() const { return m_rightCaption; }
  wxStaticBitmap* LeftPicture() const { return m_leftPicture; }
  wxStaticBitmap* RightPicture() const { return m_rightPicture; }
  wxButton* NextButton() const { return m_nextButton; }
  wxButton* CancelButton() const { return m_cancelButton; }

 protected:
  virtual void OnNextClick(wxCommandEvent& event) { event.Skip(); }
  virtual void OnCancelClick(wxCommandEvent& event) { event.Skip(); }

  wxHtmlWindow* m_text;
  wxStaticBitmap* m_leftPicture;
  wxStaticBitmap* m_rightPicture;
  wxButton* m_nextButton;
  wxButton* m_cancelButton;

 private:
  wxStaticText* m_leftCaption;
  wxStaticText* m_rightCaption;
};
