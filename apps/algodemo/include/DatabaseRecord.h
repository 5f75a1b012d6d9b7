// One stored model of the model database, as the program keeps it in memory.
#pragma once

#include <cstdint>

#include <wx/buffer.h>
#include <wx/string.h>

struct DatabaseRecord {
  // The row's SQLite row id. Kept at 64 bits: a cut id would name another row (or
  // none) once SQLite numbers rows above 2^31 - 1, and Remove would delete the wrong one.
  int64_t Id = 0;
  // The model's identifier as the user typed it.
  wxString TemplateId;
  // The model blob; wxMemoryBuffer shares its bytes by reference count between copies.
  wxMemoryBuffer Template;
  // Whether the model takes part in recognition; memory only, never stored.
  bool Checked = true;
};
