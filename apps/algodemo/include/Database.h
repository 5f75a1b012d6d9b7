// The model database: every learned model, kept between runs in an SQLite file in the
// data directory, mirrored in memory as an array of records in the order read or added.
// Every SQL failure reaches the caller as wxSQLite3Exception; nothing is caught here. A
// failed change leaves the records exactly as the file is. Another program holding the
// file's lock is waited for a bounded time, then the call fails with SQLITE_BUSY.
#pragma once

#include <memory>
#include <vector>

#include <wx/string.h>
#include <wx/thread.h>
#include <wx/wxsqlite3.h>

#include "DatabaseRecord.h"
#include "IDatabaseChangedListener.h"
#include "IDatabaseCheckedChangedListener.h"

class Database {
 public:
  // Opens (creating when missing) <data directory>/<fileName> and creates the tables that
  // are missing (unless another program holds the file: Load does it then).
  explicit Database(const wxString& fileName);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Creates the tables that are missing and replaces the records with the rows of
  // Templates. After a failure no record is kept and IsLoaded is false.
  void Load();
  // True once a Load has read the file.
  bool IsLoaded() const { return loaded_; }
  // Stores a new model and appends its record; the record starts checked. A database not
  // loaded yet is loaded first (its records are needed to keep names apart).
  void Add(const wxString& templateId, const void* data, int size);
  // Deletes the row of Records[index] and the record. The index must be valid.
  void Remove(int index);
  // Empties both tables, in one transaction, and drops every record.
  void Clear();
  // Changes a record's check state and tells the checked-changed listener once per change.
  void SetChecked(int index, bool checked);

  const wxString& GetPath() const { return path_; }

  // How long each call waits for another program's lock on the file before it fails;
  // for the databases opened from then on. Tests shorten it.
  static void SetLockWaitMilliseconds(int milliseconds);
  static const int kDefaultLockWaitMilliseconds = 3000;
  // Another program held the file's lock past the wait.
  static bool IsLockFailure(const wxSQLite3Exception& failure);

 private:
  void CreateMissingTables();
  void ReadRecords();
  void NotifyChanged();

  wxString path_;
  bool loaded_ = false;

 public:
  std::vector<std::unique_ptr<DatabaseRecord>> Records;

 private:
  wxMutex mutex_;
  wxSQLite3Database database_;

 public:
  IDatabaseChangedListener* ChangedListener = nullptr;
  IDatabaseCheckedChangedListener* CheckedChangedListener = nullptr;
};
