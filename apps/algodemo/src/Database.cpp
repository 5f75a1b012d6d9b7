#include "Database.h"

#include <sqlite3.h>

#include <wx/filename.h>

#include "wxDataDirectory.h"

namespace {

const char* const kCreateTemplates =
    "CREATE TABLE Templates (Id INTEGER PRIMARY KEY, TemplateId TEXT NOT NULL, "
    "Template BLOB NOT NULL, Thumbnail BLOB);";
const char* const kCreateImages =
    "CREATE TABLE Images (Id INTEGER PRIMARY KEY, TemplateId INTEGER NOT NULL, "
    "BiometricType INTEGER NOT NULL, RecordIndex INTEGER NOT NULL, GenIndex INTEGER NOT NULL, "
    "FrameIndex INTEGER NOT NULL, Image BLOB NOT NULL);";

// Another program (the sqlite3 tool, a second instance) may hold the file for a moment:
// it is waited for rather than failed at once with "database is locked", but only a few
// seconds, as the window waits with it.
int s_lockWaitMilliseconds = Database::kDefaultLockWaitMilliseconds;

}  // namespace

void Database::SetLockWaitMilliseconds(int milliseconds) { s_lockWaitMilliseconds = milliseconds; }

Database::Database(const wxString& fileName)
    : path_(wxFileName(Kestrel::Gui::GetDataDirectory(), fileName).GetFullPath()) {
  database_.Open(path_);
  try {
    // Without a wait: when another program holds the file, Load (which the caller runs
    // next) waits for it and tries again, and the caller hears of it there.
    database_.SetBusyTimeout(0);
    CreateMissingTables();
  } catch (const wxSQLite3Exception& failure) {
    if (!IsLockFailure(failure)) throw;
  }
  database_.SetBusyTimeout(s_lockWaitMilliseconds);
}

bool Database::IsLockFailure(const wxSQLite3Exception& failure) {
  return failure.GetErrorCode() == SQLITE_BUSY || failure.GetErrorCode() == SQLITE_LOCKED;
}

Database::~Database() {
  Records.clear();
  if (database_.IsOpen()) database_.Close();
}

void Database::CreateMissingTables() {
  const bool needTemplates = !database_.TableExists("Templates");
  const bool needImages = !database_.TableExists("Images");
  if (!needTemplates && !needImages) return;
  // Both tables or neither: a file left with half a schema would be patched up on every start.
  wxSQLite3Transaction transaction(&database_);
  if (needTemplates) database_.ExecuteUpdate(kCreateTemplates);
  if (needImages) database_.ExecuteUpdate(kCreateImages);
  transaction.Commit();
}

void Database::Load() {
  wxMutexLocker lock(mutex_);
  ReadRecords();
}

void Database::ReadRecords() {
  Records.clear();
  loaded_ = false;
  CreateMissingTables();
  // All rows or none: records read before a failure would not be what the file holds.
  std::vector<std::unique_ptr<DatabaseRecord>> records;
  wxSQLite3Statement query = database_.PrepareStatement("SELECT Id, TemplateId, Template FROM Templates");
  wxSQLite3ResultSet rows = query.ExecuteQuery();
  while (rows.NextRow()) {
    auto record = std::make_unique<DatabaseRecord>();
    record->Id = rows.GetInt64(0, 0).GetValue();
    record->TemplateId = rows.GetString(1, wxEmptyString);
    rows.GetBlob(2, record->Template);
    records.push_back(std::move(record));
  }
  Records = std::move(records);
  loaded_ = true;
}

void Database::Add(const wxString& templateId, const void* data, int size) {
  wxMutexLocker lock(mutex_);
  if (!loaded_) ReadRecords();
  wxSQLite3Statement insert = database_.PrepareStatement(
      "INSERT INTO Templates(Id, TemplateId, Template, Thumbnail) VALUES(NULL, ?1, ?2, NULL)");
  insert.Bind(1, templateId);
  insert.Bind(2, static_cast<const unsigned char*>(data), size);
  insert.ExecuteUpdate();
  auto record = std::make_unique<DatabaseRecord>();
  record->Id = database_.GetLastRowId().GetValue();
  record->TemplateId = templateId;
  record->Template.AppendData(data, size);
  Records.push_back(std::move(record));
  NotifyChanged();
}

void Database::Remove(int index) {
  wxMutexLocker lock(mutex_);
  wxSQLite3Statement remove = database_.PrepareStatement("DELETE FROM Templates WHERE Id = ?1");
  remove.Bind(1, wxLongLong(Records[index]->Id));
  remove.ExecuteUpdate();
  Records.erase(Records.begin() + index);
  NotifyChanged();
}

void Database::Clear() {
  wxMutexLocker lock(mutex_);
  {
    // One transaction: when the second delete fails, the first is undone and the rows
    // still match the records kept in memory.
    wxSQLite3Transaction transaction(&database_);
    database_.ExecuteUpdate("DELETE FROM Templates");
    database_.ExecuteUpdate("DELETE FROM Images");
    transaction.Commit();
  }
  Records.clear();
  NotifyChanged();
}

void Database::SetChecked(int index, bool checked) {
  DatabaseRecord& record = *Records[index];
  if (record.Checked == checked) return;
  record.Checked = checked;
  if (CheckedChangedListener) CheckedChangedListener->OnCheckedChanged(index, checked);
}

void Database::NotifyChanged() {
  if (ChangedListener) ChangedListener->OnDatabaseChanged();
}
