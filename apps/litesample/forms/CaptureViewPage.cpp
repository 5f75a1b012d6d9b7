/*
 * Builds a picture above a right-aligned Next and Cancel row and binds both buttons to virtual
 * handlers, so a derived page's overrides receive the clicks. The destructor removes the same
 * bindings.
 */
#include "CaptureViewPage.h"

CaptureViewPage::CaptureViewPage(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxPanel(parent, id, pos, size, style, "panel") {
  wxBoxSizer* topSizer = new wxBoxSizer(wxVERTICAL);

  m_view = new ImageView(this);
  m_view->SetBackgroundColour(wxColour(128, 128, 128));
  m_view->SetMinSize(wxSize(400, 320));
  // Proportion 1 against the row's 0 gives the picture all spare height; 400 x 320 is its minimum.
  topSizer->Add(m_view, 1, wxEXPAND | wxALL, 5);

  wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
  m_nextButton = new wxButton(this, wxID_ANY, "&Next", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                              "button");
  // Enter then acts as a click on Next.
  m_nextButton->SetDefault();
  buttons->Add(m_nextButton, 0, wxALL, 5);
  m_cancelButton = new wxButton(this, wxID_ANY, "&Cancel", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                "button");
  // The row itself sits at the right edge: a horizontal alignment flag inside a
  // horizontal row would be ignored (and wx 3.2 asserts on it).
  buttons->Add(m_cancelButton, 0, wxALL, 5);
  topSizer->Add(buttons, 0, wxALIGN_RIGHT, 5);

  SetSizer(topSizer);
  Layout();

  // The last argument makes the page the receiver; without it the handler would be called on the
  // button.
  m_nextButton->Connect(wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(CaptureViewPage::OnNextClick), nullptr,
                        this);
  m_cancelButton->Connect(wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(CaptureViewPage::OnCancelClick),
                          nullptr, this);
}

CaptureViewPage::~CaptureViewPage() {
  // Disconnect finds a binding by the same event, handler and receiver. The buttons still exist
  // here, because child windows are destroyed later, in the base destructor.
  m_nextButton->Disconnect(wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(CaptureViewPage::OnNextClick), nullptr,
                           this);
  m_cancelButton->Disconnect(wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(CaptureViewPage::OnCancelClick),
                             nullptr, this);
}
