// Pictures from every readable image file of a directory tree, as sorted full paths.
#pragma once

#include <wx/arrstr.h>

#include "ImageLoader.h"

class ImageDirectoryLoader : public ImageLoader {
 public:
  bool ChooseSource(wxWindow* parent) override;
  // Scans the tree once per file pattern. Paths found by an earlier scan stay listed.
  bool Open() override;
  int GetCount() override { return static_cast<int>(paths_.GetCount()); }
  Kestrel::Images::wxKImage* GetImage(int index) override;
  wxString GetName(int index) override { return paths_[static_cast<size_t>(index)]; }

  // Sets the directory as the dialog would.
  void SetDirectory(const wxString& directory) { directory_ = directory; }

 private:
  wxString directory_;
  wxArrayString paths_;
};
