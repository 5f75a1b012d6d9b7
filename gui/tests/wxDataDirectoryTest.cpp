#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <wx/app.h>
#include <wx/config.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/log.h>

#include "TestData.h"
#include "wxDataDirectory.h"

using namespace Kestrel::Gui;

namespace {

// Collects what reaches the wx log.
class LogCapture : public wxLog {
 public:
  LogCapture() : previous_(wxLog::SetActiveTarget(this)) {}
  ~LogCapture() override { wxLog::SetActiveTarget(previous_); }
  struct Line {
    wxLogLevel level;
    wxString text;
  };
  std::vector<Line> lines;

 protected:
  void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
    lines.push_back({level, msg});
  }

 private:
  wxLog* previous_;
};

int Mode(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return st.st_mode & 07777;
}

// Each test runs with its own HOME, application name and a umask that hides nothing,
// so the modes seen are the ones the code asked for.
class DataDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHome_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    savedName_ = wxTheApp->GetAppName();
    savedMask_ = umask(0);
    root_ = KTest::TempDir();
  }
  void TearDown() override {
    CloseConfiguration();
    umask(savedMask_);
    setenv("HOME", savedHome_.c_str(), 1);
    wxTheApp->SetAppName(savedName_);
  }
  void Use(const std::string& home, const wxString& appName) {
    setenv("HOME", home.c_str(), 1);
    wxTheApp->SetAppName(appName);
  }
  // Writes one key through the installed configuration and closes it.
  void WriteAndClose() {
    wxConfigBase::Get()->Write("/Options/Key", 42L);
    CloseConfiguration();
  }

  std::string root_;

 private:
  std::string savedHome_;
  wxString savedName_;
  mode_t savedMask_ = 022;
};

TEST_F(DataDirectory, NamedAfterMakerAndProgramWithPrivateModes) {
  struct Case {
    const char* appName;
    const char* directory;
    const char* settings;
  };
  const Case cases[] = {
      {"algodemo", "/.Kestrelon/algodemo", "algodemo.cfg"},
      {"WXdemoWX", "/.Kestrelon/demo", "WXdemoWX.cfg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.appName);
    const std::string home = root_ + "/home-" + c.appName;
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    Use(home, c.appName);
    LogCapture log;
    InitializeDataDirectory();
    const std::string dir = home + c.directory;
    EXPECT_EQ(GetDataDirectory(), dir);
    EXPECT_TRUE(log.lines.empty());
    WriteAndClose();
    const std::string settings = dir + "/" + c.settings;
    std::ifstream in(settings);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(content.find("Key=42"), std::string::npos) << settings;
    // Other local users can neither look into nor replace the settings and the database.
    EXPECT_EQ(Mode(home + "/.Kestrelon"), 0700);
    EXPECT_EQ(Mode(dir), 0700);
    EXPECT_EQ(Mode(settings), 0600);
  }
}

TEST_F(DataDirectory, SecondRunFindsEverythingAndCreatesNothing) {
  const std::string home = root_ + "/home";
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  Use(home, "algodemo");
  InitializeDataDirectory();
  WriteAndClose();
  // Modes a second run would change if it made the directories again.
  chmod((home + "/.Kestrelon").c_str(), 0750);
  chmod((home + "/.Kestrelon/algodemo").c_str(), 0750);
  LogCapture log;
  InitializeDataDirectory();
  EXPECT_EQ(GetDataDirectory(), home + "/.Kestrelon/algodemo");
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(wxConfigBase::Get()->ReadLong("/Options/Key", 0), 42);
  CloseConfiguration();
  EXPECT_EQ(Mode(home + "/.Kestrelon"), 0750);
  EXPECT_EQ(Mode(home + "/.Kestrelon/algodemo"), 0750);
  wxArrayString entries;
  wxDir::GetAllFiles(home, &entries, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0], home + "/.Kestrelon/algodemo/algodemo.cfg");
}

TEST_F(DataDirectory, UncreatableDirectoryFallsBackToTheWorkingDirectory) {
  // HOME below a regular file: nothing can be created there. The "%s" in the path must
  // reach the log as it is.
  const std::string file = root_ + "/plain%sfile";
  std::ofstream(file) << "not a directory";
  const std::string home = file + "/home";
  Use(home, "algodemo");
  LogCapture log;
  InitializeDataDirectory();
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].level, wxLOG_Error);
  EXPECT_EQ(log.lines[0].text, "Failed to create data directory: " + home +
                                   "/.Kestrelon. Configuration and database will be saved to working directory.");
  EXPECT_EQ(GetDataDirectory(), wxGetCwd());
  // The settings then live in the working directory.
  wxString settings = wxGetCwd() + "/algodemo.cfg";
  wxRemoveFile(settings);
  WriteAndClose();
  EXPECT_TRUE(wxFileExists(settings));
  wxRemoveFile(settings);
}

// A home that cannot be written is usually the working directory too: then nothing is
// logged or installed, and one exception names both.
TEST_F(DataDirectory, NoWritableFallbackIsOneExceptionAndNothingLogged) {
  // /proc takes no new files, whoever asks.
  Use("/proc", "algodemo");
  const wxString previous = wxGetCwd();
  ASSERT_TRUE(wxSetWorkingDirectory("/proc"));
  wxConfigBase* installed = wxConfigBase::Get(false);
  LogCapture log;
  std::unique_ptr<wxSampleException> thrown;
  try {
    InitializeDataDirectory();
  } catch (wxSampleException* e) {
    thrown.reset(e);
  }
  wxSetWorkingDirectory(previous);
  ASSERT_TRUE(thrown);
  EXPECT_EQ(thrown->GetMessage(), "Failed to create data directory: /proc/.Kestrelon. The working directory /proc "
                                  "cannot be written either: configuration and models cannot be saved.");
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(wxConfigBase::Get(false), installed) << "a settings file was installed";
}

TEST_F(DataDirectory, ProgramDirectoryThatCannotBeMadeIsReportedForItsOwnPath) {
  // The maker's directory exists but the program's name is taken by a file.
  const std::string home = root_ + "/home";
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((home + "/.Kestrelon").c_str(), 0700), 0);
  std::ofstream(home + "/.Kestrelon/demo") << "in the way";
  Use(home, "WXdemo");
  LogCapture log;
  InitializeDataDirectory();
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].text, "Failed to create data directory: " + home +
                                   "/.Kestrelon/demo. Configuration and database will be saved to working directory.");
  EXPECT_EQ(GetDataDirectory(), wxGetCwd());
}

// Records the wx assertions that fail while it lives, in place of the dialog.
class AssertionCapture {
 public:
  AssertionCapture() : previous_(wxSetAssertHandler(&AssertionCapture::Record)) { Failed().clear(); }
  ~AssertionCapture() { wxSetAssertHandler(previous_); }
  static std::vector<std::string>& Failed() {
    static std::vector<std::string> failed;
    return failed;
  }

 private:
  static void Record(const wxString& file, int line, const wxString&, const wxString& cond, const wxString&) {
    Failed().push_back(std::string(file.utf8_str()) + "(" + std::to_string(line) + "): " + std::string(cond.utf8_str()));
  }
  wxAssertHandler_t previous_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(DataDirectory, LinesThatAreNotSettingsArePassedOverWithoutAWordAndNotWrittenBack) {
  const std::string settingsLines =
      "; kept: a comment\nKept=1\n=novalue\n   =spaced\n\\ =escaped blank\nno equals sign\n[Options\n"
      "[Options]\nKey=7\nEscaped\\=Key=8\n";
  struct Case {
    const char* what;
    std::string appName;
    bool rewritable;
  };
  // A settings file whose name leaves no room for the temporary file beside it (names
  // stop at 255 bytes) cannot be written again.
  const Case cases[] = {{"a file that can be written", "algodemo", true},
                        {"a file that cannot be written again", std::string(251, 'n'), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string home = root_ + "/home-" + std::to_string(c.rewritable);
    const std::string dir = home + "/.Kestrelon/" + c.appName;
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    const std::string settings = dir + "/" + c.appName + ".cfg";
    std::ofstream(settings) << settingsLines;
    chmod(settings.c_str(), 0600);
    Use(home, wxString::FromUTF8(c.appName.c_str()));
    {
      AssertionCapture assertions;
      LogCapture log;
      InitializeDataDirectory();
      EXPECT_TRUE(assertions.Failed().empty()) << assertions.Failed().front();
      EXPECT_TRUE(log.lines.empty()) << log.lines.front().text;
      wxConfigBase* config = wxConfigBase::Get();
      EXPECT_EQ(config->ReadLong("/Kept", 0), 1);
      EXPECT_EQ(config->ReadLong("/Options/Key", 0), 7);
      EXPECT_EQ(config->ReadLong("/Options/Escaped=Key", 0), 8);
      config->Write("/Options/Added", 9L);
      CloseConfiguration();
      EXPECT_TRUE(assertions.Failed().empty()) << assertions.Failed().front();
    }
    const std::string written = ReadFile(settings);
    if (c.rewritable) {
      EXPECT_EQ(written, "; kept: a comment\nKept=1\n[Options]\nKey=7\nEscaped\\=Key=8\nAdded=9\n");
    } else {
      // Read all the same; the file stays as it was.
      EXPECT_EQ(written, settingsLines);
    }
    EXPECT_EQ(Mode(settings), 0600);
  }
}

TEST_F(DataDirectory, CloseConfigurationDetachesTheInstalledOne) {
  const std::string home = root_ + "/home";
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  Use(home, "algodemo");
  InitializeDataDirectory();
  wxConfigBase* installed = wxConfigBase::Get(false);
  ASSERT_TRUE(installed);
  EXPECT_EQ(installed->GetAppName(), "algodemo");
  EXPECT_EQ(installed->GetVendorName(), "Kestrelon");
  CloseConfiguration();
  EXPECT_EQ(wxConfigBase::Get(false), nullptr);
}

}  // namespace

namespace {

TEST(SampleException, IsAFailureOfCodeMinusOneUnderTheBaseRecord) {
  wxSampleException e("Failed to create data directory: /x");
  EXPECT_EQ(e.GetCode(), -1);
  EXPECT_EQ(e.GetInnerException(), nullptr);
  EXPECT_TRUE(e.GetCallStack().empty());
  EXPECT_EQ(Kestrel::wxKException::ToString(&e), "wxKException: Failed to create data directory: /x");
}

}  // namespace
