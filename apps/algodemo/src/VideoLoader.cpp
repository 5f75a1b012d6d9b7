#include "VideoLoader.h"

#include <wx/filedlg.h>

#include "Choosers.h"
#include "wxKException.h"

using Kestrel::wxKException;
using Kestrel::Video::wxKVideoReader;

bool VideoLoader::ChooseSource(wxWindow* parent) {
  FileRequest request;
  request.parent = parent;
  request.message = "Choose video for learning/recognition";
  request.wildcard = "All files|*.*";
  request.style = wxFD_OPEN | wxFD_FILE_MUST_EXIST;
  request.name = "filedlg";
  wxArrayString chosen;
  if (!ChooseFiles(request, &chosen) || chosen.IsEmpty()) return false;
  fileName_ = chosen[0];
  return true;
}

bool VideoLoader::Open() {
  try {
    reader_ = std::make_unique<wxKVideoReader>(fileName_);
    return true;
  } catch (wxKException* e) {
    delete e;
    return false;
  }
}

int VideoLoader::GetCount() { return reader_->GetFrameCount(); }

Kestrel::Images::wxKImage* VideoLoader::GetImage(int index) { return reader_->GetFrame(index); }
