// The wizard's ten steps in their fixed order: the page indices, each step's name in the
// step list and its one-line description, and the table the frame builds its pages from.
#pragma once

#include <array>

#include <wx/string.h>

class IWizardPage;
class wxWindow;

enum WizardPageIndex {
  kWelcomePage = 0,
  kCameraSelectPage = 1,
  kCameraSetupPage = 2,
  kFixateCameraPage = 3,
  kLearnBackgroundPage = 4,
  kExplainHandLearningPage = 5,
  kLearnHandPage = 6,
  kExplainObjectLearningPage = 7,
  kLearnObjectPage = 8,
  kRecognitionPage = 9,
};

const int kWizardPageCount = 10;

// The step list's name and the description above the page, by page index.
extern const char* const kWizardStepNames[kWizardPageCount];
extern const char* const kWizardStepDescriptions[kWizardPageCount];

// A page as the frame holds it: the window it shows and the interface it activates.
struct WizardPageSlot {
  wxWindow* window = nullptr;
  IWizardPage* page = nullptr;
};

// Creates one page as a child of the frame.
typedef WizardPageSlot (*WizardPageFactory)(wxWindow* parent);
typedef std::array<WizardPageFactory, kWizardPageCount> WizardPageTable;

template <class Page>
WizardPageSlot CreateWizardPage(wxWindow* parent) {
  Page* page = new Page(parent);
  return WizardPageSlot{page, page};
}

// The program's pages by index; the frame builds every step's page from it.
const WizardPageTable& ProgramWizardPages();
