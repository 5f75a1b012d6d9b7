// Page 1 of the wizard: the user picks a camera, one of its video formats and its
// IP-camera settings; Next stores them in the camera, starts capturing from it, sizes
// the engine to its frames and moves on to the camera set-up.
#pragma once

#include <array>
#include <cstdint>

#include "CameraSelectPage.h"
#include "LiteSample.h"
#include "wxCameraMan.h"

class CameraSelectPageImpl : public CameraSelectPage, public IWizardPage {
 public:
  explicit CameraSelectPageImpl(wxWindow* parent);

  // Stops any capture, forgets the camera and lists the cameras: the first is selected.
  void Activate() override;
  void Deactivate() override {}

 protected:
  void OnCameraSelected(wxCommandEvent& event) override;
  void OnRefreshClick(wxCommandEvent& event) override;
  void OnNextClick(wxCommandEvent& event) override;
  void OnCancelClick(wxCommandEvent& event) override;

  // Lists the cameras (loading the drivers again first when asked) and selects the
  // holder's camera, else the first.
  void RefreshCameraList(bool reloadDevices);
  void FillVideoFormats();
  void LoadIpCameraFields();

 private:
  struct IpField {
    uint16_t parameterId;
    wxTextCtrl* field;
  };
  // The camera's four IP settings with their fields, in the order they are read and stored.
  std::array<IpField, 4> IpFields() const;
  // The camera of the list's selection; null without one.
  Kestrel::DeviceManager::wxCamera* SelectedCamera() const;
};
