#include "ProgramHandlers.h"

#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/image.h>

void AddProgramHandlers() {
  // wxFileSystem has no lookup by handler class: a second archive handler would only
  // answer the same URLs twice.
  static bool archiveHandlerAdded = false;
  if (!archiveHandlerAdded) {
    wxFileSystem::AddHandler(new wxArchiveFSHandler);
    archiveHandlerAdded = true;
  }
  if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
}
