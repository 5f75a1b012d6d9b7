#include "OptionsDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "WizardSettings.h"

namespace {

wxStaticText* AddLabel(wxWindow* parent, wxSizer* column, const wxString& text) {
  auto* label = new wxStaticText(parent, wxID_ANY, text);
  label->Wrap(-1);
  column->Add(label, 0, wxALL, 5);
  return label;
}

wxSpinCtrl* AddCount(wxWindow* parent, wxSizer* column, int initial) {
  auto* spin = new wxSpinCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                              kLearnCountMin, kLearnCountMax, initial);
  column->Add(spin, 0, wxALL, 5);
  return spin;
}

wxCheckBox* AddCheck(wxWindow* parent, wxSizer* column, const wxString& text) {
  auto* box = new wxCheckBox(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0);
  column->Add(box, 0, wxALL, 5);
  return box;
}

}  // namespace

OptionsDlg::OptionsDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                       long style)
    : wxDialog(parent, id, title, pos, size, style) {
  SetSizeHints(wxDefaultSize, wxDefaultSize);
  auto* mainSizer = new wxBoxSizer(wxVERTICAL);

  m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  auto* panelColumn = new wxBoxSizer(wxVERTICAL);
  m_useTracking = AddCheck(m_panel, panelColumn, "Use tracking");
  m_enhanceMask = AddCheck(m_panel, panelColumn, "Enhance masks");
  m_adaptiveSeparation = AddCheck(m_panel, panelColumn, "Use adaptive separation algorithm");

  auto* group = new wxStaticBoxSizer(new wxStaticBox(m_panel, wxID_ANY, "Learning process"), wxVERTICAL);
  auto* columns = new wxBoxSizer(wxHORIZONTAL);
  auto* left = new wxBoxSizer(wxVERTICAL);
  m_imageCount = new wxRadioButton(m_panel, wxID_ANY, "Image count", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  left->Add(m_imageCount, 0, wxALL, 5);
  m_handFramesLabel = AddLabel(m_panel, left, "Number of frames necessary to learn the hand:");
  m_handFrames = AddCount(m_panel, left, 50);
  m_objectFramesLabel = AddLabel(m_panel, left, "Number of frames necessary to learn the object:");
  m_objectFrames = AddCount(m_panel, left, 50);
  columns->Add(left, 1, wxEXPAND, 5);

  auto* right = new wxBoxSizer(wxVERTICAL);
  m_time = new wxRadioButton(m_panel, wxID_ANY, "Time", wxDefaultPosition, wxDefaultSize, 0);
  right->Add(m_time, 0, wxALL, 5);
  m_handSecondsLabel = AddLabel(m_panel, right, "Time necessary to learn the hand (seconds):");
  m_handSeconds = AddCount(m_panel, right, 10);
  m_objectSecondsLabel = AddLabel(m_panel, right, "Time necessary to learn the object (seconds):");
  m_objectSeconds = AddCount(m_panel, right, 10);
  columns->Add(right, 1, wxEXPAND, 5);
  group->Add(columns, 1, wxEXPAND, 5);
  panelColumn->Add(group, 1, wxEXPAND, 5);

  m_thresholdLabel = AddLabel(m_panel, panelColumn, "Recognition similarity score threshold:");
  m_threshold = new wxSlider(m_panel, wxID_ANY, 50, kThresholdMin, kThresholdMax, wxDefaultPosition, wxDefaultSize,
                             wxSL_HORIZONTAL | wxSL_LABELS);
  panelColumn->Add(m_threshold, 0, wxALL | wxEXPAND, 5);

  m_panel->SetSizer(panelColumn);
  m_panel->Layout();
  panelColumn->Fit(m_panel);
  mainSizer->Add(m_panel, 1, wxALL | wxEXPAND, 5);

  m_buttons = new wxStdDialogButtonSizer();
  m_save = new wxButton(this, wxID_SAVE);
  m_buttons->AddButton(m_save);
  m_cancel = new wxButton(this, wxID_CANCEL);
  m_buttons->AddButton(m_cancel);
  m_buttons->Realize();
  mainSizer->Add(m_buttons, 0, wxEXPAND, 5);

  SetSizer(mainSizer);
  Layout();
  // GTK3's controls are larger than those this layout was drawn for: at 591 x 378 the
  // object counts and the right column would be cut off, out of the user's reach. The
  // dialog keeps that size where it suffices and grows to what its sizer needs elsewhere.
  const wxSize needed = ClientToWindowSize(mainSizer->GetMinSize());
  if (needed.GetWidth() > GetSize().GetWidth() || needed.GetHeight() > GetSize().GetHeight()) {
    wxSize grown = GetSize();
    grown.IncTo(needed);
    SetSize(grown);
    Layout();
  }

  // Bound on the Save button itself: bound on the dialog for every id it would also
  // take the Cancel button's click and save what the user meant to throw away.
  m_save->Connect(wxEVT_BUTTON, wxCommandEventHandler(OptionsDlg::OnSaveClick), nullptr, this);
}

OptionsDlg::~OptionsDlg() {
  m_save->Disconnect(wxEVT_BUTTON, wxCommandEventHandler(OptionsDlg::OnSaveClick), nullptr, this);
}
