/*
 * Stacks a text window, a picture and the shared button row, and connects both buttons to virtual
 * handlers; the derived page supplies the content.
 */
#include "WelcomePage.h"

#include <wx/button.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

#include "PageText.h"

WelcomePage::WelcomePage(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxPanel(parent, id, pos, size, style, "panel") {
  auto* mainSizer = new wxBoxSizer(wxVERTICAL);

  m_text = CreatePageText(this);
  // Text and picture share the height left by the buttons as 2 to 3: of 500 pixels, 200 go to the
  // text and 300 to the picture's slot.
  mainSizer->Add(m_text, 2, wxALL | wxEXPAND, 5);

  // Starts without a bitmap; the derived constructor sets one.
  m_picture = new wxStaticBitmap(this, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
  mainSizer->Add(m_picture, 3, wxALL | wxALIGN_RIGHT, 5);

  PageButtons buttons = CreateNextCancelRow(this, mainSizer);
  m_nextButton = buttons.next;
  m_cancelButton = buttons.cancel;

  SetSizer(mainSizer);
  Layout();

  m_nextButton->Connect(wxEVT_BUTTON, wxCommandEventHandler(WelcomePage::OnNextClick), nullptr, this);
  m_cancelButton->Connect(wxEVT_BUTTON, wxCommandEventHandler(WelcomePage::OnCancelClick), nullptr, this);
}

WelcomePage::~WelcomePage() {
  m_nextButton->Disconnect(wxEVT_BUTTON, wxCommandEventHandler(WelcomePage::OnNextClick), nullptr, this);
  m_cancelButton->Disconnect(wxEVT_BUTTON, wxCommandEventHandler(WelcomePage::OnCancelClick), nullptr, this);
}
