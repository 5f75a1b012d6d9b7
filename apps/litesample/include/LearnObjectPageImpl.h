// Page 8 of the wizard: separates the background and the hand from an object held in
// the hand, learns the object into a new model, asks for its name and gives it to the
// engine, which recognises it on the last page. The first frames after entering are
// never learned: the user is still bringing the object into view.
#pragma once

#include <cstdint>
#include <memory>

#include "LearnPageImpl.h"
#include "wxOBModel.h"

class LearnObjectPageImpl : public LearnPageImpl {
 public:
  // Frames shown but never learned after each activation.
  static constexpr int32_t kSkippedFrames = 30;

  explicit LearnObjectPageImpl(wxWindow* parent);
  ~LearnObjectPageImpl() override;

  // Starts a new model (discarding one never given to the engine) and sets the target.
  void Activate() override;
  bool ProcessFrame(Kestrel::Images::wxKImage* frame, Kestrel::Images::wxKImage** processed) override;
  // Asks again when nothing was learned; else asks for a name no model has yet.
  void OnLearningFinished() override;

 private:
  // Empty when the user cancelled; otherwise a name no model in the engine has.
  wxString AskModelName();

  // The page's own until it is given to the engine.
  std::unique_ptr<Kestrel::Orbiscan::wxOBModel> m_model;
  // Capture thread only, once activated.
  int32_t m_skipCounter;
};
