// The wizard's capture thread: fetches frames from one camera without pause and hands
// each to the installed callback on this thread. A failed fetch does not end it: it
// starts the camera's capture again after a pause and fetches on, so that a camera that
// fails for a while delivers again when it can (the page meanwhile says no picture
// comes). It ends when a stop is requested, or silently when a callback throws.
#pragma once

#include <atomic>

#include <wx/thread.h>

#include "FrameCallback.h"
#include "wxCameraMan.h"

class FrameCapturerThread : public wxThread {
 public:
  FrameCapturerThread(Kestrel::DeviceManager::wxCamera* camera, wxMutex* holderMutex);

  // The caller holds the holder mutex (or the thread has not run yet).
  void SetFrameCallback(FrameCallback callback, void* userData);
  void RequestStop() { m_stopRequested.store(true); }

  // True on a capture thread whose stop has been requested. A callback that waits
  // for the GUI thread gives up when this turns true: the GUI thread is then waiting
  // for the capture thread and handles no events.
  static bool StopRequestedForCurrentThread();

 protected:
  ExitCode Entry() override;

 private:
  void CaptureLoop();
  // Under the holder mutex: the next frame (null when the camera had none this time)
  // with the callback and user data of that moment; after a failure the capture is
  // started again first. A failure is thrown.
  Kestrel::Images::wxKImage* Fetch(bool restart, FrameCallback* callback, void** userData);
  // Sleeps about `milliseconds`, less when a stop is requested meanwhile.
  void PauseUnlessStopped(unsigned long milliseconds) const;

  Kestrel::DeviceManager::wxCamera* m_camera;
  wxMutex* m_holderMutex;
  FrameCallback m_callback;
  void* m_userData;
  std::atomic<bool> m_stopRequested;
};
