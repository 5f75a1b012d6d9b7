// The main window's questions and its report of a failure that reached an outer handler.
#pragma once

#include <wx/string.h>

class wxSQLite3Exception;

// A yes/no question (no parent, centred) that defaults to No; true only for Yes. wx's own
// dialog class, like the program's messages, so that a modal hook can answer it.
bool AskYesNo(const wxString& text, const wxString& caption);

// Call only inside a catch block: reports the exception being handled. The toolkit's
// exceptions and standard ones go to the exception dialog; a database failure
// (wxSQLite3Exception, of neither family) to a message box, so that it does not end the
// program. Anything else is thrown on unchanged.
void ShowCaughtFailure();

// A failed database call as the user is told of it: which file another program holds
// locked, or the database's own words otherwise; then `notDone`, what did not happen.
wxString DescribeDatabaseFailure(const wxSQLite3Exception& failure, const wxString& path, const wxString& notDone);
