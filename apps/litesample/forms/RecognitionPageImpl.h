// Page 9 of the wizard: every camera frame is recognised against the models the
// object page gave to the engine, and shown with one label per recognised object,
// its name and score at the centre of its outline. When the camera stops delivering,
// the picture is marked not live and its labels go.
#pragma once

#include <atomic>
#include <vector>

#include <wx/image.h>

#include "FrameGate.h"
#include "wxFrameWatch.h"
#include "ImageLabel.h"
#include "LiteSample.h"
#include "RecognitionPage.h"
#include "wxKImage.h"

wxDECLARE_EVENT(wxEVT_RECOGNITION_RESULT, wxCommandEvent);

// What one frame event carries; the GUI thread frees it after showing it.
struct RecognitionResult {
  wxImage picture;
  std::vector<ImageLabel> labels;  // in the engine's order of results
};

class RecognitionPageImpl : public RecognitionPage, public IWizardPage {
 public:
  explicit RecognitionPageImpl(wxWindow* parent);
  ~RecognitionPageImpl() override;

  void Activate() override;
  void Deactivate() override;

 protected:
  void OnLearnAnotherClick(wxCommandEvent& event) override;
  void OnExitClick(wxCommandEvent& event) override;

  static void OnFrameCaptured(Kestrel::Images::wxKImage* frame, void* userData);

 private:
  void HandleFrame(Kestrel::Images::wxKImage* frame);
  // The engine's results as labels; the caller holds the engine mutex.
  static std::vector<ImageLabel> Recognize(Kestrel::Images::wxKImage* frame);
  void OnRecognitionEvent(wxCommandEvent& event);
  void ShowLive(bool live);

  FrameGate m_gate;
  Kestrel::Gui::FrameWatch m_watch;
  // The result of the frame event still queued, freed here if the page dies first.
  std::atomic<RecognitionResult*> m_queuedResult;
};
