#include "LearnedModels.h"

#include <map>

#include <wx/thread.h>

using Kestrel::Orbiscan::wxOBModel;

namespace LearnedModels {

namespace {

struct Entry {
  wxString name;
  std::unique_ptr<wxOBModel> model;
};

struct Table {
  wxMutex mutex;
  int32_t lastId = 0;
  std::map<int32_t, Entry> entries;
};

// Never destroyed: at process exit the engine may still hold the models, and freeing
// them then would come after the core has shut down.
Table& TheTable() {
  static Table* table = new Table;
  return *table;
}

}  // namespace

int32_t Add(const wxString& name, std::unique_ptr<wxOBModel> model) {
  Table& table = TheTable();
  wxMutexLocker lock(table.mutex);
  int32_t id = ++table.lastId;
  table.entries[id] = Entry{name, std::move(model)};
  return id;
}

wxString NameOf(int32_t id) {
  Table& table = TheTable();
  wxMutexLocker lock(table.mutex);
  auto entry = table.entries.find(id);
  return entry == table.entries.end() ? wxString() : entry->second.name;
}

void ReleaseAll() {
  Table& table = TheTable();
  wxMutexLocker lock(table.mutex);
  // The counter goes on: an id is never given to a second model in one run.
  table.entries.clear();
}

}  // namespace LearnedModels
