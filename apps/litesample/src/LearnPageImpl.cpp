#include "LearnPageImpl.h"

#include "CaptureHolder.h"
#include "ConvertToWxImage.h"
#include "LiteSample.h"

using Kestrel::Images::wxKImage;

wxDEFINE_EVENT(wxEVT_LEARN_PAGE, wxCommandEvent);

namespace {

wxDateTime CalendarNow() { return wxDateTime::Now(); }

std::atomic<LearnPageImpl::Clock> s_clock{CalendarNow};

}  // namespace

void LearnPageImpl::SetClock(Clock clock) { s_clock.store(clock ? clock : CalendarNow); }

LearnPageImpl::LearnPageImpl(wxWindow* parent, int previousPage)
    : SplitCaptureViewPage(parent, wxID_ANY, wxDefaultPosition, wxSize(500, 300), wxTAB_TRAVERSAL),
      m_previousPage(previousPage),
      m_secondsTarget(0),
      m_framesTarget(0),
      m_frameCounter(0),
      m_elapsed(0, 0, 0, 0),
      m_finished(false),
      m_watch([this](bool live) { ShowLive(live); }),
      m_held(false),
      m_finishWaits(false),
      m_queuedPair(nullptr) {
  Bind(wxEVT_LEARN_PAGE, &LearnPageImpl::OnLearnEvent, this);
}

LearnPageImpl::~LearnPageImpl() {
  Unbind(wxEVT_LEARN_PAGE, &LearnPageImpl::OnLearnEvent, this);
  // wx drops the still queued event with this window; its pair is ours to free.
  delete m_queuedPair.exchange(nullptr);
}

void LearnPageImpl::SetFrameLimit(int32_t frames) {
  m_secondsTarget = 0;
  m_framesTarget = frames;
  m_gauge->SetRange(frames);
  m_gauge->SetValue(0);
}

void LearnPageImpl::SetTimeLimit(int32_t seconds) {
  m_framesTarget = 0;
  m_secondsTarget = seconds;
  // The gauge counts tenths of a second.
  m_gauge->SetRange(seconds * 10);
  m_gauge->SetValue(0);
}

void LearnPageImpl::Activate() {
  // The pictures of an earlier run are not live any more.
  for (ImageView* view : {m_cameraView, m_processedView}) {
    view->SetImage(wxImage());
    view->SetLive(true);
    view->Refresh(true);
  }
  m_held = false;
  m_finishWaits = false;
  m_watch.Start();
  {
    wxMutexLocker run(m_runMutex);
    m_frameCounter = 0;
    m_lastFrameTime = s_clock.load()();
    m_elapsed = wxTimeSpan(0, 0, 0, 0);
  }
  wxMutexLocker lock(g_captureHolder->Mutex);
  m_finished = false;
  g_captureHolder->SetFrameCallback(&LearnPageImpl::OnFrameCaptured, this);
}

void LearnPageImpl::Deactivate() {
  m_watch.Stop();
  m_held = false;
  m_finishWaits = false;
  wxMutexLocker lock(g_captureHolder->Mutex);
  g_captureHolder->SetFrameCallback(nullptr, nullptr);
}

void LearnPageImpl::Hold() { m_held = true; }

void LearnPageImpl::Resume() {
  {
    // The time spent held is no learning time.
    wxMutexLocker run(m_runMutex);
    m_lastFrameTime = s_clock.load()();
  }
  m_held = false;
  if (!m_finishWaits) return;
  m_finishWaits = false;
  wxQueueEvent(this, new wxCommandEvent(wxEVT_LEARN_PAGE, ID_LEARN_FINISHED));
}

void LearnPageImpl::OnCancelClick(wxCommandEvent&) { g_wizard->ShowPage(m_previousPage); }

void LearnPageImpl::Cancel() {
  if (g_wizard) g_wizard->Close();
}

void LearnPageImpl::FinishLearning() {
  wxMutexLocker lock(g_captureHolder->Mutex);
  if (m_finished) return;
  m_finished = true;
  g_captureHolder->SetFrameCallback(nullptr, nullptr);
  wxQueueEvent(this, new wxCommandEvent(wxEVT_LEARN_PAGE, ID_LEARN_FINISHED));
}

void LearnPageImpl::OnFrameCaptured(wxKImage* frame, void* userData) {
  static_cast<LearnPageImpl*>(userData)->HandleFrame(frame);
}

void LearnPageImpl::HandleFrame(wxKImage* frame) {
  auto pair = std::make_unique<LearnFramePair>();
  // Held, the page only shows what the camera sees: nothing is learned, nothing ends.
  pair->held = m_held.load();
  wxKImage* processed = nullptr;
  bool accepted = false;
  if (!pair->held) {
    wxMutexLocker engine(g_engineMutex);
    accepted = ProcessFrame(frame, &processed);
  }
  pair->camera = ConvertToWxImage(frame);
  if (processed) pair->processed = ConvertToWxImage(processed);

  if (!m_gate.Take()) return;
  bool reached = !pair->held && Progress(accepted, &pair->gauge);
  m_queuedPair.store(pair.get());
  wxCommandEvent* event = new wxCommandEvent(wxEVT_LEARN_PAGE, ID_LEARN_FRAME);
  event->SetClientData(pair.release());
  wxQueueEvent(this, event);
  // After the frame's event, so the completion step follows the frame that ended the run.
  if (reached) FinishLearning();
}

bool LearnPageImpl::Progress(bool accepted, LearnGaugeStep* gauge) {
  wxMutexLocker run(m_runMutex);
  wxDateTime now = s_clock.load()();
  bool reached = false;
  if (accepted) {
    if (m_secondsTarget > 0) {
      // Only the interval that ends in an accepted frame counts.
      m_elapsed += now - m_lastFrameTime;
      int64_t milliseconds = m_elapsed.GetMilliseconds().GetValue();
      reached = m_secondsTarget <= milliseconds / 1000;
      *gauge = {LearnGaugeStep::kSet, static_cast<int>(milliseconds / 100)};
    } else if (m_framesTarget > 0) {
      ++m_frameCounter;
      reached = m_frameCounter >= m_framesTarget;
      *gauge = {LearnGaugeStep::kSet, m_frameCounter};
    } else {
      *gauge = {LearnGaugeStep::kPulse, 0};
    }
  }
  m_lastFrameTime = now;
  return reached;
}

void LearnPageImpl::OnLearnEvent(wxCommandEvent& event) {
  switch (event.GetId()) {
    case ID_LEARN_FRAME: ShowFrames(static_cast<LearnFramePair*>(event.GetClientData())); break;
    case ID_LEARN_FINISHED:
      if (m_held) {
        // A run that ended while the frame asks something: its dialog comes after.
        m_finishWaits = true;
        break;
      }
      m_watch.Stop();
      OnLearningFinished();
      break;
    default: event.Skip(); break;
  }
}

void LearnPageImpl::ShowFrames(LearnFramePair* pair) {
  m_queuedPair.store(nullptr);
  std::unique_ptr<LearnFramePair> owned(pair);
  m_watch.FrameShown();
  m_cameraView->SetImage(owned->camera);
  m_cameraView->ZoomToFit();
  if (owned->held) {
    // The processed view keeps the last picture a step made.
  } else if (owned->processed.IsOk()) {
    m_processedView->SetImage(owned->processed);
    m_processedView->ZoomToFit();
  } else {
    m_processedView->SetImage(wxImage());
  }
  switch (owned->gauge.kind) {
    case LearnGaugeStep::kSet:
      // A value past the range (a late frame of a seconds target) leaves the gauge alone.
      if (owned->gauge.value <= m_gauge->GetRange()) m_gauge->SetValue(owned->gauge.value);
      break;
    case LearnGaugeStep::kPulse: m_gauge->Pulse(); break;
    case LearnGaugeStep::kNone: break;
  }
  owned.reset();
  m_gate.Give();
}

void LearnPageImpl::ShowLive(bool live) {
  m_cameraView->SetLive(live);
  m_processedView->SetLive(live);
}
