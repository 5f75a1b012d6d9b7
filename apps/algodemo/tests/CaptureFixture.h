// What the capture tests share: the test camera in the runner's Vcd/ (its plan, the
// control file it reads before every frame, its log of driver calls), a receiver of the
// capture thread's events, and answers to the capture's modal dialogs.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <wx/event.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "FrameCapturerThread.h"
#include "TestData.h"
#include "wxCameraMan.h"
#include "wxKImage.h"

namespace AlgoTest {

// Drives the test camera through files in a fresh folder.
class TestCameraFiles {
 public:
  TestCameraFiles() : root_(KTest::TempDir()) {
    config_ = root_ + "/camera.conf";
    log_ = root_ + "/camera.log";
    control_ = root_ + "/camera.control";
    setenv("KESTREL_TEST_DRIVER_CONFIG", config_.c_str(), 1);
  }
  ~TestCameraFiles() {
    while (Kestrel::DeviceManager::wxCameraMan::GetCameras()) Kestrel::DeviceManager::wxCameraMan::Uninitialize();
    unsetenv("KESTREL_TEST_DRIVER_CONFIG");
  }
  // The cameras, read when the drivers are loaded.
  void Configure(const std::string& lines) const {
    std::ofstream(config_) << "log " << log_ << "\ncontrol " << control_ << "\n" << lines;
  }
  // Read before every frame.
  void Control(const std::string& lines) const { std::ofstream(control_) << lines; }
  // The driver calls logged so far, without the module name.
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) calls.push_back(line.substr(line.find(": ") + 2));
    return calls;
  }
  int Count(const std::string& call) const {
    int n = 0;
    for (const std::string& c : Calls()) n += c == call;
    return n;
  }
  const std::string& Root() const { return root_; }

 private:
  std::string root_, config_, log_, control_;
};

// A camera that captures 320 x 240 frames of the driver's pattern (frame n carries n
// in the blue byte of pixel (0, 0)).
inline std::string CaptureCamera(const std::string& name, const std::string& extra = "") {
  return "camera " + name +
         "\nformat 320 240 15\nformat 640 480 30\ncurrent 320 240 15\nframe 320 240\n"
         "entry StartCapturing 0\nentry StopCapturing 0\nentry GetFrame 0\nentry ApplyVideoFormat 0\n" +
         extra;
}

struct CapturedEvent {
  int id = 0;
  int code = 0;
  wxString message;
  int frameNumber = -1;  // of a frame-ready event
  uint32_t width = 0, height = 0;
};

// Collects the thread's events on the GUI thread. Frames are taken out of their events;
// `onFrame` (when set) sees each before it is released.
class CaptureReceiver : public wxEvtHandler {
 public:
  CaptureReceiver() { Bind(wxEVT_FRAME_CAPTURED, &CaptureReceiver::OnCaptured, this); }
  std::function<void(Kestrel::Images::wxKImage*)> onFrame;
  std::vector<CapturedEvent> events;

  int Count(int id) const {
    int n = 0;
    for (const CapturedEvent& e : events) n += e.id == id;
    return n;
  }

 private:
  void OnCaptured(wxCommandEvent& event) {
    CapturedEvent e;
    e.id = event.GetId();
    e.code = event.GetInt();
    e.message = event.GetString();
    std::unique_ptr<Kestrel::Images::wxKImage> frame = TakeCapturedFrame(event);
    if (frame) {
      e.width = frame->GetWidth();
      e.height = frame->GetHeight();
      e.frameNumber = static_cast<const uint8_t*>(frame->GetPixels())[2];
    }
    events.push_back(e);
    if (frame && onFrame) onFrame(frame.get());
  }
};

// Answers every modal dialog without showing it: message boxes are recorded and
// confirmed, other dialogs get what `answer` returns (default: OK). A name of its own:
// the runner also holds the view and learning tests' DialogAnswers, another class.
class CaptureDialogAnswers : public wxModalDialogHook {
 public:
  CaptureDialogAnswers() { Register(); }
  ~CaptureDialogAnswers() override { Unregister(); }
  std::function<int(wxDialog*)> answer;
  std::vector<wxString> messages;

 protected:
  int Enter(wxDialog* dialog) override {
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
      messages.push_back(box->GetMessage());
      return wxID_OK;
    }
    return answer ? answer(dialog) : wxID_OK;
  }
  void Exit(wxDialog*) override {}
};

}  // namespace AlgoTest
