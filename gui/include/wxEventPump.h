/// @file wxEventPump.h
/// Dispatching the GUI thread's pending events from code that waits on that thread for a
/// window to react: a driven demonstration, GUI tests. Each round yields to the toolkit,
/// handles the queued events and the idle work (deferred deletions included).
#pragma once

#include <functional>

namespace Kestrel {
namespace Gui {

/// Dispatches events for about `milliseconds`.
void PumpEvents(int milliseconds);
/// Dispatches events until `done` returns true or `timeoutMilliseconds` pass; returns done().
bool PumpUntil(const std::function<bool()>& done, int timeoutMilliseconds);

}  // namespace Gui
}  // namespace Kestrel
