// The camera capture's worker thread: it starts the camera, fetches one frame at a time,
// posts it to the handler as a wxEVT_FRAME_CAPTURED event and waits until the GUI thread
// has consumed it (or a stop is requested) before fetching the next; so at most one frame
// is in flight and all engine work stays on the GUI thread. A failing fetch does not end
// the capture: it is reported once and the fetch is tried again at a slow pace, so the
// frames come back as soon as the camera delivers again. It never touches a window.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include <wx/event.h>
#include <wx/thread.h>

#include "wxCameraMan.h"
#include "wxKException.h"
#include "wxKImage.h"

// Ids of wxEVT_FRAME_CAPTURED.
enum {
  kFrameCaptureFailed = 7000,    // GetInt: the error code; GetString: the message
  kFrameReady = 7001,            // GetClientData: a wxKImage* the receiver owns
  kFrameCaptureFinished = 7002,  // no payload
  // A fetch failed (once for a run of failures; the capture goes on). GetInt: the error
  // code; GetString: the camera's own text of the failed fetch.
  kFrameFetchFailed = 7003,
};

wxDECLARE_EVENT(wxEVT_FRAME_CAPTURED, wxCommandEvent);

// Takes the frame out of a frame-ready event: the receiver owns it from then on,
// whether it shows the frame or ignores it. Null for other events and on a second call.
std::unique_ptr<Kestrel::Images::wxKImage> TakeCapturedFrame(wxCommandEvent& event);

class FrameCapturerThread : public wxThread {
 public:
  FrameCapturerThread(Kestrel::DeviceManager::wxCamera* camera, wxEvtHandler* handler);
  ~FrameCapturerThread() override;

  void RequestStop() { SetState(kStopRequested); }
  // No capture-finished event: for a capture that is about to be destroyed.
  void RequestSilentStop() { SetState(kSilentStopRequested); }
  bool IsRunning() const { return state_.load() == kRunning; }
  // The GUI thread has handled the last frame: the next one may be fetched.
  void FrameConsumed();

  // The longest a stop request waits to be noticed.
  static const int kWaitStepMilliseconds = 100;
  // The pause before a failed fetch is tried again: a camera that keeps failing must
  // not keep its driver busy.
  static const int kRetryMilliseconds = 500;

 protected:
  ExitCode Entry() override;
  void OnExit() override;

 private:
  enum State : int32_t { kRunning = 0, kStopRequested = 1, kSilentStopRequested = 2 };

  void SetState(State state);
  void Capture();
  // The next frame, null when the driver had none or the fetch failed (reported once
  // for a run of failures, then waited out).
  Kestrel::Images::wxKImage* FetchFrame();
  void Post(wxCommandEvent* event);
  void PostFailure(int id, const Kestrel::wxKException& failure);
  void WaitUntilConsumed();
  // Waits `milliseconds`, less when a stop is requested meanwhile.
  void Pause(int milliseconds);

  Kestrel::DeviceManager::wxCamera* camera_;
  wxEvtHandler* handler_;
  std::atomic<int32_t> state_{kRunning};
  wxMutex mutex_;
  wxCondition condition_;
  bool consumed_ = false;
  // Capture thread only: the last fetch failed and was reported.
  bool failing_ = false;
};
