/*
 * Asks the user for files or a folder and remembers where the last accepted answer was, so the
 * next dialog opens there. Both Choose functions go through a replaceable chooser and write to the
 * caller's output only when it reports success. The remembered folder and the two choosers are
 * static state without a lock.
 */
#include "Choosers.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>

namespace {

wxString& LastFolder() {
  static wxString folder;
  return folder;
}

// wxFD_CHANGE_DIR and wxDD_CHANGE_DIR would make the chosen folder the working
// directory; they are taken out whatever the caller asked for.
bool ShowFileDialog(const FileRequest& request, wxArrayString* paths) {
  wxFileDialog dialog(request.parent, request.message, LastFolder(), wxEmptyString, request.wildcard,
                      request.style & ~wxFD_CHANGE_DIR, wxDefaultPosition, wxDefaultSize, request.name);
  if (dialog.ShowModal() != wxID_OK) return false;
  paths->Clear();
  // GetPath is meant for single selection, so a multiple-selection dialog has to be read through
  // GetPaths.
  if (request.style & wxFD_MULTIPLE)
    dialog.GetPaths(*paths);
  else
    paths->Add(dialog.GetPath());
  return true;
}

bool ShowDirectoryDialog(const DirectoryRequest& request, wxString* path) {
  wxDirDialog dialog(request.parent, request.message, LastFolder(), request.style & ~wxDD_CHANGE_DIR,
                     wxDefaultPosition, wxDefaultSize, request.name);
  if (dialog.ShowModal() != wxID_OK) return false;
  *path = dialog.GetPath();
  return true;
}

FileChooser& CurrentFileChooser() {
  static FileChooser chooser = ShowFileDialog;
  return chooser;
}

DirectoryChooser& CurrentDirectoryChooser() {
  static DirectoryChooser chooser = ShowDirectoryDialog;
  return chooser;
}

}  // namespace

bool ChooseFiles(const FileRequest& request, wxArrayString* paths) {
  wxArrayString chosen;
  if (!CurrentFileChooser()(request, &chosen)) return false;
  // Only the first path counts: "/data/a.png" leaves "/data". An empty result keeps the earlier
  // folder.
  if (!chosen.IsEmpty()) LastFolder() = wxFileName(chosen[0]).GetPath();
  *paths = chosen;
  return true;
}

bool ChooseDirectory(const DirectoryRequest& request, wxString* path) {
  wxString chosen;
  if (!CurrentDirectoryChooser()(request, &chosen)) return false;
  LastFolder() = chosen;
  *path = chosen;
  return true;
}

// An empty chooser brings the real dialog back, so ChooseFiles has a target to call.
void SetFileChooser(FileChooser chooser) { CurrentFileChooser() = chooser ? chooser : FileChooser(ShowFileDialog); }

void SetDirectoryChooser(DirectoryChooser chooser) {
  CurrentDirectoryChooser() = chooser ? chooser : DirectoryChooser(ShowDirectoryDialog);
}

const wxString& GetLastFolder() { return LastFolder(); }
