// Pages 5 and 7: explain the hand and the object learning that follow, with an example
// camera picture beside the same picture after processing.
#pragma once

#include "ExplainPage.h"
#include "LiteSample.h"

// What tells the two explanation pages apart.
struct ExplanationContent {
  const char* html;
  wxBitmap (*cameraPicture)();
  wxBitmap (*processedPicture)();
  int nextPage;
};

class ExplainLearningPageImpl : public ExplainPage, public IWizardPage {
 public:
  ExplainLearningPageImpl(wxWindow* parent, const ExplanationContent& content);

  // The page receives no camera frames: nothing to install or remove.
  void Activate() override {}
  void Deactivate() override {}

 protected:
  void OnNextClick(wxCommandEvent& event) override;
  void OnCancelClick(wxCommandEvent& event) override;

 private:
  int m_nextPage;
};

class ExplainHandLearningPageImpl : public ExplainLearningPageImpl {
 public:
  explicit ExplainHandLearningPageImpl(wxWindow* parent);
};

class ExplainObjectLearningPageImpl : public ExplainLearningPageImpl {
 public:
  explicit ExplainObjectLearningPageImpl(wxWindow* parent);
};
