#include "WizardPages.h"

#include "ExplainPageImpl.h"
#include "WelcomePageImpl.h"

const char* const kWizardStepNames[kWizardPageCount] = {
    "Welcome",          "Choose camera",         "Camera setup", "Fixate camera",
    "Learn background", "Explain hand learning", "Learn hand",   "Explain object learning",
    "Learn object",     "Recognize",
};

const char* const kWizardStepDescriptions[kWizardPageCount] = {
    "Introduction",
    "Choose camera to use.",
    "Adjust camera parameters.",
    "Point camera to a static background. To continue click 'Next'.",
    "Learning background.",
    "Hand learning process. To continue click 'Next'.",
    "Please rotate your hand in front of the camera to learn it.",
    "Object learning process. To continue click 'Next'.",
    "Please rotate an object in front of the camera. Orbiscan will learn it.",
    "Let Orbiscan recognize objects.",
};

const WizardPageTable& ProgramWizardPages() {
  // The camera, learning and recognition pages take their places here as they are built.
  static const WizardPageTable pages = {
      &CreateWizardPage<WelcomePageImpl>,
      nullptr,  // camera selection
      nullptr,  // camera set-up
      nullptr,  // fixate camera
      nullptr,  // background learning
      &CreateWizardPage<ExplainHandLearningPageImpl>,
      nullptr,  // hand learning
      &CreateWizardPage<ExplainObjectLearningPageImpl>,
      nullptr,  // object learning
      nullptr,  // recognition
  };
  return pages;
}
