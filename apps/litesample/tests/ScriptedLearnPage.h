// A learning page whose engine step follows a script, for the learning base's tests:
// the script decides per call whether the frame counts, whether the step finishes
// learning itself and whether it hands back a processed picture.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "LearnPageImpl.h"
#include "WizardPages.h"
#include "wxKImage.h"

class ScriptedLearnPage : public LearnPageImpl {
 public:
  struct Step {
    bool accept = true;
    bool finish = false;     // the step calls FinishLearning itself
    bool processed = false;  // hands back `Processed`
  };

  // Cancel goes back to the fixate-camera step, as on the background page.
  explicit ScriptedLearnPage(wxWindow* parent) : LearnPageImpl(parent, kFixateCameraPage) {}

  // Set before Activate; read on the capture thread afterwards.
  std::function<Step(int call)> Script = [](int) { return Step(); };
  int FrameTarget = 0;
  int SecondsTarget = 0;
  // The picture the step hands back; owned here, as the engine wrapper owns its own.
  std::unique_ptr<Kestrel::Images::wxKImage> Processed;

  std::atomic<int> Calls{0};
  std::atomic<int> Accepted{0};
  // GUI thread only.
  int Finished = 0;
  int AcceptedAtFinish = -1;
  int GaugeAtFinish = -1;

  void Activate() override {
    Calls = 0;
    Accepted = 0;
    if (FrameTarget > 0) SetFrameLimit(FrameTarget);
    if (SecondsTarget > 0) SetTimeLimit(SecondsTarget);
    LearnPageImpl::Activate();
  }

  bool ProcessFrame(Kestrel::Images::wxKImage*, Kestrel::Images::wxKImage** processed) override {
    Step step = Script(Calls++);
    if (step.processed) *processed = Processed.get();
    if (step.accept) ++Accepted;
    if (step.finish) FinishLearning();
    return step.accept;
  }

  void OnLearningFinished() override {
    ++Finished;
    AcceptedAtFinish = Accepted;
    GaugeAtFinish = m_gauge->GetValue();
  }

  // Ends the run as a step on the capture thread would.
  void EndRunNow() { FinishLearning(); }

  wxGauge* Gauge() const { return m_gauge; }
  ImageView* CameraView() const { return m_cameraView; }
  ImageView* ProcessedView() const { return m_processedView; }
  wxButton* CancelButton() const { return m_cancelButton; }
};
