/// @file wxDataDirectory.h
/// The programs' per-user data directory (~/.Kestrelon/\<program\>, the settings file
/// "\<program\>.cfg" and the model database live there) and the process-wide settings
/// file installed in it. Everything here runs on the GUI thread.
#pragma once

#include <wx/string.h>

#include "wxKException.h"

/// The programs' own exception: code -1 with a message of their own; it answers the
/// base's class record.
class wxSampleException : public Kestrel::wxKException {
 public:
  /// An exception of code K_E_FAILED with `message`; thrown by pointer, deleted by the catcher.
  explicit wxSampleException(const wxString& message) : Kestrel::wxKException(K_E_FAILED, message) {}
  /// Nothing of its own to free.
  ~wxSampleException() override {}
};

namespace Kestrel {
namespace Gui {

/// Finds or creates the data directory of the application (named after wxApp::GetAppName,
/// with every "WX" removed) and installs a wxFileConfig "\<name\>.cfg" in it as the global
/// configuration. When a directory cannot be created, one error-level log line says so
/// and the working directory is used instead; when no file can be made there either,
/// nothing is logged or installed and a wxSampleException saying both is thrown (the
/// caller tells the user once). Lines of the settings file that are not settings (a key
/// left empty, no "=", a group header without its "]") are dropped from the file before
/// it is read, without a message. Needs the wx application object.
void InitializeDataDirectory();
/// InitializeDataDirectory as a program's start-up runs it. When nothing can be saved
/// anywhere (the wxSampleException above) that is said once, in a message box captioned
/// "Message" with the exception's text and "The program ends." on a line of its own,
/// and false is returned: the program ends without a window. True when the data
/// directory is set up. Any other exception passes through.
bool SetUpDataDirectory();
/// The directory found by InitializeDataDirectory, without a trailing separator.
wxString GetDataDirectory();
/// Detaches the global configuration, flushes it and deletes it.
void CloseConfiguration();

}  // namespace Gui
}  // namespace Kestrel
