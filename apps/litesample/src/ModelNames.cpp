/*
 * Hands out ids for names and looks the names up again, with one mutex guarding both.
 */
#include "ModelNames.h"

#include <map>

#include <wx/thread.h>

namespace ModelNames {

namespace {

struct Table {
  wxMutex mutex;
  int32_t lastId = 0;
  std::map<int32_t, wxString> names;
};

Table& TheTable() {
  static Table table;
  return table;
}

}  // namespace

int32_t Add(const wxString& name) {
  Table& table = TheTable();
  wxMutexLocker lock(table.mutex);
  // The first id is 1, and equal names get separate ids.
  int32_t id = ++table.lastId;
  table.names[id] = name;
  return id;
}

wxString Find(int32_t id) {
  Table& table = TheTable();
  wxMutexLocker lock(table.mutex);
  auto entry = table.names.find(id);
  // An unknown id gives an empty string.
  return entry == table.names.end() ? wxString() : entry->second;
}

}  // namespace ModelNames
