// Page 0: introduces the program; Next goes on to the camera choice.
#pragma once

#include "LiteSample.h"
#include "WelcomePage.h"

class WelcomePageImpl : public WelcomePage, public IWizardPage {
 public:
  explicit WelcomePageImpl(wxWindow* parent);

  // The page receives no camera frames: nothing to install or remove.
  void Activate() override {}
  void Deactivate() override {}

 protected:
  void OnNextClick(wxCommandEvent& event) override;
  void OnCancelClick(wxCommandEvent& event) override;
};
