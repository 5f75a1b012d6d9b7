/// @file wxExceptionDlg.h
/// The modal dialog in which the programs show a failure that reached an outer handler:
/// an error icon, the whole text in a read-only scrollable box, and Copy, Continue, Exit.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>

namespace Kestrel {
namespace Gui {

/// The failure dialog. Copy puts the whole text on the clipboard, Continue ends the modal
/// loop with ContinueResult, Exit flushes the standard streams and ends the process at
/// once with status 1 (no static destructors run).
class wxExceptionDlg : public wxDialog {
 public:
  /// Builds the dialog showing `text`; show it with ShowModal.
  wxExceptionDlg(wxWindow* parent, const wxString& text, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(477, 346),
                 long style = wxDEFAULT_DIALOG_STYLE);
  /// Unbinds the buttons' handlers.
  ~wxExceptionDlg() override;

  /// ShowModal's result when the user chose "Continue".
  static constexpr int ContinueResult = 1;

  /// The error icon (owned by the dialog, as are the controls below).
  wxStaticBitmap* GetBitmap() const { return m_bitmap; }
  /// The read-only text box.
  wxTextCtrl* GetText() const { return m_text; }
  /// The Copy button.
  wxButton* GetCopyButton() const { return m_copyButton; }
  /// The Continue button (the default button).
  wxButton* GetContinueButton() const { return m_continueButton; }
  /// The Exit button.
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

/// Shows `text` the way every outer handler does: no parent, 477 x 346, modal; the
/// result is ignored and the dialog destroyed before this returns.
void ShowExceptionDialog(const wxString& text);

/// Call only inside a `catch` block (wxApp::OnExceptionInMainLoop included): shows the
/// exception being handled in the dialog. A Kestrel::wxKException* is shown with its
/// ToString text and deleted afterwards, the core's Kestrel::KException* (an
/// allocation failure of the global operator new, say) likewise through the wx family,
/// a std::exception with its what() text in the locale's encoding. Anything else is
/// thrown on unchanged.
void ShowCaughtException();

}  // namespace Gui
}  // namespace Kestrel
