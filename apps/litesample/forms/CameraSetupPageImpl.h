// Page 2 of the wizard: the live picture of the capturing camera, its mirroring, its
// automatic settings and, with those off, its exposure and gain. Every change goes
// straight into the camera under the capture holder's mutex, between two fetches.
#pragma once

#include "CameraSetupPage.h"
#include "LiteSample.h"
#include "LivePictureFeed.h"
#include "wxCameraMan.h"

class CameraSetupPageImpl : public CameraSetupPage, public IWizardPage {
 public:
  explicit CameraSetupPageImpl(wxWindow* parent);

  // Shows the camera's settings, turns its automatic settings on and installs the
  // frame callback. Controls whose settings the camera lacks stay disabled.
  void Activate() override;
  void Deactivate() override;

 protected:
  void OnHorizontalClick(wxCommandEvent& event) override;
  void OnVerticalClick(wxCommandEvent& event) override;
  void OnAutoSettingsClick(wxCommandEvent& event) override;
  void OnExposureScroll(wxScrollEvent& event) override;
  void OnGainScroll(wxScrollEvent& event) override;
  void OnNextClick(wxCommandEvent& event) override;
  void OnCancelClick(wxCommandEvent& event) override;

  static void OnFrame(Kestrel::Images::wxKImage* frame, void* userData);

 private:
  // The caller holds the holder's mutex.
  void ApplyAutomaticSettings();
  void EnableManualControls();
  // Reads a slider's range (the maximum first) and value.
  void LoadSlider(wxSlider* slider, uint16_t valueId, uint16_t minId, uint16_t maxId);
  void WriteParameter(uint16_t parameterId, uint32_t value);

  Kestrel::DeviceManager::wxCamera* m_camera;
  // What the camera offers; a control for a setting it lacks is never enabled.
  bool m_hasAutomaticSettings;
  bool m_hasExposure;
  bool m_hasGain;
  LivePictureFeed m_feed;
};
