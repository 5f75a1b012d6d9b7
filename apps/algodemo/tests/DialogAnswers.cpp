/*
 * Lets a test answer modal dialogs by itself: the hook notes each dialog's text, then passes the
 * dialog to the test's function, which ends it.
 */
#include "DialogAnswers.h"

#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>

namespace AlgoTest {

DialogAnswers::DialogAnswers(std::function<void(wxDialog*)> answer)
    : answer_(std::move(answer)), hook_([this](wxDialog* dialog) {
        if (!dialog->IsModal()) return;
        // Noted before answer_ runs, so Count() already includes the dialog being answered.
        Texts.push_back(DialogText(dialog));
        answer_(dialog);
      }) {}

wxString DialogText(wxDialog* dialog) {
  if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) return box->GetMessage();
  if (auto* entry = dynamic_cast<wxTextEntryDialog*>(dialog)) {
    // The prompt is the dialog's only static text.
    for (wxWindow* child : entry->GetChildren())
      if (auto* text = dynamic_cast<wxStaticText*>(child)) return text->GetLabel();
  }
  return wxString();
}

}  // namespace AlgoTest
