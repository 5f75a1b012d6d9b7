/*
 * Holds the wizard's step names, step descriptions and page-creating functions as parallel tables.
 * One index means the same step in all three: index 4 is "Learn background", its description and
 * LearnBackgroundPageImpl. A step that is added or moved must therefore change at the same place
 * in each.
 */
#include "WizardPages.h"

#include "CameraSelectPageImpl.h"
#include "CameraSetupPageImpl.h"
#include "ExplainPageImpl.h"
#include "FixateCameraPageImpl.h"
#include "LearnBackgroundPageImpl.h"
#include "LearnHandPageImpl.h"
#include "LearnObjectPageImpl.h"
#include "RecognitionPageImpl.h"
#include "WelcomePageImpl.h"

// A list shorter than kWizardPageCount still compiles and leaves null pointers at its end.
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

// Built on the first call and then shared; the entries are function pointers, so no page is
// created here.
const WizardPageTable& ProgramWizardPages() {
  static const WizardPageTable pages = {
      &CreateWizardPage<WelcomePageImpl>,
      &CreateWizardPage<CameraSelectPageImpl>,
      &CreateWizardPage<CameraSetupPageImpl>,
      &CreateWizardPage<FixateCameraPageImpl>,
      &CreateWizardPage<LearnBackgroundPageImpl>,
      &CreateWizardPage<ExplainHandLearningPageImpl>,
      &CreateWizardPage<LearnHandPageImpl>,
      &CreateWizardPage<ExplainObjectLearningPageImpl>,
      &CreateWizardPage<LearnObjectPageImpl>,
      &CreateWizardPage<RecognitionPageImpl>,
  };
  return pages;
}
