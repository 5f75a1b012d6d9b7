// The modal dialog in which the programs show a failure that reached an outer handler:
// an error icon, the whole text in a read-only scrollable box, and Copy, Continue, Exit.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>

namespace Kestrel {
namespace Gui {

class wxExceptionDlg : public wxDialog {
 public:
  wxExceptionDlg(wxWindow* parent, const wxString& text, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(477, 346),
                 long style = wxDEFAULT_DIALOG_STYLE);
  ~wxExceptionDlg() override;

  // ShowModal's result when the user chose "Continue".
  static constexpr int ContinueResult = 1;

  wxStaticBitmap* GetBitmap() const { return m_bitmap; }
  wxTextCtrl* GetText() const { return m_text; }
  wxButton* GetCopyButton() const { return m_copyButton; }
  wxButton* GetContinueButton() const { return m_continueButton; }
  wxButton* GetExitButton() const { return m_exitButton; }

 protected:
  wxStaticBitmap* m_bitmap;
  wxTextCtrl* m_text;
  wxButton* m_copyButton;
  wxButton* m_continueButton;
  wxButton* m_exitButton;

 private:
  void OnCopy(wxCommandEvent& event);
  void OnContinue(wxCommandEvent& event);
  void OnExit(wxCommandEvent& event);
};

// Shows `text` the way every outer handler does: no parent, 477 x 346, modal; the
// result is ignored and the dialog destroyed before this returns.
void ShowExceptionDialog(const wxString& text);

// Call only inside a `catch` block (wxApp::OnExceptionInMainLoop included): shows the
// exception being handled in the dialog. A `Kestrel::wxKException*` is shown with its
// ToString text and deleted afterwards, the core's `Kestrel::KException*` (an
// allocation failure of the global operator new, say) likewise through the wx family,
// a std::exception with its what() text in the locale's encoding. Anything else is
// thrown on unchanged.
void ShowCaughtException();

}  // namespace Gui
}  // namespace Kestrel
