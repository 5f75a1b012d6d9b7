/*
 * Fills the form with its introduction and picture, and passes the button clicks to the wizard.
 */
#include "WelcomePageImpl.h"

#include <wx/html/htmlwin.h>
#include <wx/statbmp.h>

#include "WizardPages.h"
#include "WizardPictures.h"

WelcomePageImpl::WelcomePageImpl(wxWindow* parent)
    : WelcomePage(parent, wxID_ANY, wxDefaultPosition, wxSize(500, 300), wxTAB_TRAVERSAL) {
  m_text->SetPage(
      "<html><body><p><b>Welcome to Orbiscan Technology Lite Sample!</b><p>The sample demonstrates automatic object "
      "learning with extraction from static background and object recognition using Orbiscan SDK.<p>This wizard will "
      "guide you through all the steps. Firstly, camera has to be chosen. To begin click 'Next'.</body></html>");
  m_picture->SetBitmap(WelcomePicture());
}

// ShowPage deactivates and hides this page first; it throws, leaving this page shown, if the
// camera step has no page.
void WelcomePageImpl::OnNextClick(wxCommandEvent&) { g_wizard->ShowPage(kCameraSelectPage); }

// A request the user can still refuse.
void WelcomePageImpl::OnCancelClick(wxCommandEvent&) { g_wizard->Close(); }
