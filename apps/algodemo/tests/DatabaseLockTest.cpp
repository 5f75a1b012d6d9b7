// The main window while another program holds Orbiscan.db locked (a second connection
// inside BEGIN IMMEDIATE or EXCLUSIVE, as a sqlite3 shell would): the window waits a
// bounded time, says which file is locked and what was not done, keeps running, changes
// nothing the file does not hold and reads the file again once it is free.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/checklst.h>
#include <wx/stopwatch.h>
#include <wx/textdlg.h>
#include <wx/wxsqlite3.h>

#include "BoxPictures.h"
#include "Database.h"
#include "GuiTest.h"
#include "MainWindowFixture.h"
#include "OBView.h"
#include "ShapeItem.h"
#include "ShapeList.h"
#include "SqliteTool.h"
#include "TestData.h"
#include "TourDriving.h"

namespace {

using Frm = OBSampleFrm;

// The wait the tests give a lock. A command must answer before the default wait would
// have ended: its own work around the wait takes up to a second or more under the
// sanitizers on a busy machine, so that is the bound that tells the two apart. That
// the lock is waited for once is the database's own test.
const int kLockWait = 300;
const int kAnswerBound = Database::kDefaultLockWaitMilliseconds;

// Another program's connection holding the file's write lock until Release.
class LockHolder {
 public:
  LockHolder(const std::string& file, const char* begin) {
    other_.Open(wxString::FromUTF8(file.c_str()));
    other_.ExecuteUpdate(begin);
  }
  ~LockHolder() { Release(); }
  void Release() {
    if (!other_.IsOpen()) return;
    other_.ExecuteUpdate("ROLLBACK");
    other_.Close();
  }

 private:
  wxSQLite3Database other_;
};

class LockedDatabase : public AlgoTest::MainWindowTest {
 protected:
  void SetUp() override {
    AlgoTest::MainWindowTest::SetUp();
    Database::SetLockWaitMilliseconds(kLockWait);
  }
  void TearDown() override {
    AlgoTest::MainWindowTest::TearDown();
    Database::SetLockWaitMilliseconds(Database::kDefaultLockWaitMilliseconds);
  }
  std::string File() const { return DataFile("Orbiscan.db"); }
  wxString Locked(const wxString& notDone) const {
    return "The model database " + wxString::FromUTF8(File().c_str()) + " is locked by another program: " + notDone;
  }
  void StoreModels(const std::vector<const char*>& names) {
    const unsigned char blob[] = {1, 2, 3};
    Database database("Orbiscan.db");
    for (const char* name : names) database.Add(name, blob, sizeof blob);
  }
  std::string Rows() const { return AlgoTest::Sqlite(File(), "SELECT TemplateId FROM Templates ORDER BY Id;"); }

  // Every dialog's text; message boxes confirmed, questions answered Yes, the model's
  // name entered as "rice"; a screenshot of the first lock message.
  std::vector<wxString> texts_;
  Tour::DialogAnswerer answer_{[this](wxDialog* dialog) {
    texts_.push_back(Tour::DialogText(dialog));
    if (texts_.back().Contains("is locked by another program") && !screenshot_) {
      screenshot_ = true;
      KGuiTest::SaveScreenshot(screen_);
    }
    if (dynamic_cast<wxTextEntryDialog*>(dialog)) {
      Tour::EnterTextAndConfirm(dialog, "rice");
      return;
    }
    dialog->EndModal(dialog->GetTitle() == "Message" ? wxID_OK : wxID_YES);
  }};
  bool screenshot_ = false;
  std::string screen_ = "algodemo-database-locked";
};

// At start-up the window opens without the models it cannot read, says so once, and
// reads them at the next Recognize after the lock has gone.
TEST_F(LockedDatabase, AtStartUpTheWindowOpensWithoutTheModelsAndReadsThemLater) {
  struct Case {
    const char* name;
    std::vector<const char*> models;  // none: a fresh file, without its tables yet
    const char* begin;
  } cases[] = {
      {"fresh file, write lock", {}, "BEGIN IMMEDIATE"},
      {"models, exclusive lock", {"basmati"}, "BEGIN EXCLUSIVE"},
  };
  screen_ = "algodemo-database-locked-at-start-up";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    texts_.clear();
    if (!c.models.empty()) StoreModels(c.models);
    LockHolder lock(File(), c.begin);
    // Not timed: building the window under the sanitizers can take longer than any
    // lock wait on a cold start. How long a lock is waited for is the database's test.
    Frm* frame = Open();
    ASSERT_NE(frame, nullptr) << "the program ended";
    ASSERT_EQ(texts_.size(), 1u);
    EXPECT_EQ(texts_[0], Locked("no models were read. The program goes on without them and reads the file again "
                                "at the next Recognize, Add or Remove."));
    EXPECT_EQ(frame->GetModelList()->GetCount(), 0u);
    EXPECT_TRUE(frame->IsShown());

    lock.Release();
    EnterMode(Frm::PENDING_RECOGNIZE, WritePictures(1));
    ASSERT_NE(frame->GetTask(), nullptr);
    ASSERT_EQ(frame->GetModelList()->GetCount(), c.models.size());
    if (!c.models.empty()) EXPECT_EQ(frame->GetModelList()->GetString(0), c.models[0]);
    EXPECT_EQ(AlgoTest::Sqlite(File(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;"),
              "Images\nTemplates\n");
    for (size_t i = 1; i < texts_.size(); i++)
      EXPECT_TRUE(texts_[i].StartsWith("Model \"")) << "only the damaged-model notice may follow: " << texts_[i];
    Discard();
    wxRemoveFile(wxString::FromUTF8(File().c_str()));
  }
}

// Remove, Clear and Add under the lock: each says what was not done after the wait set,
// and the list, its check marks and the file stay as they were; learning goes
// on, and its model is added once the lock has gone.
TEST_F(LockedDatabase, RemoveClearAndAddChangeNothingAndSaySo) {
  std::unique_ptr<Kestrel::Images::wxKImage> box = AlgoTest::LoadPicture("box.png");
  if (!box) GTEST_SKIP() << "box.png not in the test data";
  StoreModels({"box", "basmati"});
  Frm* frame = Open();
  wxCheckListBox* list = frame->GetModelList();
  ASSERT_EQ(list->GetCount(), 2u);
  LockHolder lock(File(), "BEGIN IMMEDIATE");

  struct Step {
    int command;
    const char* notDone;
  } steps[] = {{Frm::ID_REMOVE_FROM_DATABASE, "the model \"box\" was not removed."},
               {Frm::ID_CLEAR_DATABASE, "no model was removed."}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.notDone);
    texts_.clear();
    list->SetSelection(0);
    wxStopWatch watch;
    frame->ProcessCommand(step.command);
    EXPECT_LT(watch.Time(), kAnswerBound) << "not the wait set for the lock";
    ASSERT_EQ(texts_.size(), 2u);
    EXPECT_EQ(texts_[1], Locked(step.notDone));
    ASSERT_EQ(list->GetCount(), 2u);
    EXPECT_TRUE(list->IsChecked(0) && list->IsChecked(1)) << "a model left recognition while still listed";
    EXPECT_TRUE(frame->GetDatabase().Records[0]->Checked);
    EXPECT_EQ(Rows(), "box\nbasmati\n");
  }

  // Learning the box, then Add: refused, and the learning goes on.
  const std::string picture = KTest::DataFile("box.png");
  wxArrayString pictures;
  pictures.Add(wxString::FromUTF8(picture.c_str()));
  EnterMode(Frm::PENDING_LEARN, pictures);
  ShapeList* shapes = frame->GetView()->GetShapes();
  ASSERT_NE(shapes, nullptr);
  shapes->Items.push_back(
      std::make_unique<ShapeItem>(0, 0.0, ShapeItem::CreateShape(AlgoTest::InsetOutline(*box, 5)), true));
  texts_.clear();
  frame->ProcessCommand(Frm::ID_ADD_TO_DATABASE);
  ASSERT_EQ(texts_.size(), 2u) << "the name, then the refusal";
  EXPECT_EQ(texts_[1], Locked("the model \"rice\" was not saved. It is still being learned: add it again later."));
  EXPECT_NE(frame->GetTask(), nullptr) << "the learning ended";
  EXPECT_EQ(frame->GetTitle(), Frm::IdleTitle + " - Learn");
  EXPECT_EQ(list->GetCount(), 2u);

  lock.Release();
  texts_.clear();
  frame->ProcessCommand(Frm::ID_ADD_TO_DATABASE);
  EXPECT_EQ(texts_.size(), 1u) << "only the name asked";
  EXPECT_EQ(frame->GetTask(), nullptr);
  ASSERT_EQ(list->GetCount(), 3u);
  EXPECT_EQ(list->GetString(2), "rice");
  EXPECT_EQ(Rows(), "box\nbasmati\nrice\n");
}

}  // namespace
