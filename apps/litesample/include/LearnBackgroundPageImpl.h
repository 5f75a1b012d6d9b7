// Page 4 of the wizard: learns the static background the fixed camera sees, for as
// many frames as the engine asks, then moves on to the hand-learning explanation.
#pragma once

#include "LearnPageImpl.h"
#include "WizardPages.h"

class LearnBackgroundPageImpl : public LearnPageImpl {
 public:
  explicit LearnBackgroundPageImpl(wxWindow* parent) : LearnPageImpl(parent, kFixateCameraPage) {}

  // Starts background learning from its first frame again; the gauge pulses.
  void Activate() override;
  bool ProcessFrame(Kestrel::Images::wxKImage* frame, Kestrel::Images::wxKImage** processed) override;
  void OnLearningFinished() override;
};
