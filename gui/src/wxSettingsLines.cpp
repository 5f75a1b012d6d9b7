#include "wxSettingsLines.h"

#include <wx/convauto.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/textfile.h>

namespace Kestrel {
namespace Gui {

namespace {

// Where a group header's name ends: its closing "]", or the end when there is none. A
// backslash takes the next character as it is, as wxFileConfig reads it.
wxString::const_iterator GroupNameEnd(wxString::const_iterator at, wxString::const_iterator end) {
  for (; at != end && *at != ']'; ++at)
    if (*at == '\\' && at + 1 != end) ++at;
  return at;
}

// The key of a "key=value" line as wxFileConfig takes it: trailing blanks dropped,
// escaping backslashes removed. `found` tells whether the line has a "=" at all.
wxString KeyOf(wxString::const_iterator at, wxString::const_iterator end, bool* found) {
  wxString raw;
  for (; at != end && *at != '='; ++at) {
    raw += *at;
    if (*at == '\\' && at + 1 != end) raw += *++at;
  }
  *found = at != end;
  raw.Trim(true);
  wxString key;
  for (auto c = raw.begin(); c != raw.end(); ++c) {
    if (*c == '\\') {
      if (++c == raw.end()) break;
    }
    key += *c;
  }
  return key;
}

}  // namespace

bool IsSettingsLine(const wxString& line) {
  auto at = line.begin();
  while (at != line.end() && wxIsspace(*at)) ++at;
  if (at == line.end() || *at == ';' || *at == '#') return true;
  if (*at == '[') return GroupNameEnd(at + 1, line.end()) != line.end();
  bool hasEquals = false;
  const wxString key = KeyOf(at, line.end(), &hasEquals);
  return hasEquals && !key.empty();
}

bool DropLinesThatAreNotSettings(const wxString& path, wxString* kept) {
  kept->clear();
  if (!wxFileExists(path)) return true;
  // Read as wxFileConfig reads it; a file it cannot read it reports itself.
  wxLogNull quiet;
  wxTextFile file(path);
  if (!file.Open(wxConvAuto())) return true;
  bool dropped = false;
  for (size_t index = 0; index < file.GetLineCount(); index++) {
    const wxString& line = file[index];
    if (!IsSettingsLine(line)) {
      dropped = true;
      continue;
    }
    *kept += line;
    *kept += '\n';
  }
  if (!dropped) return true;
  // wxTempFile gives the new file the old one's mode and replaces it whole.
  wxTempFile rewritten(path);
  return rewritten.IsOpened() && rewritten.Write(*kept, wxConvUTF8) && rewritten.Commit();
}

}  // namespace Gui
}  // namespace Kestrel
