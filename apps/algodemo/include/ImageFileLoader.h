// Pictures from image files the user picks, in the order the file dialog returns them.
#pragma once

#include <wx/arrstr.h>

#include "ImageLoader.h"

// The file dialog's wildcard over every readable registry format, in registry order:
// optionally an entry for all image files first and one for all files last.
wxString BuildImageFilter(bool allImageFiles, bool allFiles);

class ImageFileLoader : public ImageLoader {
 public:
  bool ChooseSource(wxWindow* parent) override;
  bool Open() override { return !paths_.IsEmpty(); }
  int GetCount() override { return static_cast<int>(paths_.GetCount()); }
  Kestrel::Images::wxKImage* GetImage(int index) override;
  wxString GetName(int index) override { return paths_[static_cast<size_t>(index)]; }

 private:
  wxArrayString paths_;
};
