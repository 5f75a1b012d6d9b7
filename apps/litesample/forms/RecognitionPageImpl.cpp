/*
 * Recognises objects in camera frames on the capture thread and shows the outcome on the GUI
 * thread. While the page is active, HandleFrame turns a frame into a picture with labels and
 * queues it as an event; OnRecognitionEvent displays and frees it. The gate is taken before
 * queueing and given back after display, so results cannot pile up in the event queue.
 * m_queuedResult remembers the one in transit for the destructor.
 */
#include "RecognitionPageImpl.h"

#include <cmath>
#include <memory>

#include "CaptureHolder.h"
#include "ConvertToWxImage.h"
#include "LearnedModels.h"
#include "WizardPages.h"

using Kestrel::Images::wxKImage;
using Kestrel::Orbiscan::wxOBRecognitionDetails;

wxDEFINE_EVENT(wxEVT_RECOGNITION_RESULT, wxCommandEvent);

RecognitionPageImpl::RecognitionPageImpl(wxWindow* parent)
    : RecognitionPage(parent, wxID_ANY, wxDefaultPosition, wxSize(500, 300), wxTAB_TRAVERSAL),
      m_watch([this](bool live) { ShowLive(live); }),
      m_queuedResult(nullptr) {
  Bind(wxEVT_RECOGNITION_RESULT, &RecognitionPageImpl::OnRecognitionEvent, this);
}

RecognitionPageImpl::~RecognitionPageImpl() {
  Unbind(wxEVT_RECOGNITION_RESULT, &RecognitionPageImpl::OnRecognitionEvent, this);
  // wx drops the still queued event with this window; its result is ours to free.
  delete m_queuedResult.exchange(nullptr);
}

void RecognitionPageImpl::Activate() {
  // What an earlier visit showed is not live any more.
  m_view->SetImage(wxImage());
  m_view->Labels.clear();
  m_view->SetLive(true);
  m_view->Refresh(true);
  m_watch.Start();
  // SetFrameCallback requires this lock. The callback gets `this` as its user data, so Deactivate
  // has to clear it before the page goes away.
  wxMutexLocker lock(g_captureHolder->Mutex);
  g_captureHolder->SetFrameCallback(&RecognitionPageImpl::OnFrameCaptured, this);
}

void RecognitionPageImpl::Deactivate() {
  m_watch.Stop();
  wxMutexLocker lock(g_captureHolder->Mutex);
  g_captureHolder->SetFrameCallback(nullptr, nullptr);
}

void RecognitionPageImpl::OnLearnAnotherClick(wxCommandEvent&) { g_wizard->ShowPage(kLearnObjectPage); }

// Asks the frame to close; the user may refuse, and the page then stays as it is.
void RecognitionPageImpl::OnExitClick(wxCommandEvent&) { g_wizard->Close(); }

void RecognitionPageImpl::OnFrameCaptured(wxKImage* frame, void* userData) {
  static_cast<RecognitionPageImpl*>(userData)->HandleFrame(frame);
}

std::vector<ImageLabel> RecognitionPageImpl::Recognize(wxKImage* frame) {
  Kestrel::Orbiscan::wxOBEngine::OBRecognition* recognition = g_engine->GetRecognition();
  // The engine's own threshold and tracking settings decide; tracked results count too.
  recognition->Recognize(frame);
  std::vector<ImageLabel> labels;
  Kestrel::Orbiscan::wxOBEngine::OBRecognition::RecognitionDetailsCollection* results =
      recognition->GetRecognitionDetails();
  for (int32_t i = 0; i < results->GetCount(); i++) {
    wxOBRecognitionDetails* result = results->Get(i);
    ImageLabel label;
    label.Name = LearnedModels::NameOf(static_cast<int32_t>(result->GetModelId()));
    KPointD centre = result->GetShape()->GetCenter();
    label.X = centre.X;
    label.Y = centre.Y;
    // The fraction is dropped, not rounded: a score of 87.9 is shown as 87.
    label.Score = static_cast<int32_t>(std::trunc(result->GetScore()));
    labels.push_back(label);
  }
  return labels;
}

void RecognitionPageImpl::HandleFrame(wxKImage* frame) {
  auto result = std::make_unique<RecognitionResult>();
  {
    // The lock covers recognition and the reading of its results, and ends before the picture
    // conversion, so other users of the engine need not wait for that.
    wxMutexLocker engine(g_engineMutex);
    result->labels = Recognize(frame);
  }
  result->picture = ConvertToWxImage(frame);
  // When the gate is taken, the unique_ptr frees this result and the frame is not shown, although
  // it has been recognised.
  if (!m_gate.Take()) return;
  // Must come before wxQueueEvent: the GUI thread may handle the event at once, and a later store
  // would leave a pointer to a freed result for the destructor to delete again.
  m_queuedResult.store(result.get());
  wxCommandEvent* event = new wxCommandEvent(wxEVT_RECOGNITION_RESULT, 0);
  // The event carries a bare pointer and does not free it, so ownership passes to
  // OnRecognitionEvent.
  event->SetClientData(result.release());
  wxQueueEvent(this, event);
}

void RecognitionPageImpl::OnRecognitionEvent(wxCommandEvent& event) {
  // Cleared because the unique_ptr below takes over ownership; the destructor must not free it
  // too.
  m_queuedResult.store(nullptr);
  std::unique_ptr<RecognitionResult> result(static_cast<RecognitionResult*>(event.GetClientData()));
  m_watch.FrameShown();
  m_view->SetImage(result->picture);
  // The previous frame's labels go: only what this frame shows is named.
  m_view->Labels = result->labels;
  m_view->Refresh(false);
  m_view->ZoomToFit();
  // Frees the shown result before the gate lets another one be queued.
  result.reset();
  m_gate.Give();
}

void RecognitionPageImpl::ShowLive(bool live) {
  // What was recognised in the last frame may have left the view since.
  if (!live) m_view->Labels.clear();
  m_view->SetLive(live);
}
