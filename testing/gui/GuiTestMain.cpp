// Test runner main for GUI tests: the core and a wx application are initialised, and
// every test runs on the application's GUI thread with an active event loop, so tests
// create, show and drive windows directly. Listing the tests needs no display.
#include <clocale>
#include <cstdio>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>

#include "KCore.h"

extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

class GuiTestApp : public wxApp {
 public:
  bool OnInit() override {
    SetAppName("guitests");
    wxImage::AddHandler(new wxPNGHandler);
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  // Each line out at once: a runner stopped by CTest's bound then shows the test it
  // stood in, not the last full buffer before it.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  // Death tests re-run this program; the child needs the same application.
  GTEST_FLAG_SET(death_test_style, "threadsafe");

  KCoreInitialize();
  wxApp::SetInstance(new GuiTestApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    fprintf(stderr, "GUI test runner: no display to open (run it under xvfb-run)\n");
    return 1;
  }
  int status;
  {
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    status = RUN_ALL_TESTS();
  }
  wxTheApp->OnExit();
  wxEntryCleanup();
  KCoreUninitialize();
  return status;
}
