/*
 * Builds a dialog that edits two sets of live settings, the fields of g_options and the engine
 * parameters behind EngineOption. The constructor creates the controls and then fills them from
 * those settings. OK copies the controls back and ends the modal run, while closing the window
 * copies nothing. Reset does not wait for OK: it writes the defaults straight to the live settings
 * and then refills the controls from them.
 */
#include "OptionsDlg.h"

#include <cstdint>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "Options.h"

namespace {

// The text is only shown; the value is what passes to and from the engine. Selections are matched
// by value, so rows can be reordered or relabelled without changing what gets set.
struct ComboItem {
  const char* text;
  int32_t value;
};

// The speed pairing is the reverse of the engine's own value names for recSpeed:
// the values, not the names, reach the engine and the settings file.
const ComboItem kSpeedItems[] = {{"Low", 0}, {"High", 256}};
const ComboItem kTransformItems[] = {{"Auto", 0}, {"Pespective", 1}, {"Affine", 2}, {"Similarity", 3}};
const ComboItem kLearningModeItems[] = {{"LowProfile", 0}, {"HighProfile", 1}, {"HighProfileEx", 2}};

// The number itself travels in the pointer, so nothing is allocated or freed and the pointer must
// never be dereferenced. A value of 0 becomes a null pointer, which is still a real value here:
// "Auto" and "Low" both use it.
void* AsClientData(int32_t value) { return reinterpret_cast<void*>(static_cast<intptr_t>(value)); }
int32_t FromClientData(void* data) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(data)); }

// N is deduced from the table, so a new row in the table appears in the box without any count to
// update.
template <size_t N>
wxComboBox* MakeCombo(wxWindow* parent, const ComboItem (&items)[N]) {
  auto* combo = new wxComboBox(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                               wxCB_READONLY);
  for (const ComboItem& item : items) combo->Append(item.text, AsClientData(item.value));
  return combo;
}

// Selects the first item carrying `value`; none when no item does.
void SelectValue(wxComboBox* combo, int32_t value) {
  // Clearing first matters when the engine holds a value that the table lacks: the box then stays
  // blank, SelectedValue returns false, and ApplyControls leaves that engine parameter as it was.
  combo->SetSelection(wxNOT_FOUND);
  for (unsigned i = 0; i < combo->GetCount(); ++i)
    if (FromClientData(combo->GetClientData(i)) == value) {
      combo->SetSelection(static_cast<int>(i));
      return;
    }
}

// On false, *value is left unwritten, so callers must test the result before reading it.
bool SelectedValue(wxComboBox* combo, int32_t* value) {
  const int selection = combo->GetSelection();
  if (selection == wxNOT_FOUND) return false;
  *value = FromClientData(combo->GetClientData(static_cast<unsigned>(selection)));
  return true;
}

wxSpinCtrl* MakeThresholdSpin(wxWindow* parent) {
  // The starting value is only a placeholder within the range; TransferToControls replaces it
  // before the dialog is shown.
  return new wxSpinCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                        kThresholdMin, kThresholdMax, kThresholdMin);
}

// A titled group holding a two-column grid of right-aligned labels and their controls.
class Group {
 public:
  // A short-lived helper: the windows and sizers it creates outlive it, owned by their parents.
  // Controls passed to Add must be created with Parent() as their parent, so that they are
  // children of the static box, and Sizer() must be added to the dialog's own sizer for the group
  // to be laid out.
  Group(wxWindow* parent, const wxString& title)
      : box_(new wxStaticBoxSizer(wxVERTICAL, parent, title)), grid_(new wxFlexGridSizer(2)) {
    box_->Add(grid_, 1, wxEXPAND);
  }
  // Returns the control with its own type, so that creating it, placing it and storing it in a
  // member fit in one statement.
  template <typename Control>
  Control* Add(const wxString& label, Control* control) {
    auto* text = new wxStaticText(box_->GetStaticBox(), wxID_ANY, label, wxDefaultPosition, wxDefaultSize,
                                  wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    grid_->Add(text, 0, wxALL | wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL, 2);
    grid_->Add(control, 0, wxALL | wxALIGN_CENTER_VERTICAL, 2);
    return control;
  }
  wxWindow* Parent() const { return box_->GetStaticBox(); }
  wxStaticBoxSizer* Sizer() const { return box_; }

 private:
  wxStaticBoxSizer* box_;
  wxFlexGridSizer* grid_;
};

}  // namespace

wxBEGIN_EVENT_TABLE(OptionsDlg, wxDialog)
  EVT_CLOSE(OptionsDlg::OnClose)
  EVT_BUTTON(wxID_RESET, OptionsDlg::OnReset)
  EVT_BUTTON(wxID_OK, OptionsDlg::OnOK)
wxEND_EVENT_TABLE()

OptionsDlg::OptionsDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                       const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
  CreateControls();
  TransferToControls();
}

void OptionsDlg::CreateControls() {
  auto* top = new wxBoxSizer(wxVERTICAL);

  Group general(this, "General");
  m_matchingThreshold = general.Add("Matching threshold:", MakeThresholdSpin(general.Parent()));
  m_enhanceMask = general.Add("Enable mask enhancements:", new wxCheckBox(general.Parent(), wxID_ANY, wxEmptyString));
  m_speed = general.Add("Recognition speed:", MakeCombo(general.Parent(), kSpeedItems));
  m_tracking = general.Add("Use tracking:", new wxCheckBox(general.Parent(), wxID_ANY, wxEmptyString));
  m_transform = general.Add("Transform type:", MakeCombo(general.Parent(), kTransformItems));
  m_learningMode = general.Add("Learning mode:", MakeCombo(general.Parent(), kLearningModeItems));
  top->Add(general.Sizer(), 0, wxEXPAND | wxALL, 5);

  Group generalization(this, "Generalization");
  m_useGeneralization =
      generalization.Add("Use generalization:", new wxCheckBox(generalization.Parent(), wxID_ANY, wxEmptyString));
  m_autoThreshold =
      generalization.Add("Auto threshold:", new wxCheckBox(generalization.Parent(), wxID_ANY, wxEmptyString));
  m_generalizationThreshold =
      generalization.Add("Generalization threshold:", MakeThresholdSpin(generalization.Parent()));
  top->Add(generalization.Sizer(), 0, wxEXPAND | wxALL, 5);

  Group colors(this, "Colors");
  m_activeColour = colors.Add("Active shape color:", new wxColourPickerCtrl(colors.Parent(), wxID_ANY));
  m_inactiveColour = colors.Add("Inactive shape color:", new wxColourPickerCtrl(colors.Parent(), wxID_ANY));
  top->Add(colors.Sizer(), 0, wxEXPAND | wxALL, 5);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  m_ok = new wxButton(this, wxID_OK, "OK");
  m_ok->SetDefault();
  // This button has no entry in the event table: wxDialog itself handles wxID_CANCEL and ends the
  // modal run.
  m_cancel = new wxButton(this, wxID_CANCEL, "Cancel");
  m_reset = new wxButton(this, wxID_RESET, "Reset");
  for (wxButton* button : {m_ok, m_cancel, m_reset}) buttons->Add(button, 0, wxALL | wxALIGN_BOTTOM, 5);
  top->Add(buttons, 0, wxALL, 5);

  // Comes after all the groups and buttons are in place, because the dialog is sized here to fit
  // what the sizer holds at this moment.
  SetSizerAndFit(top);
}

void OptionsDlg::TransferToControls() {
  m_activeColour->SetColour(g_options.ActiveShapeColor);
  m_inactiveColour->SetColour(g_options.InactiveShapeColor);
  m_enhanceMask->SetValue(EngineOption::GetEnhanceMask());
  m_tracking->SetValue(EngineOption::GetUseTracking());
  m_matchingThreshold->SetValue(g_options.MatchingThreshold);
  m_useGeneralization->SetValue(g_options.UseGeneralization);
  m_autoThreshold->SetValue(g_options.AutoGenThreshold);
  m_generalizationThreshold->SetValue(g_options.GeneralizationThreshold);
  SelectValue(m_speed, EngineOption::GetRecSpeed());
  SelectValue(m_transform, EngineOption::GetTransformType());
  SelectValue(m_learningMode, EngineOption::GetLrnMode());
}

void OptionsDlg::ApplyControls() {
  g_options.ActiveShapeColor = m_activeColour->GetColour();
  g_options.InactiveShapeColor = m_inactiveColour->GetColour();
  g_options.MatchingThreshold = m_matchingThreshold->GetValue();
  EngineOption::SetEnhanceMask(m_enhanceMask->GetValue());
  EngineOption::SetUseTracking(m_tracking->GetValue());
  g_options.UseGeneralization = m_useGeneralization->GetValue();
  g_options.AutoGenThreshold = m_autoThreshold->GetValue();
  g_options.GeneralizationThreshold = m_generalizationThreshold->GetValue();
  // Shared by the three boxes below; each setter runs only when SelectedValue has just written it.
  int32_t value;
  if (SelectedValue(m_speed, &value)) EngineOption::SetRecSpeed(value);
  if (SelectedValue(m_transform, &value)) EngineOption::SetTransformType(value);
  if (SelectedValue(m_learningMode, &value)) EngineOption::SetLrnMode(value);
}

void OptionsDlg::OnClose(wxCloseEvent&) {
  // The frame runs the dialog modally from an object on its stack: destroying it here
  // would delete that object under the caller. A modal run ends as Cancel does instead.
  if (IsModal())
    EndModal(wxID_CANCEL);
  else
    Destroy();
}

void OptionsDlg::OnReset(wxCommandEvent&) {
  g_options.ActiveShapeColor = g_optionDefaults.ActiveShapeColor;
  g_options.InactiveShapeColor = g_optionDefaults.InactiveShapeColor;
  g_options.UseGeneralization = false;
  g_options.AutoGenThreshold = true;
  g_options.MatchingThreshold = g_optionDefaults.MatchingThreshold;
  g_options.GeneralizationThreshold = g_optionDefaults.GeneralizationThreshold;
  EngineOption::ResetToDefaults();
  // Must come last, since it reads back both g_options and the engine parameters that were reset
  // above.
  TransferToControls();
}

void OptionsDlg::OnOK(wxCommandEvent&) {
  ApplyControls();
  EndModal(wxID_OK);
}
