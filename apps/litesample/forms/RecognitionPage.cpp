/*
 * Lays out a picture view above a right-aligned row of two buttons and routes their clicks to
 * virtual handlers. The constructor connects the handlers once the buttons exist, and the
 * destructor removes the same connections. A derived page overrides the handlers and draws into
 * the view.
 */
#include "RecognitionPage.h"

RecognitionPage::RecognitionPage(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxPanel(parent, id, pos, size, style, "panel") {
  wxBoxSizer* topSizer = new wxBoxSizer(wxVERTICAL);

  m_view = new ImageView(this);
  m_view->SetBackgroundColour(wxColour(128, 128, 128));
  // The picture itself gets 640 x 480: the border comes on top.
  m_view->SetMinClientSize(wxSize(640, 480));
  // Proportion 1 gives the view all spare height; the button row below, added with 0, keeps its
  // own.
  topSizer->Add(m_view, 1, wxALL | wxEXPAND, 5);

  wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
  m_learnAnotherButton = new wxButton(this, wxID_ANY, "&Learn another", wxDefaultPosition, wxDefaultSize, 0,
                                      wxDefaultValidator, "button");
  m_learnAnotherButton->SetDefault();
  buttons->Add(m_learnAnotherButton, 0, wxALL, 5);
  m_exitButton = new wxButton(this, wxID_ANY, "&Exit", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                              "button");
  // The row sits at the right edge; a horizontal alignment inside a horizontal row
  // would be ignored (wx 3.2 asserts on it).
  buttons->Add(m_exitButton, 0, wxALL, 5);
  topSizer->Add(buttons, 0, wxALIGN_RIGHT, 5);

  SetSizer(topSizer);
  Layout();

  // The base method is named, yet the call is virtual, so a derived page's override runs.
  m_learnAnotherButton->Connect(wxEVT_COMMAND_BUTTON_CLICKED,
                                wxCommandEventHandler(RecognitionPage::OnLearnAnotherClick), nullptr, this);
  m_exitButton->Connect(wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(RecognitionPage::OnExitClick), nullptr,
                        this);
}

RecognitionPage::~RecognitionPage() {
  // Disconnect finds the entry by the same event type, method and sink as in Connect, so the two
  // must be changed together.
  m_learnAnotherButton->Disconnect(wxEVT_COMMAND_BUTTON_CLICKED,
                                   wxCommandEventHandler(RecognitionPage::OnLearnAnotherClick), nullptr, this);
  m_exitButton->Disconnect(wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(RecognitionPage::OnExitClick),
                           nullptr, this);
}
