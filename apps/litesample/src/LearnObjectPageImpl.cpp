#include "LearnObjectPageImpl.h"

#include <vector>

#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include "LearnedModels.h"
#include "WizardPages.h"
#include "WizardSettings.h"

using Kestrel::Images::wxKImage;
using Kestrel::Orbiscan::wxOBModel;

namespace {

// Whether a model in the engine already has `name`, letter case counting.
bool NameTaken(const wxString& name, const std::vector<uint32_t>& modelIds) {
  for (uint32_t id : modelIds)
    if (LearnedModels::NameOf(static_cast<int32_t>(id)) == name) return true;
  return false;
}

}  // namespace

LearnObjectPageImpl::LearnObjectPageImpl(wxWindow* parent)
    : LearnPageImpl(parent, kExplainObjectLearningPage), m_skipCounter(0) {}

LearnObjectPageImpl::~LearnObjectPageImpl() = default;

void LearnObjectPageImpl::Activate() {
  {
    // The previous page's last frame callback may still be running.
    wxMutexLocker engine(g_engineMutex);
    g_engine->GetSegmentation()->ResetObjectModel();
    // A model still held was never given to the engine: nobody else has it.
    m_model.reset(g_engine->CreateModel());
  }
  if (g_settings.UseImageCount)
    SetFrameLimit(g_settings.LearnObjectFramesCount);
  else
    SetTimeLimit(g_settings.LearnObjectSeconds);
  m_skipCounter = kSkippedFrames;
  LearnPageImpl::Activate();
}

bool LearnObjectPageImpl::ProcessFrame(wxKImage* frame, wxKImage** processed) {
  wxKImage* mask = nullptr;
  wxKImage* background = nullptr;
  // Segmented every time, so every frame shows what the engine separated.
  bool found = g_engine->GetSegmentation()->Segment(frame, &mask, &background, processed);
  if (m_skipCounter > 0) {
    --m_skipCounter;
    return false;
  }
  if (!found) return false;
  wxKImage* masks[1] = {mask};
  uint32_t refId = 0;
  int32_t status = 0;
  g_engine->GetLearning()->UpdateModel(m_model.get(), frame, 1, masks, nullptr, &refId, &status);
  return true;
}

void LearnObjectPageImpl::OnLearningFinished() {
  bool empty;
  std::vector<uint32_t> modelIds;
  {
    wxMutexLocker engine(g_engineMutex);
    empty = m_model->IsEmpty();
    if (!empty) {
      Kestrel::Orbiscan::wxOBEngine::OBRecognition* recognition = g_engine->GetRecognition();
      modelIds.resize(static_cast<size_t>(recognition->GetModelIds(nullptr)));
      if (!modelIds.empty()) modelIds.resize(static_cast<size_t>(recognition->GetModelIds(modelIds.data())));
    }
  }
  if (empty) {
    int answer = wxMessageBox("Nothing was learned. Would you like to try again ?", "Nothing learned",
                              wxYES_NO | wxICON_QUESTION, nullptr);
    g_wizard->ShowPage(answer == wxYES ? kLearnObjectPage : kExplainObjectLearningPage);
    return;
  }

  wxTextEntryDialog dialog(this, "Please enter id for the learned model", "Model id", wxEmptyString,
                           wxOK | wxCANCEL | wxCENTRE);
  wxString name;
  do {
    // Shown again with what was typed while the name is empty or taken.
    if (dialog.ShowModal() != wxID_OK) break;
    name = dialog.GetValue();
    if (NameTaken(name, modelIds)) name.clear();
  } while (name.empty());
  if (name.empty()) {
    // The unnamed model stays held until the next activation discards it.
    g_wizard->ShowPage(kExplainObjectLearningPage);
    return;
  }

  wxOBModel* model = m_model.get();
  // The table keeps the model from now on; the engine only uses it, and gives it back
  // when it is destroyed.
  int32_t id = LearnedModels::Add(name, std::move(m_model));
  {
    wxMutexLocker engine(g_engineMutex);
    g_engine->GetRecognition()->AddModel(model, static_cast<uint32_t>(id));
  }
  g_wizard->ShowPage(kRecognitionPage);
}
