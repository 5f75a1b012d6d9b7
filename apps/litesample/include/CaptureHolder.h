// The wizard's one capture: the process's device manager reference, the current
// camera, its capture thread and the frame callback of the current page. Its
// operations run on the GUI thread; `Mutex` serialises the frame fetch with the
// pages' changes of the callback and of camera parameters.
#pragma once

#include <memory>

#include <wx/thread.h>

#include "FrameCallback.h"
#include "wxCameraMan.h"

class FrameCapturerThread;

class CaptureHolder {
 public:
  // Takes a device manager reference (the first loads the drivers); a failure is thrown.
  CaptureHolder();
  // Stops any capture and gives the reference back.
  ~CaptureHolder();
  CaptureHolder(const CaptureHolder&) = delete;
  CaptureHolder& operator=(const CaptureHolder&) = delete;

  // Stops the current capture, then starts capturing from `camera` unless it is null.
  // The camera stays current when its start fails.
  void SetCamera(Kestrel::DeviceManager::wxCamera* camera);
  // Requests the thread's stop, waits for it, then stops the camera; the camera stays current.
  void Stop();
  // Stops, forgets the camera, and lets the device manager load the drivers and list
  // the cameras anew: every earlier camera object is gone afterwards.
  void ReloadCameras();
  // The caller holds `Mutex`. Kept for threads started later.
  void SetFrameCallback(FrameCallback callback, void* userData);

  Kestrel::DeviceManager::wxCamera* GetCamera() const { return m_camera; }

  // Not recursive. Taken after the engine mutex when both are held.
  wxMutex Mutex;

 private:
  void StartCapture();

  Kestrel::DeviceManager::wxCamera* m_camera;
  FrameCallback m_callback;
  void* m_userData;
  std::unique_ptr<FrameCapturerThread> m_thread;
};

// The program's holder: made by the start-up, released at process exit.
extern std::unique_ptr<CaptureHolder> g_captureHolder;
