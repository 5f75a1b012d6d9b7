#include "FrameCapturerThread.h"

#include <memory>

#include <wx/utils.h>

#include "KLifecycle.h"

using Kestrel::Images::wxKImage;

namespace {
// The stop flag of the capture thread this code runs on; null on any other thread.
thread_local const std::atomic<bool>* t_stopFlag = nullptr;
// A driver with no frame this time is asked again after this pause, so that the loop
// does not keep the holder mutex from the GUI thread.
constexpr unsigned long kNoFramePauseMs = 1;
// After a failed fetch the camera is started again and asked again at this pace: often
// enough that its pictures come back within a moment, seldom enough that a camera that
// keeps failing is not restarted without pause.
constexpr unsigned long kRetryPauseMs = 500;
// A pause ends within this much of a stop request.
constexpr unsigned long kStopCheckMs = 10;
}  // namespace

FrameCapturerThread::FrameCapturerThread(Kestrel::DeviceManager::wxCamera* camera, wxMutex* holderMutex)
    : wxThread(wxTHREAD_JOINABLE),
      m_camera(camera),
      m_holderMutex(holderMutex),
      m_callback(nullptr),
      m_userData(nullptr),
      m_stopRequested(false) {}

void FrameCapturerThread::SetFrameCallback(FrameCallback callback, void* userData) {
  m_callback = callback;
  m_userData = userData;
}

bool FrameCapturerThread::StopRequestedForCurrentThread() { return t_stopFlag && t_stopFlag->load(); }

wxThread::ExitCode FrameCapturerThread::Entry() {
  t_stopFlag = &m_stopRequested;
  try {
    CaptureLoop();
  } catch (Kestrel::wxKException* e) {
    // A failing page ends the capture without a word; the holder keeps the finished
    // thread until the next stop joins it.
    delete e;
  }
  t_stopFlag = nullptr;
  // Frees this thread's last-error record now rather than at some later key cleanup.
  KCoreThreadUninitialize();
  return 0;
}

void FrameCapturerThread::CaptureLoop() {
  bool restart = false;
  while (!m_stopRequested.load()) {
    std::unique_ptr<wxKImage> frame;
    FrameCallback callback = nullptr;
    void* userData = nullptr;
    try {
      frame.reset(Fetch(restart, &callback, &userData));
      restart = false;
    } catch (Kestrel::wxKException* e) {
      // The camera failed this time: no frame reaches the page, whose watch tells the
      // user so, and the capture is started anew after a pause.
      delete e;
      restart = true;
      PauseUnlessStopped(kRetryPauseMs);
      continue;
    }
    // A fetch that succeeds with no image is no frame and no failure.
    if (!frame) {
      wxMilliSleep(kNoFramePauseMs);
      continue;
    }
    // Outside the holder mutex: a callback may take it to remove itself.
    if (callback) callback(frame.get(), userData);
  }
}

wxKImage* FrameCapturerThread::Fetch(bool restart, FrameCallback* callback, void** userData) {
  wxMutexLocker lock(*m_holderMutex);
  if (restart) {
    // Some cameras (an IP camera whose stream ended) fail until started again.
    m_camera->StopCapturing();
    m_camera->StartCapturing();
  }
  // GetFrame wraps the new image with claim, freeing it when wrapping fails.
  wxKImage* frame = m_camera->GetFrame();
  *callback = m_callback;
  *userData = m_userData;
  return frame;
}

void FrameCapturerThread::PauseUnlessStopped(unsigned long milliseconds) const {
  for (unsigned long slept = 0; slept < milliseconds && !m_stopRequested.load(); slept += kStopCheckMs)
    wxMilliSleep(kStopCheckMs);
}
