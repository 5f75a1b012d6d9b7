// Base of the background, hand and object learning pages. While current, the page runs
// its subclass's engine step on every camera frame (on the capture thread, under the
// engine mutex), shows the camera picture beside the processed one and moves its gauge
// towards a target of accepted frames or seconds; reaching it (or the subclass saying
// so) ends learning and runs the subclass's completion step on the GUI thread. Cancel
// goes back to the step before; when the camera stops delivering, the pictures are
// marked not live.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include <wx/datetime.h>
#include <wx/thread.h>

#include "FrameGate.h"
#include "wxFrameWatch.h"
#include "LearnPageEvent.h"
#include "LiteSample.h"
#include "SplitCaptureViewPage.h"
#include "wxKImage.h"

class LearnPageImpl : public SplitCaptureViewPage, public IWizardPage {
 public:
  // The clock the seconds target reads. The default is the calendar clock with its
  // one-second resolution; tests put their own in.
  typedef wxDateTime (*Clock)();
  static void SetClock(Clock clock);  // null restores the default

  // `previousPage`: the step Cancel goes back to.
  LearnPageImpl(wxWindow* parent, int previousPage);
  ~LearnPageImpl() override;

  // Starts a fresh run. Subclasses prepare, set their limit, then call this.
  void Activate() override;
  // Removes the frame callback without finishing.
  void Deactivate() override;
  // While held, frames are shown but not learned and a finished run waits with its
  // completion step until Resume.
  void Hold() override;
  void Resume() override;
  // The subclass's engine step on one frame, on the capture thread with the engine
  // mutex held. May hand back a picture to show (it stays the subclass's; the base
  // never frees it); returns whether the frame counts. May call FinishLearning.
  virtual bool ProcessFrame(Kestrel::Images::wxKImage* frame, Kestrel::Images::wxKImage** processed) = 0;
  // The subclass's completion step, on the GUI thread; it moves the wizard on.
  virtual void OnLearningFinished() = 0;
  virtual void Cancel();

 protected:
  // Back to the step before, leaving this run unfinished.
  void OnCancelClick(wxCommandEvent& event) override;
  void SetFrameLimit(int32_t frames);
  void SetTimeLimit(int32_t seconds);
  // Ends learning once: removes the callback and posts the finish event.
  void FinishLearning();

 private:
  static void OnFrameCaptured(Kestrel::Images::wxKImage* frame, void* userData);
  void HandleFrame(Kestrel::Images::wxKImage* frame);
  // Counts an accepted frame toward the target; true when the target is reached.
  bool Progress(bool accepted, LearnGaugeStep* gauge);
  void OnLearnEvent(wxCommandEvent& event);
  void ShowFrames(LearnFramePair* pair);
  void ShowLive(bool live);

  const int m_previousPage;
  int32_t m_secondsTarget;
  int32_t m_framesTarget;
  // The run's progress, written by the capture thread per frame and reset by Activate.
  wxMutex m_runMutex;
  int32_t m_frameCounter;
  wxTimeSpan m_elapsed;
  wxDateTime m_lastFrameTime;
  // Set and cleared under the capture holder's mutex.
  bool m_finished;
  FrameGate m_gate;
  Kestrel::Gui::FrameWatch m_watch;
  // Set by the GUI thread, read by the capture thread per frame.
  std::atomic<bool> m_held;
  // GUI thread: the run finished while held; its completion step waits for Resume.
  bool m_finishWaits;
  // The pair of the frame event still queued, freed here if the page dies first.
  std::atomic<LearnFramePair*> m_queuedPair;
};
