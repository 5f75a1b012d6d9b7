#include "wxDataDirectory.h"

#include <memory>
#include <string>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/sstream.h>
#include <wx/stdpaths.h>

#include "wxPlainMessage.h"
#include "wxSettingsLines.h"

namespace Kestrel {
namespace Gui {

namespace {

// The maker's directory in the home directory.
const wxChar* const kMakerDirectory = wxT("Kestrelon");

// Only the owner may enter the directories: other local users must not be able to
// replace the settings or the model database kept there.
const int kDirectoryMode = 0700;
// The settings file is written readable and writable by its owner only.
const int kSettingsUmask = 0077;

wxString& DataDirectory() {
  static wxString s_dataDirectory;
  return s_dataDirectory;
}

void CreateWhenMissing(const wxString& directory) {
  if (wxDirExists(directory)) return;
  // mkdir itself, not wxMkdir: that one logs a line of its own, and the failure is
  // reported once, by the caller's fallback line.
  if (::mkdir(directory.fn_str(), kDirectoryMode) != 0)
    throw new wxSampleException(wxString::Format("Failed to create data directory: %s", directory));
}

// A file can be made in `directory`: its mode bits say nothing for root, and a read-only
// file system ignores them, so only a try tells.
bool CanCreateFilesIn(const wxString& directory) {
  std::string probe = std::string(directory.fn_str()) + "/.kestrel-probe-XXXXXX";
  const int fd = ::mkstemp(&probe[0]);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

wxString FindDataDirectory(const wxString& appName) {
  // The standard user-local directory is "<home>/.<name>": cut the name off, keep "/.".
  wxString directory = wxStandardPaths::Get().GetUserLocalDataDir();
  directory.Truncate(directory.length() - std::min(directory.length(), appName.length()));
  directory += kMakerDirectory;
  CreateWhenMissing(directory);
  wxString ownName = appName;
  ownName.Replace("WX", "");
  directory += wxFileName::GetPathSeparator();
  directory += ownName;
  CreateWhenMissing(directory);
  return directory;
}

// The settings file, passed over its lines that are not settings: they are dropped from
// the file before wxFileConfig reads it. When the file cannot be written again, the
// settings are read from what was kept instead and nothing can be saved to that file.
wxFileConfig* OpenSettings(const wxString& appName, const wxString& path) {
  wxString kept;
  if (!DropLinesThatAreNotSettings(path, &kept)) {
    wxStringInputStream text(kept);
    auto* config = new wxFileConfig(text, wxConvUTF8);
    config->SetAppName(appName);
    config->SetVendorName(kMakerDirectory);
    return config;
  }
  auto* config = new wxFileConfig(appName, kMakerDirectory, path, wxEmptyString, wxCONFIG_USE_LOCAL_FILE, wxConvAuto());
  config->SetUmask(kSettingsUmask);
  return config;
}

}  // namespace

void InitializeDataDirectory() {
  const wxString appName = wxTheApp->GetAppName();
  try {
    DataDirectory() = FindDataDirectory(appName);
  } catch (wxSampleException* exception) {
    std::unique_ptr<wxSampleException> owned(exception);
    const wxString workingDirectory = wxGetCwd();
    // Usually the home itself: then the fallback cannot serve either, and saying so once
    // is the caller's part.
    if (!CanCreateFilesIn(workingDirectory))
      throw new wxSampleException(owned->GetMessage() + ". The working directory " + workingDirectory +
                                  " cannot be written either: configuration and models cannot be saved.");
    wxString text = owned->GetMessage() + ". Configuration and database will be saved to working directory.";
    // As a format argument, so that a "%" in a path prints as it is.
    wxLogError("%s", text);
    DataDirectory() = workingDirectory;
  }
  wxFileName settings(DataDirectory(), appName + ".cfg");
  delete wxConfigBase::Set(OpenSettings(appName, settings.GetFullPath(wxPATH_NATIVE)));
}

bool SetUpDataDirectory() {
  try {
    InitializeDataDirectory();
  } catch (wxSampleException* exception) {
    // Nowhere to keep the settings (a home that cannot be written): said in the
    // programs' own words, not as a failure report.
    std::unique_ptr<wxSampleException> owned(exception);
    ShowPlainMessage(owned->GetMessage() + "\nThe program ends.", "Message", wxOK);
    return false;
  }
  return true;
}

wxString GetDataDirectory() { return DataDirectory(); }

void CloseConfiguration() {
  wxConfigBase* config = wxConfigBase::Get();
  wxConfigBase::Set(nullptr);
  if (!config) return;
  config->Flush();
  delete config;
}

}  // namespace Gui
}  // namespace Kestrel
