/*
 * Asks yes-or-no questions and turns failures, database ones in particular, into text for the
 * user.
 */
#include "ProgramMessages.h"

#include <wx/msgdlg.h>  // before the generic one, which builds on it
#include <wx/generic/msgdlgg.h>
#include <wx/wxsqlite3.h>

#include "Database.h"
#include "Messages.h"
#include "wxExceptionDlg.h"

bool AskYesNo(const wxString& text, const wxString& caption) {
  wxGenericMessageDialog dialog(nullptr, text, caption, wxYES_NO | wxNO_DEFAULT | wxCENTRE);
  return dialog.ShowModal() == wxID_YES;
}

// Call only from inside a catch block: the bare throw raises the exception being handled once more
// to sort it by type, and with none being handled it would end the program.
void ShowCaughtFailure() {
  try {
    throw;
  } catch (const wxSQLite3Exception& exception) {
    ShowMessage(wxString::Format("Database error: %s", exception.GetMessage()));
  } catch (...) {
    Kestrel::Gui::ShowCaughtException();
  }
}

wxString DescribeDatabaseFailure(const wxSQLite3Exception& failure, const wxString& path, const wxString& notDone) {
  if (Database::IsLockFailure(failure))
    return wxString::Format("The model database %s is locked by another program: %s", path, notDone);
  return wxString::Format("Database error: %s\n%s", failure.GetMessage(), notDone);
}
