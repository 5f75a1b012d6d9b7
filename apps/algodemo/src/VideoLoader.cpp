#include "VideoLoader.h"

#include <wx/filedlg.h>

#include "Choosers.h"
#include "EngineWork.h"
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
    // The reader counts the frames as it opens the file, which takes a while for a long
    // video (0.8 s for 20,000 frames): the window keeps painting meanwhile.
    EngineWork::Run([this] { reader_ = std::make_unique<wxKVideoReader>(fileName_); }, "Opening the video...");
    return true;
  } catch (wxKException* e) {
    delete e;
    return false;
  }
}

int VideoLoader::GetCount() { return reader_->GetFrameCount(); }

Kestrel::Images::wxKImage* VideoLoader::GetImage(int index) { return reader_->GetFrame(index); }
