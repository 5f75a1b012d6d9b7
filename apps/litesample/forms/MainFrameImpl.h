// The wizard's only top-level window: it holds the ten pages (one shown at a time),
// names the steps on the left with the current one in bold, describes the current step
// above the page, and moves the wizard on for the pages (IWizard).
#pragma once

#include <array>

#include "LiteSample.h"
#include "MainFrame.h"
#include "WizardPages.h"

class MainFrameImpl : public MainFrame, public IWizard {
 public:
  // The program's own pages.
  MainFrameImpl();
  // The pages made by `pages`, in page order; an empty entry leaves its step without a page.
  explicit MainFrameImpl(const WizardPageTable& pages);

  // Deactivates and hides the current page (also when it is `index` itself), then shows
  // and activates page `index`. Throws, changing nothing, for a step without a page.
  void ShowPage(int index) override;
  // A close request that may be refused: the user is asked first (OnClose).
  void Close() override;

  wxWindow* GetPage(int index) const { return m_pages[index].window; }
  wxWindow* GetCurrentPage() const { return m_current.window; }
  wxSize GetLargestPageSize() const { return m_largestPageSize; }
  // The step list's page: every step name, the one at `currentIndex` in bold.
  static wxString StepListHtml(int currentIndex);

 protected:
  void OnClose(wxCloseEvent& event) override;
  void OnOptions(wxCommandEvent& event) override;
  void OnAbout(wxCommandEvent& event) override;

 private:
  void AddPage(int index, const WizardPageSlot& page);
  void ReserveWidestDescription();
  void LeaveCurrentPage();
  void GrowToFitContents();

  std::array<WizardPageSlot, kWizardPageCount> m_pages;
  WizardPageSlot m_current;
  wxSize m_largestPageSize{0, 0};
  // The client size that holds the step list, the description and the largest page.
  wxSize m_neededClientSize{0, 0};
};
