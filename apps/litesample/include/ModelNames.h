// The names of the models the wizard has given to the engine. The engine knows a
// model by a 32-bit id only; each name gets the next id of a counter and is kept for
// the rest of the run (a 64-bit address would not fit the id). The object learning
// page adds names on the GUI thread while the recognition page may still be reading
// them on the capture thread, so the table has its own lock.
#pragma once

#include <cstdint>

#include <wx/string.h>

namespace ModelNames {

// Keeps `name` and returns its id: 1 for the first name of the run, then 2, 3 ...
int32_t Add(const wxString& name);
// The name kept under `id`; empty for an id that was never given out.
wxString Find(int32_t id);

}  // namespace ModelNames
