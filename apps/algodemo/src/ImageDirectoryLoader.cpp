#include "ImageDirectoryLoader.h"

#include <wx/dir.h>
#include <wx/dirdlg.h>
#include <wx/log.h>
#include <wx/tokenzr.h>

#include "Choosers.h"
#include "wxKImage.h"
#include "wxKImageFormat.h"

using Kestrel::Images::wxKImage;
using Kestrel::Images::wxKImageFormat;

namespace {

// Collects the full paths of matching files and enters every subdirectory; one lives
// on the stack of one traversal.
class DirTraverser : public wxDirTraverser {
 public:
  explicit DirTraverser(wxArrayString* paths) : paths_(paths) {}
  wxDirTraverseResult OnFile(const wxString& filename) override {
    paths_->Add(filename);
    return wxDIR_CONTINUE;
  }
  wxDirTraverseResult OnDir(const wxString&) override { return wxDIR_CONTINUE; }

 private:
  wxArrayString* paths_;
};

}  // namespace

bool ImageDirectoryLoader::ChooseSource(wxWindow* parent) {
  DirectoryRequest request;
  request.parent = parent;
  request.message = "Choose a directory with image(s) for learning/recognition";
  request.name = "wxDirCtrl";
  wxString chosen;
  if (!ChooseDirectory(request, &chosen)) return false;
  directory_ = chosen;
  return true;
}

bool ImageDirectoryLoader::Open() {
  // Folders that cannot be read are skipped or answered with false, not reported
  // through wx's log, whose message boxes would pop up later out of context.
  wxLogNull quiet;
  if (!wxDir::Exists(directory_)) return false;
  wxDir dir(directory_);
  if (!dir.IsOpened()) return false;
  wxStringTokenizer patterns(wxKImageFormat::GetReadFileFilters(), ";", wxTOKEN_STRTOK);
  DirTraverser traverser(&paths_);
  while (patterns.HasMoreTokens()) {
    // wxDIR_NO_FOLLOW: a symbolic link back up the tree would make the recursion endless.
    size_t found = dir.Traverse(traverser, patterns.GetNextToken(),
                                wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN | wxDIR_NO_FOLLOW);
    if (found == static_cast<size_t>(-1)) return false;
  }
  // By character code, then without adjacent repeats: a file matching two patterns
  // (or found by an earlier scan) is listed once.
  paths_.Sort([](const wxString& a, const wxString& b) { return a.compare(b); });
  wxArrayString unique;
  for (const wxString& path : paths_)
    if (unique.IsEmpty() || unique.Last() != path) unique.Add(path);
  paths_ = unique;
  return !paths_.IsEmpty();
}

wxKImage* ImageDirectoryLoader::GetImage(int index) { return wxKImage::FromFile(paths_[static_cast<size_t>(index)]); }
