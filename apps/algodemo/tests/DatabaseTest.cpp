/*
 * Runs Database against a real Orbiscan.db in each test's own data directory. A test changes the
 * models through the Database object, then checks the result twice: in the object's Records, and
 * in the file as the separate Sqlite helper reads it. The same helper prepares the awkward cases,
 * such as rows with chosen ids, triggers that refuse a statement or a table without its columns,
 * while a second connection plays the locking program. Where notifications are counted, the
 * listener is attached after the set-up, so the models added there do not count. The failure tests
 * look for an exception, no notification, and the state that must survive it.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <wx/stopwatch.h>
#include <wx/wxsqlite3.h>

#include "Database.h"
#include "DataDirectoryFixture.h"
#include "SqliteTool.h"

using AlgoTest::Sqlite;

namespace {

// SQLite keeps the text of a CREATE TABLE statement in sqlite_master, and the first test compares
// these strings with it. Even a change of spacing between this text and the one Database uses
// fails that test.
const char* const kTemplatesSql =
    "CREATE TABLE Templates (Id INTEGER PRIMARY KEY, TemplateId TEXT NOT NULL, "
    "Template BLOB NOT NULL, Thumbnail BLOB)";
// TemplateId is an INTEGER here, although the column of the same name in Templates holds text.
const char* const kImagesSql =
    "CREATE TABLE Images (Id INTEGER PRIMARY KEY, TemplateId INTEGER NOT NULL, "
    "BiometricType INTEGER NOT NULL, RecordIndex INTEGER NOT NULL, GenIndex INTEGER NOT NULL, "
    "FrameIndex INTEGER NOT NULL, Image BLOB NOT NULL)";

// The count must be exactly 1 after a change that worked, however many SQL statements it took, and
// 0 after one that failed.
class CountingChanged : public IDatabaseChangedListener {
 public:
  void OnDatabaseChanged() override { ++calls; }
  int calls = 0;
};

// Keeps the arguments in the order of the calls, so one comparison finds a missing, doubled or
// misplaced notification.
class RecordingChecked : public IDatabaseCheckedChangedListener {
 public:
  void OnCheckedChanged(int index, bool checked) override { calls.emplace_back(index, checked); }
  std::vector<std::pair<int, bool>> calls;
};

// Follows the order of Records, so a comparison with the result checks the order as well as the
// names.
std::vector<wxString> Names(const Database& db) {
  std::vector<wxString> names;
  for (const auto& record : db.Records) names.push_back(record->TemplateId);
  return names;
}

class DatabaseFile : public AlgoTest::DataDirectoryTest {
 protected:
  std::string File() const { return DataFile("Orbiscan.db"); }
  // A model blob with the bytes that text handling would break: NUL, 0xFF, a quote.
  std::vector<unsigned char> Blob(unsigned char seed) const {
    // Seed 0x11 gives 11 00 FF 27 7F 4B, since 0x11 ^ 0x5A is 0x4B. The last byte depends on the
    // seed too, so a blob cut at the NUL shows. The cast is needed because ^ yields an int, which
    // the braces would refuse to narrow.
    return {seed, 0x00, 0xFF, '\'', 0x7F, static_cast<unsigned char>(seed ^ 0x5A)};
  }
  // The length goes along explicitly because the blob contains a NUL.
  void AddModel(Database& db, const wxString& name, unsigned char seed) {
    const auto blob = Blob(seed);
    db.Add(name, blob.data(), static_cast<int>(blob.size()));
  }
};

TEST_F(DatabaseFile, MissingFileIsCreatedInTheDataDirectoryWithBothTables) {
  Database db("Orbiscan.db");
  EXPECT_EQ(std::string(db.GetPath().utf8_str()), File());
  EXPECT_TRUE(db.Records.empty());
  EXPECT_EQ(Sqlite(File(), "SELECT sql FROM sqlite_master WHERE type = 'table' ORDER BY name"),
            std::string(kImagesSql) + "\n" + kTemplatesSql + "\n");
}

TEST_F(DatabaseFile, ExistingTablesAreKeptAndAMissingImagesTableIsAdded) {
  // Only Templates exists beforehand, so opening has to add Images without touching the row with
  // id 7.
  Sqlite(File(), std::string(kTemplatesSql) + "; INSERT INTO Templates VALUES(7, 'cup', x'0102', NULL);");
  {
    // The block closes this Database before the file is looked at from outside.
    Database db("Orbiscan.db");
    db.Load();
    ASSERT_EQ(db.Records.size(), 1u);
    EXPECT_EQ(db.Records[0]->Id, 7);
  }
  EXPECT_EQ(Sqlite(File(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
            "Images\nTemplates\n");
  // Opening a complete file again changes nothing.
  const std::string before = Sqlite(File(), "SELECT sql FROM sqlite_master; SELECT * FROM Templates;");
  { Database db("Orbiscan.db"); }
  EXPECT_EQ(Sqlite(File(), "SELECT sql FROM sqlite_master; SELECT * FROM Templates;"), before);
}

TEST_F(DatabaseFile, LoadReadsEveryRowOnceWithNullsAsEmpty) {
  {
    // Opening the file creates the tables that the INSERTs below rely on.
    Database db("Orbiscan.db");
    db.Load();
    EXPECT_TRUE(db.Records.empty());
  }
  // Another writer may leave a row the schema allows only through a rebuilt table; the
  // reader turns NULLs into 0 and "" rather than failing.
  Sqlite(File(),
         "INSERT INTO Templates VALUES(3, 'mug', x'AA00BB', NULL);"
         "INSERT INTO Templates VALUES(9, 'box', x'CC', NULL);");
  Database db("Orbiscan.db");
  db.Load();
  // The second Load must replace the records: appending would leave four instead of two.
  db.Load();
  ASSERT_EQ(db.Records.size(), 2u);
  EXPECT_EQ(db.Records[0]->Id, 3);
  EXPECT_EQ(db.Records[0]->TemplateId, "mug");
  ASSERT_EQ(db.Records[0]->Template.GetDataLen(), 3u);
  EXPECT_EQ(static_cast<unsigned char*>(db.Records[0]->Template.GetData())[1], 0x00);
  EXPECT_EQ(static_cast<unsigned char*>(db.Records[0]->Template.GetData())[2], 0xBB);
  EXPECT_EQ(db.Records[1]->TemplateId, "box");
  EXPECT_TRUE(db.Records[0]->Checked) << "stored models take part in recognition after a start";
}

TEST_F(DatabaseFile, AddStoresTheBytesUnderTheRowIdSqliteAssigned) {
  // The identifier goes in as a bound value: quotes and SQL in it are just text.
  const wxString awkward = wxString::FromUTF8("it's; DROP TABLE Templates; --  \xC3\xBC");
  // For a row without an id SQLite takes the largest id plus one, so the old row 41 makes the new
  // one 42. An id guessed from the number of records would be 2 and would fail below.
  Sqlite(File(), std::string(kTemplatesSql) + "; INSERT INTO Templates VALUES(41, 'old', x'00', NULL);");
  Database db("Orbiscan.db");
  db.Load();
  CountingChanged changed;
  db.ChangedListener = &changed;
  AddModel(db, awkward, 0x11);
  EXPECT_EQ(changed.calls, 1);
  ASSERT_EQ(db.Records.size(), 2u);
  EXPECT_EQ(db.Records[1]->Id, 42);
  EXPECT_TRUE(db.Records[1]->Checked);
  EXPECT_EQ(Sqlite(File(), "SELECT Id, TemplateId, hex(Template), Thumbnail IS NULL FROM Templates WHERE Id = 42"),
            "42|it's; DROP TABLE Templates; --  \xC3\xBC|1100FF277F4B|1\n");

  // A second object on the same file shows that the model was stored, not only kept in the first
  // object's Records.
  Database reopened("Orbiscan.db");
  reopened.Load();
  ASSERT_EQ(reopened.Records.size(), 2u);
  EXPECT_EQ(reopened.Records[1]->Id, 42);
  EXPECT_EQ(reopened.Records[1]->TemplateId, awkward);
  EXPECT_EQ(reopened.Records[1]->Template.GetDataLen(), 6u);
}

TEST_F(DatabaseFile, RemoveDeletesOnlyItsRowAndKeepsTheOrder) {
  Database db("Orbiscan.db");
  for (const char* name : {"a", "b", "c", "d"}) AddModel(db, name, 1);
  CountingChanged changed;
  db.ChangedListener = &changed;
  // Remove takes a position in Records, not a row id: 1 is "b", whose id in this fresh table is 2.
  db.Remove(1);
  EXPECT_EQ(changed.calls, 1);
  EXPECT_EQ(Names(db), (std::vector<wxString>{"a", "c", "d"}));
  EXPECT_EQ(Sqlite(File(), "SELECT TemplateId FROM Templates ORDER BY Id"), "a\nc\nd\n");
}

TEST_F(DatabaseFile, RemoveOfARowIdAboveThirtyTwoBitsDeletesThatRowAlone) {
  // With a row above 2^31 - 1, SQLite numbers every later row above it too; a cut id
  // (2147483648 -> -2147483648, 4294967297 -> 1) would delete another row or none.
  Sqlite(File(), std::string(kTemplatesSql) +
                     "; INSERT INTO Templates VALUES(1, 'low', x'01', NULL);"
                     "INSERT INTO Templates VALUES(-2147483648, 'negative', x'02', NULL);"
                     "INSERT INTO Templates VALUES(4294967297, 'high', x'03', NULL);");
  Database db("Orbiscan.db");
  db.Load();
  AddModel(db, "next", 4);
  // SQLite returns the rows in row id order.
  ASSERT_EQ(Names(db), (std::vector<wxString>{"negative", "low", "high", "next"}));
  EXPECT_EQ(db.Records[3]->Id, 4294967298LL);
  // Position 2 is "high" with id 4294967297. Cut to 32 bits that is 1, and "low" would go instead.
  db.Remove(2);
  EXPECT_EQ(Sqlite(File(), "SELECT Id, TemplateId FROM Templates ORDER BY Id"),
            "-2147483648|negative\n1|low\n4294967298|next\n");
  // "next" has moved up to position 2. Its id 4294967298 would be cut to 2, which no row has, so
  // the row would stay in the file.
  db.Remove(2);
  EXPECT_EQ(Sqlite(File(), "SELECT TemplateId FROM Templates ORDER BY Id"), "negative\nlow\n");
  EXPECT_EQ(Names(db), (std::vector<wxString>{"negative", "low"}));
}

TEST_F(DatabaseFile, ClearEmptiesBothTablesIncludingForeignImageRows) {
  Database db("Orbiscan.db");
  AddModel(db, "a", 1);
  AddModel(db, "b", 2);
  // This row comes from another connection, and Database has no record of it; Clear must empty the
  // table all the same.
  Sqlite(File(), "INSERT INTO Images VALUES(NULL, 1, 2, 3, 4, 5, x'00');");
  CountingChanged changed;
  db.ChangedListener = &changed;
  db.Clear();
  EXPECT_EQ(changed.calls, 1);
  EXPECT_TRUE(db.Records.empty());
  EXPECT_EQ(Sqlite(File(), "SELECT count(*) FROM Templates; SELECT count(*) FROM Images;"), "0\n0\n");
}

TEST_F(DatabaseFile, AClearWhoseSecondDeleteFailsChangesNothing) {
  Database db("Orbiscan.db");
  AddModel(db, "a", 1);
  AddModel(db, "b", 2);
  // The trigger fires once for each deleted row, so Images needs a row for the delete to fail.
  // ABORT undoes only the failing statement; the models already deleted come back only if both
  // deletes share one transaction that is rolled back.
  Sqlite(File(),
         "INSERT INTO Images VALUES(NULL, 1, 2, 3, 4, 5, x'00');"
         "CREATE TRIGGER keep BEFORE DELETE ON Images BEGIN SELECT RAISE(ABORT, 'kept'); END;");
  CountingChanged changed;
  db.ChangedListener = &changed;
  EXPECT_THROW(db.Clear(), wxSQLite3Exception);
  EXPECT_EQ(changed.calls, 0);
  EXPECT_EQ(Names(db), (std::vector<wxString>{"a", "b"}));
  EXPECT_EQ(Sqlite(File(), "SELECT count(*) FROM Templates; SELECT count(*) FROM Images;"), "2\n1\n");
  // The connection is usable afterwards: no transaction was left open.
  AddModel(db, "c", 3);
  EXPECT_EQ(Sqlite(File(), "SELECT count(*) FROM Templates"), "3\n");
}

TEST_F(DatabaseFile, SqlFailuresReachTheCallerAndLeaveTheRecords) {
  Database db("Orbiscan.db");
  AddModel(db, "a", 1);
  Sqlite(File(),
         "CREATE TRIGGER noadd BEFORE INSERT ON Templates BEGIN SELECT RAISE(ABORT, 'no'); END;"
         "CREATE TRIGGER nodel BEFORE DELETE ON Templates BEGIN SELECT RAISE(ABORT, 'no'); END;");
  CountingChanged changed;
  db.ChangedListener = &changed;
  // The trigger refuses the INSERT, so "b" must not appear in Records either: a record may only
  // follow a stored row.
  EXPECT_THROW(AddModel(db, "b", 2), wxSQLite3Exception);
  EXPECT_THROW(db.Remove(0), wxSQLite3Exception);
  EXPECT_EQ(changed.calls, 0);
  EXPECT_EQ(Names(db), (std::vector<wxString>{"a"}));

  // A query that cannot run leaves no records: they were emptied before it.
  Sqlite(File(), "DROP TRIGGER noadd; DROP TRIGGER nodel; DROP TABLE Templates; CREATE TABLE Templates (Id INTEGER);");
  // The new Templates table has an Id column alone, without the names and blobs a model is read
  // from.
  EXPECT_THROW(db.Load(), wxSQLite3Exception);
  EXPECT_TRUE(db.Records.empty());
}

// Another program's lock is waited for a bounded time, once; the failed read keeps
// nothing, and the next change reads the file first once it is free.
TEST_F(DatabaseFile, ALockedFileIsWaitedForABoundedTimeAndReadOnceFree) {
  Sqlite(File(), std::string(kTemplatesSql) + "; " + kImagesSql + "; INSERT INTO Templates VALUES(7, 'cup', x'01', NULL);");
  // The wait is a setting of the class, not of one object, so the end of the test puts the default
  // back for the tests after it.
  Database::SetLockWaitMilliseconds(200);
  wxSQLite3Database other;
  other.Open(wxString::FromUTF8(File().c_str()));
  // EXCLUSIVE keeps readers out as well. Under IMMEDIATE, with SQLite's default rollback journal,
  // Load could still read the file.
  other.ExecuteUpdate("BEGIN EXCLUSIVE");
  wxStopWatch opening;
  Database db("Orbiscan.db");
  EXPECT_LT(opening.Time(), 200) << "opening waited too: the load that follows waits again";
  wxStopWatch watch;
  try {
    db.Load();
    ADD_FAILURE() << "read through another program's lock";
  } catch (const wxSQLite3Exception& failure) {
    EXPECT_TRUE(Database::IsLockFailure(failure)) << failure.GetMessage();
  }
  // The bounds are loose around the 200 ms set: the lower one shows that the lock was waited for
  // at all, the upper one that the wait ended.
  EXPECT_GE(watch.Time(), 150);
  EXPECT_LT(watch.Time(), 2000);
  EXPECT_FALSE(db.IsLoaded());
  EXPECT_TRUE(db.Records.empty());
  // While the file has not been read, Add has to read it first, so it fails on the same lock and
  // keeps no record of "mug".
  EXPECT_THROW(AddModel(db, "mug", 2), wxSQLite3Exception);
  EXPECT_TRUE(db.Records.empty());

  other.ExecuteUpdate("ROLLBACK");
  other.Close();
  // The records now come from the file before the new model is added, which is why "cup" stands in
  // front of "mug".
  AddModel(db, "mug", 2);
  EXPECT_TRUE(db.IsLoaded());
  EXPECT_EQ(Names(db), (std::vector<wxString>{"cup", "mug"}));
  EXPECT_EQ(Sqlite(File(), "SELECT TemplateId FROM Templates ORDER BY Id"), "cup\nmug\n");
  Database::SetLockWaitMilliseconds(Database::kDefaultLockWaitMilliseconds);
}

TEST_F(DatabaseFile, AFileThatIsNotADatabaseFailsToOpen) {
  FILE* file = fopen(File().c_str(), "wb");
  ASSERT_NE(file, nullptr);
  fputs("this is no SQLite file, only text long enough to be read as a header......", file);
  fclose(file);
  // SQLite does not check a file's header until it first reads the file, so an exception here
  // means that the constructor already does.
  EXPECT_THROW(Database("Orbiscan.db"), wxSQLite3Exception);
}

TEST_F(DatabaseFile, SetCheckedNotifiesOncePerChange) {
  Database db("Orbiscan.db");
  AddModel(db, "a", 1);
  AddModel(db, "b", 2);
  RecordingChecked listener;
  db.CheckedChangedListener = &listener;
  // Both models start checked. Setting 1 to true is therefore silent, setting it to false
  // notifies, and repeating that is silent again. Three calls remain: (1, false), (0, false) and
  // (1, true).
  const struct {
    int index;
    bool checked;
    bool notifies;
  } steps[] = {{1, true, false}, {1, false, true}, {1, false, false}, {0, false, true}, {1, true, true}};
  std::vector<std::pair<int, bool>> expected;
  for (const auto& step : steps) {
    db.SetChecked(step.index, step.checked);
    if (step.notifies) expected.emplace_back(step.index, step.checked);
    EXPECT_EQ(db.Records[step.index]->Checked, step.checked);
  }
  EXPECT_EQ(listener.calls, expected);
  // Check marks live in memory only.
  EXPECT_EQ(Sqlite(File(), "SELECT count(*) FROM Templates"), "2\n");
}

}  // namespace
