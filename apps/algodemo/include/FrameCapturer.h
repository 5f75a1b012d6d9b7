// The task that brings camera frames into the program. With an inner task (live
// recognition) every frame is handed to it and its shapes go back to the view; without
// one (the camera as image source) every frame is recorded into an AVI file that is
// offered as a video source once capturing has finished.
//
// Start takes one device-manager reference for the task's lifetime, so the driver
// plug-ins are loaded for a capture and unloaded after it. Everything here runs on the
// GUI thread; the thread posts its events to the main frame.
#pragma once

#include <memory>

#include <wx/gdicmn.h>
#include <wx/string.h>

#include "KCameraDriver.h"
#include "FrameCapturerThread.h"
#include "Task.h"
#include "wxKVideo.h"

class VideoLoader;
class wxWindow;

class FrameCapturer : public Task {
 public:
  // Takes the inner task over; null for recording.
  FrameCapturer(wxWindow* mainFrame, Task* innerTask);
  ~FrameCapturer() override;

  // True when capturing has begun. At most once per task.
  bool Start();
  // Called by the frame-ready handler after it showed the frame (which stays the
  // caller's); `shapes` receives the inner task's shapes, or null.
  void ProcessFrame(Kestrel::Images::wxKImage* frame, ShapeList** shapes);
  bool IsCapturing() const { return thread_ && thread_->IsRunning(); }
  void FinishCapture();
  // Completes the AVI file (on the capture-finished event). A recording that received
  // no frame, or could not be completed, leaves no file, and whatever stood at the name
  // stays as it was.
  void CloseRecording();
  // After CloseRecording: for the user, why the recording ended short or was not kept
  // (a frame that could not be written, no picture at all, a file that could not take
  // the name) and what was kept; empty when every frame went into the file it names.
  const wxString& GetFailureMessage() const { return failureMessage_; }
  // The recorded file as a video source, owned by the caller; null in live recognition,
  // before the recording is closed, when it was not kept (the name then holds what it
  // held before, which is no recording), or when the file does not open.
  VideoLoader* CreateRecordedVideoLoader();

  bool OnKey(wxKeyEvent& event) override;
  void SetImage(int, Kestrel::Images::wxKImage*) override {}
  int GetImageCount() override { return 0; }
  ShapeList* GetShapes() override { return nullptr; }

  const wxString& GetFileName() const { return fileName_; }
  Kestrel::DeviceManager::wxCamera* GetCamera() const { return camera_; }

 private:
  bool StartCapturing();
  bool ChooseRecording();
  // The recording's writer; false after telling the user why the file cannot be made.
  bool CreateWriter(const CameraVideoFormat& format);
  // Stops capturing after a frame that could not be recorded, for the reason `why`.
  void StopRecording(const wxString& why);
  // The message for a recording closed with `finishFailure` (the writer's cause, empty
  // when the file was kept); empty when nothing went wrong.
  wxString DescribeEnding(const wxString& finishFailure) const;
  void ReleaseDeviceManager();

  wxWindow* mainFrame_;
  Kestrel::DeviceManager::wxCamera* camera_ = nullptr;
  std::unique_ptr<FrameCapturerThread> thread_;
  std::unique_ptr<Task> innerTask_;
  std::unique_ptr<Kestrel::Video::wxKVideoWriter> writer_;
  wxString fileName_;
  wxSize recordingSize_;
  int framesWritten_ = 0;
  wxString writeFailure_;
  bool writerGaveUp_ = false;  // the writer refused a frame, and with it the whole file
  bool recordingKept_ = false;
  wxString failureMessage_;
  bool deviceManagerHeld_ = false;
  bool started_ = false;
};
