/*
 * Arranges two captioned picture views side by side, with a gauge and a Cancel button beneath
 * them. The grid takes the spare height, while the gauge and the button keep theirs. Cancel is
 * connected to a virtual handler, so a derived page reacts by overriding it.
 */
#include "SplitCaptureViewPage.h"

SplitCaptureViewPage::SplitCaptureViewPage(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                           long style)
    : wxPanel(parent, id, pos, size, style, "panel") {
  wxBoxSizer* topSizer = new wxBoxSizer(wxVERTICAL);

  // Cells fill row by row in the order of the Add calls: both captions first, then the views
  // beneath them.
  wxFlexGridSizer* grid = new wxFlexGridSizer(2, 2, 0, 0);
  // Both columns grow with equal weight: 100 spare pixels give 50 to each.
  grid->AddGrowableCol(0);
  grid->AddGrowableCol(1);
  // Row 1 holds the views, so they take the extra height and the captions' row does not stretch.
  grid->AddGrowableRow(1);
  grid->SetFlexibleDirection(wxBOTH);
  grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);

  m_processedCaption = new wxStaticText(this, wxID_ANY, "Processed image:", wxDefaultPosition, wxDefaultSize, 0,
                                        "staticText");
  m_processedCaption->Wrap(-1);
  grid->Add(m_processedCaption, 0, wxALL, 5);

  m_cameraCaption = new wxStaticText(this, wxID_ANY, "Picture from camera", wxDefaultPosition, wxDefaultSize, 0,
                                     "staticText");
  m_cameraCaption->Wrap(-1);
  grid->Add(m_cameraCaption, 0, wxALL, 5);

  m_processedView = new ImageView(this);
  m_processedView->SetBackgroundColour(wxColour(128, 128, 128));
  m_processedView->SetMinSize(wxSize(400, 320));
  // A flex grid ignores the item proportions 3 and 1; the views differ in width through their
  // minimum sizes, 400 against 196.
  grid->Add(m_processedView, 3, wxEXPAND | wxALL, 5);

  m_cameraView = new ImageView(this);
  m_cameraView->SetBackgroundColour(wxColour(128, 128, 128));
  m_cameraView->SetMinSize(wxSize(196, 196));
  grid->Add(m_cameraView, 1, wxEXPAND | wxALL, 5);

  topSizer->Add(grid, 1, wxEXPAND, 5);

  // The range is 100, so values run from 0 to 100.
  m_gauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL, wxDefaultValidator,
                        "gauge");
  topSizer->Add(m_gauge, 0, wxALL | wxEXPAND, 5);

  m_cancelButton = new wxButton(this, wxID_ANY, "&Cancel", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                "button");
  topSizer->Add(m_cancelButton, 0, wxALL | wxALIGN_RIGHT, 5);

  SetSizer(topSizer);
  Layout();

  m_cancelButton->Connect(wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(SplitCaptureViewPage::OnCancelClick),
                          nullptr, this);
}

SplitCaptureViewPage::~SplitCaptureViewPage() {
  // Matches the Connect call argument for argument; otherwise the entry would not be found.
  m_cancelButton->Disconnect(wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(SplitCaptureViewPage::OnCancelClick),
                             nullptr, this);
}
