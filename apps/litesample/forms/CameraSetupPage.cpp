/*
 * Lays out a page with an image view on top, mirror and camera settings below it, and the Next and
 * Cancel buttons, then connects the controls to the page's handlers. Check boxes and buttons have
 * one connection each, while a slider needs one per scroll event type. ConnectScrolls handles
 * those for both the constructor and the destructor, driven by one table, so the two cannot drift
 * apart. The controls must exist before they are connected, and the connections are removed while
 * the controls are still alive.
 */
#include "CameraSetupPage.h"

#include "PageText.h"

namespace {

// A slider's nine scroll event types: dragging the thumb sends track events only until
// it is released, and every step of the way must reach the camera.
const wxEventType kScrollEvents[] = {wxEVT_SCROLL_TOP,      wxEVT_SCROLL_BOTTOM,     wxEVT_SCROLL_LINEUP,
                                     wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,     wxEVT_SCROLL_PAGEDOWN,
                                     wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED};

// The slider runs from 0 to 100 and starts at 50, a neutral position until other code sets a
// value.
wxSlider* Slider(wxWindow* parent) {
  return new wxSlider(parent, wxID_ANY, 50, 0, 100, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL,
                      wxDefaultValidator, "slider");
}

// The parent decides where the box belongs; callers pass the static box of the group it is shown
// in. A new check box starts unchecked.
wxCheckBox* Check(wxWindow* parent, const wxString& label) {
  return new wxCheckBox(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "check");
}

}  // namespace

CameraSetupPage::CameraSetupPage(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxPanel(parent, id, pos, size, style, "panel") {
  wxBoxSizer* topSizer = new wxBoxSizer(wxVERTICAL);

  m_view = new ImageView(this);
  m_view->SetBackgroundColour(wxColour(128, 128, 128));
  // The minimum keeps the sizer from squeezing the view below 400 x 320 when it works out the
  // page's smallest size.
  m_view->SetMinSize(wxSize(400, 320));
  // The view has proportion 1 and the settings row below has 0, so if the page grows by 100 pixels
  // in height, the view gains them and the settings row keeps its height.
  topSizer->Add(m_view, 1, wxALL | wxEXPAND, 5);

  wxBoxSizer* middle = new wxBoxSizer(wxHORIZONTAL);
  wxStaticBoxSizer* mirror = new wxStaticBoxSizer(
      new wxStaticBox(this, wxID_ANY, "Mirror", wxDefaultPosition, wxDefaultSize, 0, "groupBox"), wxVERTICAL);
  wxBoxSizer* mirrorColumn = new wxBoxSizer(wxVERTICAL);
  m_horizontalBox = Check(mirror->GetStaticBox(), "Horizontal");
  mirrorColumn->Add(m_horizontalBox, 0, wxALL, 5);
  m_verticalBox = Check(mirror->GetStaticBox(), "Vertical");
  mirrorColumn->Add(m_verticalBox, 0, wxALL, 5);
  // With no flags the border of 5 has no effect; the spacing comes from the check boxes' own
  // borders.
  mirror->Add(mirrorColumn, 0, 0, 5);
  middle->Add(mirror, 0, wxALL | wxEXPAND, 5);

  wxStaticBoxSizer* settings = new wxStaticBoxSizer(
      new wxStaticBox(this, wxID_ANY, "Settings", wxDefaultPosition, wxDefaultSize, 0, "groupBox"), wxVERTICAL);
  wxWindow* box = settings->GetStaticBox();
  wxBoxSizer* settingsColumn = new wxBoxSizer(wxVERTICAL);
  m_autoBox = Check(box, "Auto settings");
  settingsColumn->Add(m_autoBox, 0, wxALL, 5);
  // Two rows of two cells hold exactly the two pairs below. Another caption and slider would need
  // a larger row count, or 0 to let the grid grow.
  wxFlexGridSizer* grid = new wxFlexGridSizer(2, 2, 0, 0);
  // The sliders' column takes the spare width, giving the thumb a longer track.
  grid->AddGrowableCol(1);
  grid->SetFlexibleDirection(wxBOTH);
  grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
  m_exposureCaption = CreateCaption(box, "Exposure:");
  grid->Add(m_exposureCaption, 0, wxALL, 5);
  m_exposureSlider = Slider(box);
  grid->Add(m_exposureSlider, 0, wxALL | wxEXPAND, 5);
  m_gainCaption = CreateCaption(box, "Gain:");
  grid->Add(m_gainCaption, 0, wxALL, 5);
  m_gainSlider = Slider(box);
  grid->Add(m_gainSlider, 0, wxALL | wxEXPAND, 5);
  settingsColumn->Add(grid, 1, wxEXPAND, 5);
  settings->Add(settingsColumn, 1, wxEXPAND, 5);
  // Proportion 1 against the mirror group's 0: the settings group gets the width that is left
  // over.
  middle->Add(settings, 1, wxALL | wxEXPAND, 5);
  topSizer->Add(middle, 0, wxEXPAND, 5);

  PageButtons buttons = CreateNextCancelRow(this, topSizer);
  m_nextButton = buttons.next;
  m_cancelButton = buttons.cancel;

  // The panel takes ownership of the sizers here, and Layout places the controls at once instead
  // of waiting for a size event.
  SetSizer(topSizer);
  Layout();

  m_horizontalBox->Connect(wxEVT_COMMAND_CHECKBOX_CLICKED, wxCommandEventHandler(CameraSetupPage::OnHorizontalClick),
                           nullptr, this);
  m_verticalBox->Connect(wxEVT_COMMAND_CHECKBOX_CLICKED, wxCommandEventHandler(CameraSetupPage::OnVerticalClick),
                         nullptr, this);
  m_autoBox->Connect(wxEVT_COMMAND_CHECKBOX_CLICKED, wxCommandEventHandler(CameraSetupPage::OnAutoSettingsClick),
                     nullptr, this);
  // The same call with false in the destructor removes these connections, so slider and handler
  // must be paired alike in both places.
  ConnectScrolls(m_exposureSlider, wxScrollEventHandler(CameraSetupPage::OnExposureScroll), true);
  ConnectScrolls(m_gainSlider, wxScrollEventHandler(CameraSetupPage::OnGainScroll), true);
  m_nextButton->Connect(wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(CameraSetupPage::OnNextClick), nullptr,
                        this);
  m_cancelButton->Connect(wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(CameraSetupPage::OnCancelClick),
                          nullptr, this);
}

// Runs before the wxWindow base destructor deletes the child controls, so the member pointers are
// still valid. Each Disconnect repeats the event type, handler and sink of its Connect, which is
// how wxWidgets finds the entry to remove.
CameraSetupPage::~CameraSetupPage() {
  m_horizontalBox->Disconnect(wxEVT_COMMAND_CHECKBOX_CLICKED,
                              wxCommandEventHandler(CameraSetupPage::OnHorizontalClick), nullptr, this);
  m_verticalBox->Disconnect(wxEVT_COMMAND_CHECKBOX_CLICKED, wxCommandEventHandler(CameraSetupPage::OnVerticalClick),
                            nullptr, this);
  m_autoBox->Disconnect(wxEVT_COMMAND_CHECKBOX_CLICKED, wxCommandEventHandler(CameraSetupPage::OnAutoSettingsClick),
                        nullptr, this);
  ConnectScrolls(m_exposureSlider, wxScrollEventHandler(CameraSetupPage::OnExposureScroll), false);
  ConnectScrolls(m_gainSlider, wxScrollEventHandler(CameraSetupPage::OnGainScroll), false);
  m_nextButton->Disconnect(wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(CameraSetupPage::OnNextClick),
                           nullptr, this);
  m_cancelButton->Disconnect(wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(CameraSetupPage::OnCancelClick),
                             nullptr, this);
}

// The page itself is the event sink, so the handler must be one of its own methods, cast by
// wxScrollEventHandler to the general function type. One user action can raise several of these
// events, for example track events followed by a release, so a handler must cope with being called
// again for the same position.
void CameraSetupPage::ConnectScrolls(wxSlider* slider, wxObjectEventFunction handler, bool connect) {
  // A type added to the table is connected and disconnected for both sliders without further
  // changes.
  for (wxEventType type : kScrollEvents) {
    if (connect)
      slider->Connect(type, handler, nullptr, this);
    else
      slider->Disconnect(type, handler, nullptr, this);
  }
}
