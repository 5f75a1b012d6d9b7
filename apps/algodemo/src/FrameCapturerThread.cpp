#include "FrameCapturerThread.h"

#include "KLifecycle.h"
#include "wxKException.h"

using Kestrel::wxKException;
using Kestrel::Images::wxKImage;

wxDEFINE_EVENT(wxEVT_FRAME_CAPTURED, wxCommandEvent);

namespace {

// A frame-ready event that owns its frame until a handler has seen it. Events still
// queued when their handler goes away (or whose queue is dropped) are deleted by wx
// unseen; this one then releases the frame, which a plain client-data pointer would leak.
class FrameReadyEvent : public wxCommandEvent {
 public:
  explicit FrameReadyEvent(wxKImage* frame) : wxCommandEvent(wxEVT_FRAME_CAPTURED, kFrameReady) {
    SetClientData(frame);
  }
  // A copy takes the frame over: wx copies an event only to queue the copy in its place.
  FrameReadyEvent(const FrameReadyEvent& other) : wxCommandEvent(other) {
    const_cast<FrameReadyEvent&>(other).SetClientData(nullptr);
  }
  ~FrameReadyEvent() override {
    // Once dispatched, the frame is the receiver's (TakeCapturedFrame, or its own delete).
    if (!m_wasProcessed) delete static_cast<wxKImage*>(GetClientData());
  }
  wxEvent* Clone() const override { return new FrameReadyEvent(*this); }
};

}  // namespace

std::unique_ptr<wxKImage> TakeCapturedFrame(wxCommandEvent& event) {
  if (event.GetEventType() != wxEVT_FRAME_CAPTURED || event.GetId() != kFrameReady) return nullptr;
  std::unique_ptr<wxKImage> frame(static_cast<wxKImage*>(event.GetClientData()));
  event.SetClientData(nullptr);
  return frame;
}

FrameCapturerThread::FrameCapturerThread(Kestrel::DeviceManager::wxCamera* camera, wxEvtHandler* handler)
    : wxThread(wxTHREAD_JOINABLE), camera_(camera), handler_(handler), condition_(mutex_) {}

FrameCapturerThread::~FrameCapturerThread() = default;

void FrameCapturerThread::SetState(State state) {
  wxMutexLocker lock(mutex_);
  state_.store(state);
}

void FrameCapturerThread::FrameConsumed() {
  wxMutexLocker lock(mutex_);
  consumed_ = true;
  condition_.Signal();
}

wxThread::ExitCode FrameCapturerThread::Entry() {
  KCoreThreadInitialize();
  try {
    Capture();
  } catch (wxKException* e) {
    std::unique_ptr<wxKException> failure(e);
    PostFailure(kFrameCaptureFailed, *failure);
  }
  return 0;
}

void FrameCapturerThread::PostFailure(int id, const wxKException& failure) {
  auto* failed = new wxCommandEvent(wxEVT_FRAME_CAPTURED, id);
  failed->SetInt(failure.GetCode());
  failed->SetString(failure.GetMessage());
  Post(failed);
}

void FrameCapturerThread::OnExit() { KCoreThreadUninitialize(); }

void FrameCapturerThread::Capture() {
  camera_->StartCapturing();
  while (IsRunning()) {
    wxKImage* frame = FetchFrame();
    if (!frame) continue;
    {
      wxMutexLocker lock(mutex_);
      consumed_ = false;
    }
    Post(new FrameReadyEvent(frame));
    WaitUntilConsumed();
  }
  camera_->StopCapturing();
  if (state_.load() != kSilentStopRequested) Post(new wxCommandEvent(wxEVT_FRAME_CAPTURED, kFrameCaptureFinished));
}

wxKImage* FrameCapturerThread::FetchFrame() {
  try {
    // Wraps the frame (and frees it when wrapping fails); null when the driver had none.
    wxKImage* frame = camera_->GetFrame();
    failing_ = false;
    // A fetch may succeed without a frame; it is no failure. A short pause keeps a
    // driver that answers at once from spinning this thread.
    if (!frame) wxMilliSleep(5);
    return frame;
  } catch (wxKException* e) {
    // The exception carries the failed call's own record: the driver's text and code.
    std::unique_ptr<wxKException> failure(e);
    if (!failing_) PostFailure(kFrameFetchFailed, *failure);
    failing_ = true;
    Pause(kRetryMilliseconds);
    return nullptr;
  }
}

void FrameCapturerThread::Pause(int milliseconds) {
  wxMutexLocker lock(mutex_);
  for (int waited = 0; waited < milliseconds && state_.load() == kRunning; waited += kWaitStepMilliseconds)
    condition_.WaitTimeout(kWaitStepMilliseconds);
}

void FrameCapturerThread::Post(wxCommandEvent* event) {
  if (handler_)
    wxQueueEvent(handler_, event);
  else
    delete event;
}

void FrameCapturerThread::WaitUntilConsumed() {
  wxMutexLocker lock(mutex_);
  while (!consumed_ && state_.load() == kRunning) condition_.WaitTimeout(kWaitStepMilliseconds);
}
