/*
 * Keeps the GUI responsive while code waits, for a set time or until a condition holds, sleeping
 * briefly between rounds.
 */
#include "wxEventPump.h"

#include <wx/app.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

namespace Kestrel {
namespace Gui {

namespace {

void DispatchOnce() {
  wxTheApp->Yield(true);
  wxTheApp->ProcessPendingEvents();
  wxTheApp->ProcessIdle();
}

}  // namespace

// The loop tests the time last, so even 0 milliseconds gives one round of dispatch.
void PumpEvents(int milliseconds) {
  wxStopWatch watch;
  do {
    DispatchOnce();
    wxMilliSleep(5);
  } while (watch.Time() < milliseconds);
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMilliseconds) {
  wxStopWatch watch;
  while (!done()) {
    if (watch.Time() >= timeoutMilliseconds) return false;
    DispatchOnce();
    wxMilliSleep(5);
  }
  return true;
}

}  // namespace Gui
}  // namespace Kestrel
