#include "LearnHandPageImpl.h"

#include <vector>

#include "WizardPages.h"
#include "WizardSettings.h"

using Kestrel::Images::wxKImage;

void LearnHandPageImpl::Activate() {
  {
    // The previous page's last frame callback may still be running.
    wxMutexLocker engine(g_engineMutex);
    g_engine->GetSegmentation()->ResetHolderModel();
    g_engine->GetSegmentation()->ResetObjectModel();
  }
  if (g_settings.UseImageCount)
    SetFrameLimit(g_settings.LearnHandFramesCount);
  else
    SetTimeLimit(g_settings.LearnHandSeconds);
  LearnPageImpl::Activate();
}

bool LearnHandPageImpl::ProcessFrame(wxKImage* frame, wxKImage** processed) {
  Kestrel::Orbiscan::wxOBEngine::OBSegmentation* segmentation = g_engine->GetSegmentation();
  // The camera decides the frame size; the engine follows it.
  segmentation->SetImageSize(
      {static_cast<int32_t>(frame->GetWidth()), static_cast<int32_t>(frame->GetHeight())});
  wxKImage* mask = nullptr;
  wxKImage* background = nullptr;
  // While the hand is the foreground, the engine gathers its colours as the object model.
  return segmentation->Segment(frame, &mask, &background, processed);
}

void LearnHandPageImpl::OnLearningFinished() {
  {
    wxMutexLocker engine(g_engineMutex);
    Kestrel::Orbiscan::wxOBEngine::OBSegmentation* segmentation = g_engine->GetSegmentation();
    std::vector<uint8_t> colours(segmentation->GetObjectModelSize());
    uint32_t size = segmentation->SaveObjectModelToMemory(colours.data(), static_cast<uint32_t>(colours.size()));
    segmentation->LoadHolderModelFromMemory(colours.data(), size);
  }
  g_wizard->ShowPage(kExplainObjectLearningPage);
}
