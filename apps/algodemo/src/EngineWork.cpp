#include "EngineWork.h"

#include <atomic>
#include <exception>
#include <memory>
#include <thread>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/progdlg.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "KLifecycle.h"
#include "KTypes.h"
#include "wxKException.h"

namespace EngineWork {

namespace {

// How long work may take before the progress display appears, and how often the GUI
// thread looks whether the work is done (and pulses the display).
const long kProgressDelayMs = 300;
const int kPollMs = 10;

bool g_running = false;
bool g_progressShown = false;
// A failure an outer handler caught on the GUI thread during the wait, thrown by Run
// once its wait is over.
std::exception_ptr g_deferred;
std::function<void()> g_beforeWork;
thread_local bool t_onWorker = false;

// Marks the GUI thread as waiting for the length of one run.
class RunningMark {
 public:
  RunningMark() { g_running = true; }
  ~RunningMark() {
    g_running = false;
    g_progressShown = false;
  }
};

// Toolkit exceptions travel as heap pointers: one that is not thrown on is deleted.
void DiscardDeferred(const std::exception_ptr& failure) {
  if (!failure) return;
  try {
    std::rethrow_exception(failure);
  } catch (Kestrel::wxKException* e) {
    delete e;
  } catch (...) {
  }
}

// Dispatches GUI events until `done`, showing the progress display once the work has
// taken long enough.
void WaitFor(const std::atomic<bool>& done, const wxString& message) {
  if (done) return;
  wxGUIEventLoop loop;
  std::unique_ptr<wxProgressDialog> progress;
  wxStopWatch watch;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (done) {
      // The display goes first, so nothing reported afterwards has it painted over it.
      progress.reset();
      g_progressShown = false;
      // A dialog's modal loop inside the wait is the running loop then: the wait ends
      // on a later tick, once that dialog has closed.
      if (loop.IsRunning()) loop.Exit();
      return;
    }
    if (!progress && watch.Time() >= kProgressDelayMs) {
      progress = std::make_unique<wxProgressDialog>("Please wait", message, 100, nullptr,
                                                    wxPD_AUTO_HIDE | wxPD_SMOOTH);
      g_progressShown = true;
    }
    if (progress) progress->Pulse();
  });
  timer.Start(kPollMs);
  loop.Run();
  timer.Stop();
  progress.reset();
  g_progressShown = false;
}

}  // namespace

void Run(const std::function<void()>& work, const wxString& message) {
  if (t_onWorker || !wxIsMainThread()) {
    work();
    return;
  }
  if (g_running)
    throw Kestrel::wxKException::Create(K_E_INVALID_OPERATION, "Engine work is already running", wxEmptyString, 0, 0);

  RunningMark running;
  wxWindowDisabler disabler;
  std::exception_ptr failure;
  std::atomic<bool> done(false);
  std::function<void()> before = g_beforeWork;
  std::thread worker([&] {
    // The worker's own last-error record, so failures read there are its own.
    KCoreThreadInitialize();
    t_onWorker = true;
    try {
      if (before) before();
      work();
    } catch (...) {
      // Toolkit exceptions are thrown as pointers; exception_ptr carries those too.
      failure = std::current_exception();
    }
    KCoreThreadUninitialize();
    done = true;
    wxWakeUpIdle();
  });
  try {
    WaitFor(done, message);
  } catch (...) {
    // Something thrown by an event handler during the wait: the work still ends first.
    worker.join();
    DiscardDeferred(g_deferred);
    g_deferred = nullptr;
    throw;
  }
  worker.join();
  // One report: the work's own failure, else what a handler threw during the wait
  // (which then ends the caller's step as the work's failure would).
  std::exception_ptr deferred = g_deferred;
  g_deferred = nullptr;
  if (failure) {
    DiscardDeferred(deferred);
    std::rethrow_exception(failure);
  }
  if (deferred) std::rethrow_exception(deferred);
}

bool DeferFailure(std::exception_ptr failure) {
  if (!g_running || !wxIsMainThread() || t_onWorker) return false;
  // One report at a time: a second failure during the same wait is dropped.
  if (g_deferred)
    DiscardDeferred(failure);
  else
    g_deferred = failure;
  return true;
}

bool IsRunning() { return g_running; }

bool IsProgressShown() { return g_progressShown; }

void SetBeforeWork(std::function<void()> hook) { g_beforeWork = std::move(hook); }

}  // namespace EngineWork
