/*
 * Shows live frames and carries mirror, automatic, gain and exposure changes into the camera.
 * Activate fetches the camera, loads its settings into the controls and installs OnFrame, which
 * hands frames to the feed; Deactivate takes the callback out again. The click and scroll handlers
 * use the camera pointer that Activate stored, so they need Activate to have run first.
 */
#include "CameraSetupPageImpl.h"

#include "CaptureHolder.h"
#include "WizardPages.h"
#include "wxKException.h"
#include "wxKParameters.h"

using Kestrel::wxKException;

namespace {

// Runs `step`; false when the camera's driver has no entry for the setting (-6), which
// is a camera without that control, not a failure. Any other failure goes on.
template <class Step>
bool IfSupported(Step step) {
  // The exception arrives as a heap pointer, so the branch that swallows it must delete it. The
  // bare throw passes the same pointer on, and with it the duty to delete it.
  try {
    step();
    return true;
  } catch (wxKException* e) {
    if (e->GetCode() != K_E_NOT_SUPPORTED) throw;
    delete e;
    return false;
  }
}

}  // namespace

// The base constructor has already created m_view when the feed, a member, is built with it.
CameraSetupPageImpl::CameraSetupPageImpl(wxWindow* parent)
    : CameraSetupPage(parent, wxID_ANY, wxDefaultPosition, wxSize(585, 447), wxTAB_TRAVERSAL),
      m_camera(nullptr),
      m_hasAutomaticSettings(false),
      m_hasExposure(false),
      m_hasGain(false),
      m_feed(this, m_view) {}

void CameraSetupPageImpl::Activate() {
  m_feed.Start();
  wxMutexLocker lock(g_captureHolder->Mutex);
  m_camera = g_captureHolder->GetCamera();
  m_horizontalBox->SetValue(Kestrel::wxKGetBoolParameter(m_camera, CAMERA_PARAM_MIRROR_HORIZONTAL));
  m_verticalBox->SetValue(Kestrel::wxKGetBoolParameter(m_camera, CAMERA_PARAM_MIRROR_VERTICAL));

  // A camera without automatic settings, gain or exposure still shows its picture;
  // only the controls it lacks stay disabled.
  m_autoBox->SetValue(true);
  // The step sends the box's value, so the box has to be checked beforehand. It also enables
  // controls from flags that are not yet up to date; the call after both sliders are loaded
  // settles their final state.
  m_hasAutomaticSettings = IfSupported([&] { ApplyAutomaticSettings(); });
  // Unchecked when the camera has none: the manual controls it has are then its only ones.
  m_autoBox->SetValue(m_hasAutomaticSettings);
  m_autoBox->Enable(m_hasAutomaticSettings);
  m_hasGain = IfSupported([&] {
    LoadSlider(m_gainSlider, CAMERA_PARAM_GAIN, CAMERA_PARAM_GAIN_MIN, CAMERA_PARAM_GAIN_MAX);
  });
  m_hasExposure = IfSupported([&] {
    LoadSlider(m_exposureSlider, CAMERA_PARAM_EXPOSURE, CAMERA_PARAM_EXPOSURE_MIN, CAMERA_PARAM_EXPOSURE_MAX);
  });
  EnableManualControls();

  // Still under the lock taken above, and last, so the controls are loaded before this page asks
  // for frames.
  g_captureHolder->SetFrameCallback(&CameraSetupPageImpl::OnFrame, this);
}

void CameraSetupPageImpl::Deactivate() {
  // The feed stops before the mutex is taken, just as it starts before it in Activate. Clearing
  // the callback also drops the page pointer given as its user data.
  m_feed.Stop();
  wxMutexLocker lock(g_captureHolder->Mutex);
  g_captureHolder->SetFrameCallback(nullptr, nullptr);
}

void CameraSetupPageImpl::LoadSlider(wxSlider* slider, uint16_t valueId, uint16_t minId, uint16_t maxId) {
  // A missing limit throws before the slider is touched. The range goes in before the value, since
  // a value of 150 set under an old range of 0 to 100 could be clamped.
  uint32_t maximum = Kestrel::wxKGetUInt32Parameter(m_camera, maxId);
  uint32_t minimum = Kestrel::wxKGetUInt32Parameter(m_camera, minId);
  slider->SetRange(static_cast<int>(minimum), static_cast<int>(maximum));
  slider->SetValue(static_cast<int>(Kestrel::wxKGetUInt32Parameter(m_camera, valueId)));
}

void CameraSetupPageImpl::ApplyAutomaticSettings() {
  Kestrel::wxKSetBoolParameter(m_camera, CAMERA_PARAM_AUTOMATIC_SETTINGS, m_autoBox->GetValue());
  EnableManualControls();
}

void CameraSetupPageImpl::EnableManualControls() {
  // With automatic settings present and checked, all four controls are disabled. Without them
  // manual is true, so a camera that has gain but no exposure gets only the gain pair enabled.
  bool manual = !(m_hasAutomaticSettings && m_autoBox->GetValue());
  m_gainCaption->Enable(manual && m_hasGain);
  m_gainSlider->Enable(manual && m_hasGain);
  m_exposureCaption->Enable(manual && m_hasExposure);
  m_exposureSlider->Enable(manual && m_hasExposure);
}

// Takes the mutex itself, unlike ApplyAutomaticSettings, so it is called from handlers that do not
// hold it.
void CameraSetupPageImpl::WriteParameter(uint16_t parameterId, uint32_t value) {
  wxMutexLocker lock(g_captureHolder->Mutex);
  Kestrel::wxKSetUInt32Parameter(m_camera, parameterId, value);
}

void CameraSetupPageImpl::OnHorizontalClick(wxCommandEvent&) {
  wxMutexLocker lock(g_captureHolder->Mutex);
  Kestrel::wxKSetBoolParameter(m_camera, CAMERA_PARAM_MIRROR_HORIZONTAL, m_horizontalBox->GetValue());
}

void CameraSetupPageImpl::OnVerticalClick(wxCommandEvent&) {
  wxMutexLocker lock(g_captureHolder->Mutex);
  Kestrel::wxKSetBoolParameter(m_camera, CAMERA_PARAM_MIRROR_VERTICAL, m_verticalBox->GetValue());
}

void CameraSetupPageImpl::OnAutoSettingsClick(wxCommandEvent&) {
  wxMutexLocker lock(g_captureHolder->Mutex);
  ApplyAutomaticSettings();
}

// The slider's range is the camera's own, so its position is written without scaling.
void CameraSetupPageImpl::OnExposureScroll(wxScrollEvent&) {
  WriteParameter(CAMERA_PARAM_EXPOSURE, static_cast<uint32_t>(m_exposureSlider->GetValue()));
}

void CameraSetupPageImpl::OnGainScroll(wxScrollEvent&) {
  WriteParameter(CAMERA_PARAM_GAIN, static_cast<uint32_t>(m_gainSlider->GetValue()));
}

void CameraSetupPageImpl::OnNextClick(wxCommandEvent&) { g_wizard->ShowPage(kFixateCameraPage); }

void CameraSetupPageImpl::OnCancelClick(wxCommandEvent&) { g_wizard->Close(); }

// The cast must name the type Activate passed as user data: the class has two bases, and a void
// pointer read back as another type could be wrong.
void CameraSetupPageImpl::OnFrame(Kestrel::Images::wxKImage* frame, void* userData) {
  static_cast<CameraSetupPageImpl*>(userData)->m_feed.Offer(frame);
}
