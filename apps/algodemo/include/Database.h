// The model database: every learned model, kept between runs in an SQLite file in the
// data directory, mirrored in memory as an array of records in the order read or added.
// Every SQL failure reaches the caller as wxSQLite3Exception; nothing is caught here.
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
  // Opens (creating when missing) <data directory>/<fileName> and creates the tables
  // that are missing.
  explicit Database(const wxString& fileName);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Replaces the records with the rows of Templates.
  void Load();
  // Stores a new model and appends its record; the record starts checked.
  void Add(const wxString& templateId, const void* data, int size);
  // Deletes the row of Records[index] and the record. The index must be valid.
  void Remove(int index);
  // Empties both tables, in one transaction, and drops every record.
  void Clear();
  // Changes a record's check state and tells the checked-changed listener once per change.
  void SetChecked(int index, bool checked);

  const wxString& GetPath() const { return path_; }

 private:
  void CreateMissingTables();
  void NotifyChanged();

  wxString path_;

 public:
  std::vector<std::unique_ptr<DatabaseRecord>> Records;

 private:
  wxMutex mutex_;
  wxSQLite3Database database_;

 public:
  IDatabaseChangedListener* ChangedListener = nullptr;
  IDatabaseCheckedChangedListener* CheckedChangedListener = nullptr;
};
