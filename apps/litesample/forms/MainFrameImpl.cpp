#include "MainFrameImpl.h"

#include <wx/html/htmlwin.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "CaptureHolder.h"
#include "OptionsDlgImpl.h"
#include "WizardPictures.h"
#include "wxAboutBox.h"
#include "wxDataDirectory.h"

namespace {

const char kProductTitle[] = "Orbiscan Technology Sample Lite";

// Holds the current page while one of the frame's own dialogs is open, so that the page
// opens none of its own over it, and lets it go on afterwards unless it was left.
class CurrentPageHold {
 public:
  explicit CurrentPageHold(IWizardPage* page) : m_page(page) {
    if (m_page) m_page->Hold();
  }
  ~CurrentPageHold() {
    if (m_page) m_page->Resume();
  }
  CurrentPageHold(const CurrentPageHold&) = delete;
  CurrentPageHold& operator=(const CurrentPageHold&) = delete;
  // The page is being left: its deactivation ends the hold.
  void Release() { m_page = nullptr; }

 private:
  IWizardPage* m_page;
};

}  // namespace

MainFrameImpl::MainFrameImpl() : MainFrameImpl(ProgramWizardPages()) {}

MainFrameImpl::MainFrameImpl(const WizardPageTable& pages)
    : MainFrame(nullptr, wxID_ANY, "Orbiscan Sample Lite", wxDefaultPosition, wxSize(500, 300),
                wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL) {
  for (int index = 0; index < kWizardPageCount; index++)
    if (pages[index]) AddPage(index, pages[index](this));

  ReserveWidestDescription();
  // Every page asks for the room of the largest, so the frame needs one client size
  // whichever page is shown.
  for (const WizardPageSlot& page : m_pages)
    if (page.window) page.window->SetMinSize(m_largestPageSize);
  for (const WizardPageSlot& first : m_pages) {
    if (!first.window) continue;
    first.window->Show();
    m_neededClientSize = m_mainSizer->GetMinSize();
    first.window->Hide();
    break;
  }
  // A window manager's decorations are known only once the frame is mapped, and GTK then
  // keeps the outer size, taking their room from the client area: the size is set, and
  // its lower bound kept, in client terms, so that the frame holds the largest page
  // whole whatever the decorations take.
  SetMinClientSize(m_neededClientSize);
  SetClientSize(m_neededClientSize);
  SetTitle(kProductTitle);
  SetIcon(WizardIcon());
}

void MainFrameImpl::AddPage(int index, const WizardPageSlot& page) {
  m_pageSizer->Add(page.window, 1, wxEXPAND, 0);
  m_mainSizer->Fit(this);
  wxSize size = page.window->GetSize();
  // A page made with a fixed size takes that as its minimum, below what its controls
  // need (the recognition view's 640 x 480): what its sizer needs counts as well.
  if (page.window->GetSizer()) size.IncTo(page.window->GetSizer()->GetMinSize());
  m_largestPageSize.IncTo(size);
  page.window->Hide();
  m_pages[index] = page;
}

void MainFrameImpl::ReserveWidestDescription() {
  // The description changes with every page: the frame is made wide enough for the
  // widest from the start, so that no heading ever widens it. Until the label is on
  // screen GTK measures it in the default font, not its own large one, so the texts
  // are measured in the label's font directly; the few pixels more are the label's own
  // margin around its text.
  wxSize widest(0, 0);
  for (const char* description : kWizardStepDescriptions)
    widest.IncTo(m_stepDescription->GetTextExtent(description));
  m_stepDescription->SetMinSize(widest + wxSize(4, 2));
}

wxString MainFrameImpl::StepListHtml(int currentIndex) {
  wxString html = "<html><head><title>Steps</title></head><body bgcolor=\"#afeeee\">\n";
  html += "<ul>\n";
  for (int index = 0; index < kWizardPageCount; index++)
    html += wxString::Format(index == currentIndex ? "<li><b>%s</b>\n" : "<li>%s\n", kWizardStepNames[index]);
  html += "</ul>\n";
  html += "</body></html>\n";
  return html;
}

void MainFrameImpl::LeaveCurrentPage() {
  if (!m_current.window) return;
  m_current.page->Deactivate();
  m_current.window->Hide();
  m_current = WizardPageSlot();
}

void MainFrameImpl::ShowPage(int index) {
  if (index < 0 || index >= kWizardPageCount || !m_pages[index].window)
    throw new wxSampleException(wxString::Format("The wizard has no page for step %d.", index));
  LeaveCurrentPage();
  m_stepList->SetPage(StepListHtml(index));
  m_stepDescription->SetLabel(kWizardStepDescriptions[index]);
  m_current = m_pages[index];
  m_pageSizer->Fit(m_current.window);
  m_current.window->Show();
  m_current.page->Activate();
  Layout();
  GrowToFitContents();
}

void MainFrameImpl::GrowToFitContents() {
  // Until the frame was first on screen GTK under-estimated some heights (the large
  // description font, the menu bar), so the size reckoned at construction can be a few
  // pixels short: grow, never shrink, to what the sizer needs now.
  m_neededClientSize.IncTo(m_mainSizer->GetMinSize());
  SetMinClientSize(m_neededClientSize);
  wxSize client = GetClientSize();
  if (m_neededClientSize.GetWidth() <= client.GetWidth() && m_neededClientSize.GetHeight() <= client.GetHeight())
    return;
  client.IncTo(m_neededClientSize);
  SetClientSize(client);
  Layout();
}

void MainFrameImpl::Close() { wxFrame::Close(false); }

void MainFrameImpl::OnClose(wxCloseEvent& event) {
  CurrentPageHold hold(m_current.page);
  const int answer = wxMessageBox("Are you sure you want to exit ?", "Confirm exit", wxYES_NO | wxICON_QUESTION,
                                  nullptr, wxDefaultCoord, wxDefaultCoord);
  if (answer != wxYES) {
    if (event.CanVeto()) event.Veto();
    return;
  }
  // The page's frame callback goes first, then the capture thread; only then may the
  // windows the callback posts to go away.
  hold.Release();
  LeaveCurrentPage();
  if (g_captureHolder) g_captureHolder->SetCamera(nullptr);
  Destroy();
}

void MainFrameImpl::OnOptions(wxCommandEvent&) {
  CurrentPageHold hold(m_current.page);
  RunOptionsDialog(this);
}

void MainFrameImpl::OnAbout(wxCommandEvent&) {
  Kestrel::Gui::wxAboutBox about(this, wxID_ANY, kProductTitle, "2.1.0.0",
                                 "Copyright (C) Orbiscan Technology. All rights reserved.", "About", wxDefaultPosition,
                                 wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
  about.AddLibraryInfoProc(Kestrel::Gui::wxKCoreGetInfo);
  about.AddLibraryInfoProc(Kestrel::Gui::wxOBGetInfo);
  about.AddLibraryInfoProc(Kestrel::Gui::wxCameraManGetInfo);
  about.AddLibraryInfoProc(Kestrel::Gui::wxKImagesGetInfo);
  about.RefreshLibraries();
  CurrentPageHold hold(m_current.page);
  about.ShowModal();
}
