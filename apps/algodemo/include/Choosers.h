// The file and directory dialogs of the image sources and of the recording. The shipped
// choosers show the wx dialogs; tests may put their own in place, since GTK's native
// file dialogs cannot always be answered from inside the program.
//
// The dialogs never change the working directory: the IP camera drivers read their
// camera lists from it first, so a browsed folder must not become it. The last folder
// chosen is remembered instead and offered by the next dialog.
#pragma once

#include <functional>

#include <wx/arrstr.h>
#include <wx/string.h>

class wxWindow;

struct FileRequest {
  wxWindow* parent = nullptr;
  wxString message;
  wxString wildcard;
  long style = 0;  // wxFD_* flags
  wxString name;   // the dialog's window name
};

struct DirectoryRequest {
  wxWindow* parent = nullptr;
  wxString message;
  long style = 0;  // wxDD_* flags
  wxString name;
};

// Fill `paths` (one path, or several with wxFD_MULTIPLE) and return true on OK.
using FileChooser = std::function<bool(const FileRequest&, wxArrayString* paths)>;
using DirectoryChooser = std::function<bool(const DirectoryRequest&, wxString* path)>;

bool ChooseFiles(const FileRequest& request, wxArrayString* paths);
bool ChooseDirectory(const DirectoryRequest& request, wxString* path);

// An empty function puts the shipped chooser back.
void SetFileChooser(FileChooser chooser);
void SetDirectoryChooser(DirectoryChooser chooser);

// The folder the next dialog starts in: the one of the last confirmed choice.
const wxString& GetLastFolder();
