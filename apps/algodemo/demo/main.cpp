// The demonstration driver: the real program's start-up and main window, driven through
// the demonstration scenario under a virtual X server, with screenshots and a printed
// account of what was found. A program of its own over the program's library; algodemo
// itself takes no command line.
//
//   algodemo_demo DATA_DIR SCREENS_DIR
//
// Without box.png and box_in_scene.png in DATA_DIR it learns and recognises a generated
// pair. It works in a fresh home folder of its own, so the user's model database and
// settings are never touched.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/app.h>
#include <wx/filename.h>

#include "AlgodemoTour.h"
#include "OBSampleApp.h"
#include "OBSampleFrm.h"

namespace {

class DemoApp : public OBSampleApp {
 public:
  DemoApp(std::string dataDir, std::string screensDir, std::string scratchDir)
      : dataDir_(std::move(dataDir)), screensDir_(std::move(screensDir)), scratchDir_(std::move(scratchDir)) {}

  bool OnInit() override {
    if (!OBSampleApp::OnInit()) return false;
    // Once the main loop runs: the scenario needs the window's events flowing.
    CallAfter([this]() { RunDemonstration(); });
    return true;
  }

  int OnRun() override {
    const int status = OBSampleApp::OnRun();
    return failed_ ? 1 : status;
  }

 private:
  void RunDemonstration() {
    auto* frame = static_cast<OBSampleFrm*>(GetTopWindow());
    const TourPictures pictures = FindTourPictures(wxString::FromUTF8(dataDir_.c_str()),
                                                   wxString::FromUTF8(scratchDir_.c_str()));
    TourReport report = RunTour(frame, pictures, screensDir_, []() { return OpenMainWindow(); });
    for (const std::string& line : report.log) std::printf("%s\n", line.c_str());
    const bool found = report.recognizeStatus.StartsWith("Found") && !report.labels.empty();
    failed_ = !report.failure.empty() || !found || !report.listedAfterRestart;
    std::printf("Result: %s\n", failed_ ? "the demonstration did not find the object"
                                        : "the learned object was found in the scene and kept after a restart");
    std::fflush(stdout);
    if (report.frame) report.frame->Close();
  }

  std::string dataDir_, screensDir_, scratchDir_;
  bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DATA_DIR SCREENS_DIR\n", argv[0]);
    return 2;
  }
  char home[] = "/tmp/algodemo-demo.XXXXXX";
  if (!mkdtemp(home)) {
    std::perror("mkdtemp");
    return 1;
  }
  setenv("HOME", home, 1);
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) unsetenv(variable);
  wxApp::SetInstance(new DemoApp(argv[1], argv[2], home));
  const int status = wxEntry(argc, argv);
  const std::string remove = std::string("rm -rf '") + home + "'";
  if (std::system(remove.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", home);
  return status;
}
