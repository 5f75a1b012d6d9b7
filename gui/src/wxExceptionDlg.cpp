/*
 * Shows an error text in a modal dialog and lets the user copy it, carry on or end the process.
 * ShowCaughtException rethrows the exception being handled, sorts it by type, turns it into text
 * and hands that to ShowExceptionDialog, which blocks until the dialog closes. Continue then
 * returns control to the caller, while Exit ends the process from inside the handler.
 */
#include "wxExceptionDlg.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <unistd.h>

#include <wx/artprov.h>
#include <wx/sizer.h>

#include "KException.h"
#include "wxKException.h"

namespace Kestrel {
namespace Gui {

wxExceptionDlg::wxExceptionDlg(wxWindow* parent, const wxString& text, wxWindowID id, const wxString& title,
                               const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, "dialog") {
  SetSizeHints(wxDefaultSize, wxDefaultSize);
  wxBoxSizer* mainSizer = new wxBoxSizer(wxVERTICAL);
  wxBoxSizer* topSizer = new wxBoxSizer(wxHORIZONTAL);

  m_bitmap = new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_ERROR, wxART_MESSAGE_BOX),
                                wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
  topSizer->Add(m_bitmap, 0, wxALL, 5);
  m_text = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                          wxTE_MULTILINE | wxTE_READONLY, wxDefaultValidator, "text");
  topSizer->Add(m_text, 1, wxEXPAND | wxALL, 5);
  m_text->SetValue(text);
  mainSizer->Add(topSizer, 1, wxEXPAND, 5);

  wxBoxSizer* buttonSizer = new wxBoxSizer(wxHORIZONTAL);
  m_copyButton = new wxButton(this, wxID_ANY, "Copy", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
  buttonSizer->Add(m_copyButton, 0, wxALL, 5);
  // An empty stretching item takes up the spare width, which keeps Copy at the left edge and
  // pushes the other two buttons to the right.
  buttonSizer->Add(0, 0, 1, wxEXPAND, 5);
  m_continueButton =
      new wxButton(this, wxID_ANY, "Continue", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
  m_continueButton->SetDefault();
  buttonSizer->Add(m_continueButton, 0, wxALL, 5);
  m_exitButton = new wxButton(this, wxID_ANY, "Exit", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
  buttonSizer->Add(m_exitButton, 0, wxALL, 5);
  mainSizer->Add(buttonSizer, 0, wxEXPAND, 5);

  SetSizer(mainSizer);
  Layout();

  m_copyButton->Bind(wxEVT_BUTTON, &wxExceptionDlg::OnCopy, this);
  m_continueButton->Bind(wxEVT_BUTTON, &wxExceptionDlg::OnContinue, this);
  m_exitButton->Bind(wxEVT_BUTTON, &wxExceptionDlg::OnExit, this);
}

wxExceptionDlg::~wxExceptionDlg() {
  m_copyButton->Unbind(wxEVT_BUTTON, &wxExceptionDlg::OnCopy, this);
  m_continueButton->Unbind(wxEVT_BUTTON, &wxExceptionDlg::OnContinue, this);
  m_exitButton->Unbind(wxEVT_BUTTON, &wxExceptionDlg::OnExit, this);
}

void wxExceptionDlg::OnCopy(wxCommandEvent&) {
  // Copy acts on the selection only, so the whole text is selected first.
  m_text->SetSelection(0, m_text->GetLastPosition());
  m_text->Copy();
}

void wxExceptionDlg::OnContinue(wxCommandEvent&) { EndModal(ContinueResult); }

void wxExceptionDlg::OnExit(wxCommandEvent&) {
  // `exit` would run the static destructors (the engine wrapper, the camera collection)
  // while a capture thread may still use them; the program's exit handler is skipped
  // either way. What was printed must not be lost.
  std::fflush(nullptr);
  _exit(1);
}

void ShowExceptionDialog(const wxString& text) {
  wxExceptionDlg dialog(nullptr, text, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(477, 346),
                        wxDEFAULT_DIALOG_STYLE);
  dialog.ShowModal();
}

// Call this only from within a catch block: a bare throw with no exception in flight ends in
// std::terminate. A type that matches none of the handlers leaves this function and travels on to
// the caller.
void ShowCaughtException() {
  try {
    throw;
  } catch (wxKException* exception) {
    // These exceptions are thrown as heap pointers, so the handler that catches one must delete
    // it. The unique_ptr does so after the dialog closes, or if building the text throws.
    std::unique_ptr<wxKException> owned(exception);
    ShowExceptionDialog(wxKException::ToString(owned.get()));
  } catch (KException* exception) {
    std::unique_ptr<KException> owned(exception);
    // Converting first lets both families print through the same ToString. The converted chain is
    // a second set of objects, freed separately from the core one.
    std::unique_ptr<wxKException> converted(wxKException::FromCoreException(owned.get()));
    ShowExceptionDialog(wxKException::ToString(converted.get()));
  } catch (const std::exception& exception) {
    ShowExceptionDialog(wxString(exception.what(), wxConvLibc));
  }
}

}  // namespace Gui
}  // namespace Kestrel
