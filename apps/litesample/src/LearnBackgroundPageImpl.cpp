/*
 * Feeds captured frames to the engine's background learning until that returns false, then opens
 * the hand explanation page.
 */
#include "LearnBackgroundPageImpl.h"

#include "WizardPages.h"

using Kestrel::Images::wxKImage;

void LearnBackgroundPageImpl::Activate() {
  {
    // The previous page's last frame callback may still be running.
    wxMutexLocker engine(g_engineMutex);
    g_engine->GetSegmentation()->ResetBackgroundLearning();
  }
  LearnPageImpl::Activate();
}

bool LearnBackgroundPageImpl::ProcessFrame(wxKImage* frame, wxKImage** processed) {
  if (!g_engine->GetSegmentation()->LearnBackground(frame, processed)) FinishLearning();
  // Accepted frames pulse the gauge when no limit is set.
  return true;
}

void LearnBackgroundPageImpl::OnLearningFinished() { g_wizard->ShowPage(kExplainHandLearningPage); }
