// Shared pieces of the wizard's window tests: the answer to the program's yes/no
// questions, and a fresh data directory with a real engine in g_engine.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/config.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "DataDirectoryTest.h"
#include "KLifecycle.h"
#include "LiteSample.h"
#include "OBEngine.h"
#include "TestData.h"
#include "WizardSettings.h"
#include "wxDataDirectory.h"

namespace LiteTest {

// Answers every message box while it lives with `answer` (wxID_YES, wxID_NO), without
// showing it, and remembers what was asked.
class MessageBoxAnswer : public wxModalDialogHook {
 public:
  explicit MessageBoxAnswer(int answer) : answer_(answer) { Register(); }
  ~MessageBoxAnswer() override { Unregister(); }
  std::vector<wxString> messages;
  std::vector<wxString> captions;

 protected:
  int Enter(wxDialog* dialog) override {
    auto* box = dynamic_cast<wxMessageDialog*>(dialog);
    if (!box) return wxID_NONE;
    messages.push_back(box->GetMessage());
    captions.push_back(box->GetCaption());
    return answer_;
  }
  void Exit(wxDialog*) override {}

 private:
  int answer_;
};

// Whether the image view's "not live" notice, a dark red band, shows inside `rect` of a
// screenshot.
inline bool NotLiveNoticeShown(const wxImage& screen, const wxRect& rect) {
  const wxRect r = rect.Intersect(wxRect(0, 0, screen.GetWidth(), screen.GetHeight()));
  for (int y = r.GetTop(); y <= r.GetBottom(); y++)
    for (int x = r.GetLeft(); x <= r.GetRight(); x++)
      if (screen.GetRed(x, y) > 140 && screen.GetGreen(x, y) < 30 && screen.GetBlue(x, y) < 30) return true;
  return false;
}

// A fresh HOME with the program's data directory and settings file installed.
class DataDirectoryTest : public KGuiTest::DataDirectoryTest {
 protected:
  std::string SettingsFile() const { return DataFile(std::string(wxTheApp->GetAppName().utf8_str()) + ".cfg"); }
};

// As DataDirectoryTest, with a new engine in g_engine and the settings records reset.
class EngineTest : public DataDirectoryTest {
 protected:
  void SetUp() override {
    DataDirectoryTest::SetUp();
    HKObject handle = nullptr;
    ASSERT_GE(OBEngineCreate(&handle), 0);
    g_engine.reset(new Kestrel::Orbiscan::wxOBEngine(handle, true));
    g_engine->InitMembers();
    g_settings = WizardSettings();
    g_defaultSettings = WizardSettings();
  }
  void TearDown() override {
    g_engine.reset();
    DataDirectoryTest::TearDown();
  }
};

}  // namespace LiteTest
