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
      loop.Exit();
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
    throw;
  }
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

bool IsRunning() { return g_running; }

bool IsProgressShown() { return g_progressShown; }

void SetBeforeWork(std::function<void()> hook) { g_beforeWork = std::move(hook); }

}  // namespace EngineWork
