/*
 * Lets the user pick one or more picture files and loads them one at a time by index. The chosen
 * paths are kept in paths_, and a picture is read from disk only when it is asked for.
 */
#include "ImageFileLoader.h"

#include <wx/filedlg.h>

#include "Choosers.h"
#include "wxKImage.h"
#include "wxKImageFormat.h"

using Kestrel::Images::wxKImage;
using Kestrel::Images::wxKImageFormat;

// wxWidgets expects pairs of description and pattern joined by bars: a readable format named "PNG"
// with the filter "*.png" adds "PNG Files (*.png)|*.png".
wxString BuildImageFilter(bool allImageFiles, bool allFiles) {
  wxKImageFormat::ImageFormatCollection* formats = wxKImageFormat::GetFormats();
  wxString result;
  if (allImageFiles) {
    wxString patterns = wxKImageFormat::GetReadFileFilters();
    result = "All Image Files (" + patterns + ")|" + patterns;
  }
  for (int32_t index = 0; index < formats->GetCount(); ++index) {
    wxKImageFormat* format = formats->Get(index);
    if (!format->CanRead()) continue;
    if (!result.empty()) result += "|";
    wxString filter = format->GetFileFilter();
    result += format->GetName() + " Files (" + filter + ")|" + filter;
  }
  if (allFiles) result += "|All Files (*.*)|*.*";
  return result;
}

bool ImageFileLoader::ChooseSource(wxWindow* parent) {
  FileRequest request;
  request.parent = parent;
  request.message = "Choose image(s) for learning/recognition";
  request.wildcard = BuildImageFilter(true, true);
  request.style = wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE;
  request.name = "filedlg";
  wxArrayString chosen;
  // A cancelled dialog leaves the earlier paths_ as they were.
  if (!ChooseFiles(request, &chosen)) return false;
  paths_ = chosen;
  return true;
}

// The index is not checked here and must lie within paths_; the caller owns the returned picture.
wxKImage* ImageFileLoader::GetImage(int index) { return wxKImage::FromFile(paths_[static_cast<size_t>(index)]); }
