// The lines of a settings file that wxFileConfig cannot take as settings: a key left
// empty ("=value") makes it assert, a line without "=" or a group header without its
// "]" makes it log an error, at every start, and it writes all of them back at exit.
#pragma once

#include <wx/string.h>

namespace Kestrel {
namespace Gui {

// True for a line wxFileConfig reads as it is: a setting with a key, a group header,
// a comment or a blank line.
bool IsSettingsLine(const wxString& line);

// Reads the settings file at `path` (nothing to do when there is none) and, when it
// holds lines that are not settings, writes it again without them, keeping its mode.
// `kept` receives the lines kept, one a line. False when such lines were found but the
// file could not be written again: it is left as it was.
bool DropLinesThatAreNotSettings(const wxString& path, wxString* kept);

}  // namespace Gui
}  // namespace Kestrel
