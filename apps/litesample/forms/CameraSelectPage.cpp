/*
 * Builds a panel from nested sizers and routes its control events to the page's handler methods.
 * The constructor works from the top down: controls are created, added to rows, and the rows added
 * to one vertical sizer that the panel takes over at the end. Event connections come last, when
 * the controls they need exist, and the destructor undoes them with the same arguments. The
 * controls stay in member pointers, so a derived class can read and fill them.
 */
#include "CameraSelectPage.h"

#include "PageText.h"

namespace {

// The parent window owns the returned control and deletes it. The style is 0 for plain text or
// wxTE_PASSWORD for masked input.
wxTextCtrl* Field(wxWindow* parent, long style) {
  return new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, style, wxDefaultValidator,
                        "text");
}

}  // namespace

CameraSelectPage::CameraSelectPage(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                   long style)
    : wxPanel(parent, id, pos, size, style, "panel") {
  wxBoxSizer* topSizer = new wxBoxSizer(wxVERTICAL);

  wxBoxSizer* cameraRow = new wxBoxSizer(wxHORIZONTAL);
  m_cameraList = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                               "listBox");
  // Proportion 1 gives the list the spare width, while the column beside it has proportion 0 and
  // keeps its own.
  cameraRow->Add(m_cameraList, 1, wxALL | wxEXPAND, 5);
  wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
  m_refreshButton = new wxButton(this, wxID_ANY, "Refresh", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                 "button");
  column->Add(m_refreshButton, 0, wxALL, 5);
  m_picture = new wxStaticBitmap(this, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
  column->Add(m_picture, 1, wxALL | wxEXPAND, 5);
  cameraRow->Add(column, 0, wxEXPAND, 5);
  topSizer->Add(cameraRow, 1, wxEXPAND, 5);

  wxBoxSizer* settingsRow = new wxBoxSizer(wxHORIZONTAL);
  wxStaticBoxSizer* resolution =
      new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, "Resolution", wxDefaultPosition, wxDefaultSize, 0,
                                           "groupBox"),
                           wxVERTICAL);
  // The list is a child of the static box, not of the panel, as wxWidgets advises for controls
  // inside a wxStaticBoxSizer.
  m_formatList = new wxListBox(resolution->GetStaticBox(), wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                               wxDefaultValidator, "listBox");
  resolution->Add(m_formatList, 1, wxALL | wxEXPAND, 5);
  settingsRow->Add(resolution, 1, wxALL | wxEXPAND, 5);

  wxStaticBoxSizer* ipBox = new wxStaticBoxSizer(
      new wxStaticBox(this, wxID_ANY, "IP Camera", wxDefaultPosition, wxDefaultSize, 0, "groupBox"), wxVERTICAL);
  wxWindow* ip = ipBox->GetStaticBox();
  // Two columns and as many rows as the four pairs need: wx 3.2 refuses a fifth item
  // in a grid declared with two rows.
  wxFlexGridSizer* grid = new wxFlexGridSizer(0, 2, 0, 0);
  // Column 1 holds the text fields, so they take the extra width and the captions in column 0 do
  // not stretch.
  grid->AddGrowableCol(1);
  grid->SetFlexibleDirection(wxBOTH);
  grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
  // The grid fills row by row, so each caption must be added just before its field to share a row
  // with it.
  m_userNameCaption = CreateCaption(ip, "User name:");
  grid->Add(m_userNameCaption, 0, wxALL, 5);
  m_userNameField = Field(ip, 0);
  grid->Add(m_userNameField, 0, wxALL | wxEXPAND, 5);
  m_passwordCaption = CreateCaption(ip, "Password:");
  grid->Add(m_passwordCaption, 0, wxALL, 5);
  // Masking affects the display alone: GetValue still returns the typed text.
  m_passwordField = Field(ip, wxTE_PASSWORD);
  grid->Add(m_passwordField, 0, wxALL | wxEXPAND, 5);
  m_channelIdCaption = CreateCaption(ip, "Channel id:");
  grid->Add(m_channelIdCaption, 0, wxALL, 5);
  m_channelIdField = Field(ip, 0);
  grid->Add(m_channelIdField, 0, wxALL | wxEXPAND, 5);
  m_channelNameCaption = CreateCaption(ip, "Channel name:");
  grid->Add(m_channelNameCaption, 0, wxALL, 5);
  m_channelNameField = Field(ip, 0);
  grid->Add(m_channelNameField, 0, wxALL | wxEXPAND, 5);
  ipBox->Add(grid, 1, wxEXPAND, 5);
  settingsRow->Add(ipBox, 1, wxALL | wxEXPAND, 5);
  topSizer->Add(settingsRow, 1, wxEXPAND, 5);

  PageButtons buttons = CreateNextCancelRow(this, topSizer);
  m_nextButton = buttons.next;
  m_cancelButton = buttons.cancel;

  // The panel now owns the sizer tree and deletes it.
  SetSizer(topSizer);
  Layout();

  // The handlers are virtual, so a pointer to the base method still reaches the override. Passing
  // this as the sink makes the handler run on the page, not on the control.
  m_cameraList->Connect(wxEVT_COMMAND_LISTBOX_SELECTED, wxCommandEventHandler(CameraSelectPage::OnCameraSelected),
                        nullptr, this);
  m_refreshButton->Connect(wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(CameraSelectPage::OnRefreshClick),
                           nullptr, this);
  m_nextButton->Connect(wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(CameraSelectPage::OnNextClick), nullptr,
                        this);
  m_cancelButton->Connect(wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(CameraSelectPage::OnCancelClick),
                          nullptr, this);
}

// The child controls are still alive here, because the wxWindow base destructor deletes them
// later. Disconnect finds a connection by matching event type, handler and sink, so these must
// mirror the constructor.
CameraSelectPage::~CameraSelectPage() {
  m_cameraList->Disconnect(wxEVT_COMMAND_LISTBOX_SELECTED, wxCommandEventHandler(CameraSelectPage::OnCameraSelected),
                           nullptr, this);
  m_refreshButton->Disconnect(wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(CameraSelectPage::OnRefreshClick),
                              nullptr, this);
  m_nextButton->Disconnect(wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(CameraSelectPage::OnNextClick),
                           nullptr, this);
  m_cancelButton->Disconnect(wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(CameraSelectPage::OnCancelClick),
                             nullptr, this);
}
