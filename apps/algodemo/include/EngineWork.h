// Long engine work off the GUI thread. The work runs on one worker thread while the GUI
// thread keeps painting with user input disabled, and after about 300 ms a pulsing
// progress display appears. Because input is disabled and the caller waits, the engine
// is still used by one thread at a time and in the caller's order. Dialogs and windows
// stay on the GUI thread: the work must touch none.
#pragma once

#include <exception>
#include <functional>

#include <wx/string.h>

namespace EngineWork {

// Runs `work` and returns when it is done; whatever it threw is thrown again here, on
// the calling thread. Called on the worker itself (work nested in work), it just runs
// `work`. A second run started on the GUI thread while one is waiting (a timer firing
// in the wait) is refused with the toolkit's invalid-operation exception.
void Run(const std::function<void()>& work, const wxString& message);

// Called by the outer handlers that report failures (the main window's dispatch, the
// application's main-loop handler) for a failure caught on the GUI thread while a run
// waits: the run keeps it and throws it once the work is done and its wait and progress
// display have ended, so that it is reported outside the wait. False when no run waits
// (the caller reports it itself).
bool DeferFailure(std::exception_ptr failure);

// True while the GUI thread waits for work: views then leave out what the work may
// change (shape lists, tool overlays), and timers leave the engine alone.
bool IsRunning();
// True while the progress display is up.
bool IsProgressShown();

// Lets a test slow the work down: called on the worker before each work item (NULL: none).
void SetBeforeWork(std::function<void()> hook);

}  // namespace EngineWork
