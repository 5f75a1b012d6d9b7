// Page 3 of the wizard: the live camera picture while the user fixes the camera on
// the background the next page learns. Changes nothing in the camera or the engine.
#pragma once

#include "CaptureViewPage.h"
#include "LiteSample.h"
#include "LivePictureFeed.h"

class FixateCameraPageImpl : public CaptureViewPage, public IWizardPage {
 public:
  explicit FixateCameraPageImpl(wxWindow* parent);

  void Activate() override;
  void Deactivate() override;

 protected:
  void OnNextClick(wxCommandEvent& event) override;
  void OnCancelClick(wxCommandEvent& event) override;

  static void OnFrame(Kestrel::Images::wxKImage* frame, void* userData);

 private:
  LivePictureFeed m_feed;
};
