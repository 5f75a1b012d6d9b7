// Page 6 of the wizard: separates the user's hand from the learned background, lets
// the engine gather its colours and makes them the holder colour model, so that the
// object page can tell the hand from the object it holds.
#pragma once

#include "LearnPageImpl.h"
#include "WizardPages.h"

class LearnHandPageImpl : public LearnPageImpl {
 public:
  explicit LearnHandPageImpl(wxWindow* parent) : LearnPageImpl(parent, kExplainHandLearningPage) {}

  // Forgets the colour models and sets the target of frames or seconds.
  void Activate() override;
  // Accepts frames in which a foreground (the hand) was found.
  bool ProcessFrame(Kestrel::Images::wxKImage* frame, Kestrel::Images::wxKImage** processed) override;
  // The gathered colours become the holder model; then the object explanation.
  void OnLearningFinished() override;
};
