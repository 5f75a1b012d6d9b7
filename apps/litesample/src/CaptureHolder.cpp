#include "CaptureHolder.h"

#include "FrameCapturerThread.h"

using Kestrel::DeviceManager::wxCamera;
using Kestrel::DeviceManager::wxCameraMan;

CaptureHolder::CaptureHolder() : m_camera(nullptr), m_callback(nullptr), m_userData(nullptr) {
  wxCameraMan::Initialize();
}

CaptureHolder::~CaptureHolder() {
  try {
    Stop();
  } catch (Kestrel::wxKException* e) {
    // A camera that refuses to stop must not keep the device manager loaded.
    delete e;
  }
  wxCameraMan::Uninitialize();
}

void CaptureHolder::SetCamera(wxCamera* camera) {
  Stop();
  m_camera = camera;
  if (m_camera) StartCapture();
}

void CaptureHolder::StartCapture() {
  auto thread = std::make_unique<FrameCapturerThread>(m_camera, &Mutex);
  if (thread->Create() != wxTHREAD_NO_ERROR)
    throw Kestrel::wxKException::Create(K_E_FAILED, "Could not create capture thread.", wxEmptyString, 0, 0);
  try {
    m_camera->StartCapturing();
  } catch (...) {
    // The created thread waits to be run: let it run with its stop already requested,
    // so it ends without fetching and no later Stop waits for it.
    thread->RequestStop();
    thread->Run();
    thread->Wait();
    throw;
  }
  thread->SetFrameCallback(m_callback, m_userData);
  m_thread = std::move(thread);
  m_thread->Run();
}

void CaptureHolder::Stop() {
  if (m_thread) {
    // Requested before the wait: a callback waiting for the GUI thread gives up on it.
    m_thread->RequestStop();
    m_thread->Wait();
    m_thread.reset();
  }
  if (m_camera) m_camera->StopCapturing();
}

void CaptureHolder::ReloadCameras() {
  Stop();
  m_camera = nullptr;
  wxCameraMan::Uninitialize();
  wxCameraMan::Initialize();
}

void CaptureHolder::SetFrameCallback(FrameCallback callback, void* userData) {
  m_callback = callback;
  m_userData = userData;
  if (m_thread) m_thread->SetFrameCallback(callback, userData);
}
