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

// One way of ending the learning steps: its radio button, then the hand's and the
// object's target, each under its label.
struct LearningColumn {
  wxRadioButton* choice;
  wxStaticText* handLabel;
  wxSpinCtrl* hand;
  wxStaticText* objectLabel;
  wxSpinCtrl* object;
};

LearningColumn AddLearningColumn(wxWindow* parent, wxSizer* columns, const wxString& choiceText, long choiceStyle,
                                 const wxString& handText, const wxString& objectText, int initial) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  LearningColumn made;
  made.choice = new wxRadioButton(parent, wxID_ANY, choiceText, wxDefaultPosition, wxDefaultSize, choiceStyle);
  column->Add(made.choice, 0, wxALL, 5);
  made.handLabel = AddLabel(parent, column, handText);
  made.hand = AddCount(parent, column, initial);
  made.objectLabel = AddLabel(parent, column, objectText);
  made.object = AddCount(parent, column, initial);
  columns->Add(column, 1, wxEXPAND, 5);
  return made;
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
  const LearningColumn byCount =
      AddLearningColumn(m_panel, columns, "Image count", wxRB_GROUP, "Number of frames necessary to learn the hand:",
                        "Number of frames necessary to learn the object:", 50);
  m_imageCount = byCount.choice;
  m_handFramesLabel = byCount.handLabel;
  m_handFrames = byCount.hand;
  m_objectFramesLabel = byCount.objectLabel;
  m_objectFrames = byCount.object;
  const LearningColumn byTime =
      AddLearningColumn(m_panel, columns, "Time", 0, "Time necessary to learn the hand (seconds):",
                        "Time necessary to learn the object (seconds):", 10);
  m_time = byTime.choice;
  m_handSecondsLabel = byTime.handLabel;
  m_handSeconds = byTime.hand;
  m_objectSecondsLabel = byTime.objectLabel;
  m_objectSeconds = byTime.object;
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
