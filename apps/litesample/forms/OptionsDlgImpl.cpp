#include "OptionsDlgImpl.h"

#include <memory>

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>

#include "LiteSample.h"
#include "WizardSettings.h"

OptionsDlgImpl::OptionsDlgImpl(wxWindow* parent)
    : OptionsDlg(parent, wxID_ANY, "Options", wxDefaultPosition, wxSize(591, 378), wxDEFAULT_DIALOG_STYLE) {}

void OptionsDlgImpl::LoadFromSettings() {
  const WizardSettings& s = g_settings;
  m_useTracking->SetValue(s.UseTracking);
  m_enhanceMask->SetValue(s.EnhanceMask);
  m_adaptiveSeparation->SetValue(s.UseAdaptiveSeparationAlgorithm);
  m_imageCount->SetValue(s.UseImageCount);
  m_time->SetValue(!s.UseImageCount);
  m_handFrames->SetValue(s.LearnHandFramesCount);
  m_objectFrames->SetValue(s.LearnObjectFramesCount);
  m_handSeconds->SetValue(s.LearnHandSeconds);
  m_objectSeconds->SetValue(s.LearnObjectSeconds);
  m_threshold->SetValue(s.RecognitionSimilarityThreshold);
}

void OptionsDlgImpl::StoreToSettings() {
  WizardSettings& s = g_settings;
  s.UseTracking = m_useTracking->GetValue();
  s.EnhanceMask = m_enhanceMask->GetValue();
  s.UseAdaptiveSeparationAlgorithm = m_adaptiveSeparation->GetValue();
  // "Time" is the other member of the group, so it needs no reading of its own.
  s.UseImageCount = m_imageCount->GetValue();
  s.LearnHandFramesCount = m_handFrames->GetValue();
  s.LearnObjectFramesCount = m_objectFrames->GetValue();
  s.LearnHandSeconds = m_handSeconds->GetValue();
  s.LearnObjectSeconds = m_objectSeconds->GetValue();
  s.RecognitionSimilarityThreshold = m_threshold->GetValue();
}

void OptionsDlgImpl::OnSaveClick(wxCommandEvent&) { EndModal(wxID_OK); }

void RunOptionsDialog(wxWindow* parent) {
  // Destroy, not delete: the dialog may still have events queued for it.
  std::unique_ptr<OptionsDlgImpl, void (*)(OptionsDlgImpl*)> dialog(new OptionsDlgImpl(parent),
                                                                    [](OptionsDlgImpl* d) { d->Destroy(); });
  dialog->LoadFromSettings();
  if (dialog->ShowModal() != wxID_OK) return;
  dialog->StoreToSettings();
  // The frame callbacks use the engine under this lock on the capture thread, so the
  // parameters change between two frames' work, never during one.
  wxMutexLocker lock(g_engineMutex);
  WizardSettings::ApplyToEngine(g_settings);
}
