// The models the wizard has learned and given to the engine, with their names. The
// engine knows a model by a 32-bit id only; each name gets the next id of a counter
// and is kept for the rest of the run (a 64-bit address would not fit the id). The
// object learning page adds entries on the GUI thread while the recognition page may
// still be reading names on the capture thread, so the table has its own lock.
#pragma once

#include <cstdint>
#include <memory>

#include <wx/string.h>

#include "wxOBModel.h"

namespace LearnedModels {

// Keeps `name` and `model` and returns their id: 1 for the first of the run, then 2, 3 ...
// The model stays valid until ReleaseAll.
int32_t Add(const wxString& name, std::unique_ptr<Kestrel::Orbiscan::wxOBModel> model);
// The name kept under `id`; empty for an id that was never given out.
wxString NameOf(int32_t id);
// Frees the kept models and forgets the names. An engine hands its models back only
// when it is destroyed (freeing a model the engine holds does nothing), so this runs
// after the engine is gone; until then the models live, as recognition needs them.
void ReleaseAll();

}  // namespace LearnedModels
