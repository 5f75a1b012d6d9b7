// The learning task on the real engine and a real database file: learning when a
// picture is left, proposals on the next picture, Delete, Mark as Invalid and Reload,
// and Finish with its dialogs answered as a user would.
#include <gtest/gtest.h>

#include <deque>
#include <utility>
#include <memory>
#include <vector>

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include "AppEngine.h"
#include "OBEngine.h"
#include "OBLrn.h"
#include "OBModel.h"
#include "BoxPictures.h"
#include "DialogAnswers.h"
#include "EngineFixture.h"
#include "EngineModels.h"
#include "LearnTask.h"
#include "Options.h"
#include "SqliteTool.h"

namespace {

using Kestrel::Orbiscan::wxOBModel;

const char* const kCancel = "<cancel>";

void PressButton(wxDialog* dialog, int id) {
  wxWindow* button = dialog->FindWindow(id);
  ASSERT_NE(button, nullptr) << "no button " << id;
  wxCommandEvent click(wxEVT_BUTTON, id);
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
}

// Answers Finish's dialogs as a user would: each identifier dialog gets the next entry
// typed and OK (or Cancel), the save question the given button, every message OK.
class User {
 public:
  User(std::deque<wxString> identifiers, int saveAnswer = wxID_YES)
      : identifiers_(std::move(identifiers)), saveAnswer_(saveAnswer), answers_([this](wxDialog* d) { Answer(d); }) {}
  const std::vector<wxString>& Texts() const { return answers_.Texts; }
  std::vector<wxString> Messages() const {
    std::vector<wxString> messages;
    for (const wxString& text : answers_.Texts)
      if (text != "Enter identifier for the model:" && text != "Do you want to save the model?") messages.push_back(text);
    return messages;
  }
  std::vector<wxString> InitialTexts;

 private:
  void Answer(wxDialog* dialog) {
    if (auto* entry = dynamic_cast<wxTextEntryDialog*>(dialog)) {
      EXPECT_EQ(entry->GetTitle(), "Enter ID");
      InitialTexts.push_back(entry->GetValue());
      if (identifiers_.empty() || identifiers_.front() == kCancel) {
        if (!identifiers_.empty()) identifiers_.pop_front();
        PressButton(dialog, wxID_CANCEL);
        return;
      }
      for (wxWindow* child : dialog->GetChildren())
        if (auto* text = dynamic_cast<wxTextCtrl*>(child)) text->SetValue(identifiers_.front());
      identifiers_.pop_front();
      PressButton(dialog, wxID_OK);
      return;
    }
    if (dialog->GetTitle() == "Model close") {
      dialog->EndModal(saveAnswer_);
      return;
    }
    EXPECT_EQ(dialog->GetTitle(), "Message");
    dialog->EndModal(wxID_OK);
  }

  std::deque<wxString> identifiers_;
  int saveAnswer_;
  AlgoTest::DialogAnswers answers_;
};

std::vector<unsigned char> BlobOf(const wxOBModel& model) {
  std::vector<unsigned char> blob(model.GetSize());
  blob.resize(model.SaveToMemory(blob.data(), static_cast<uint32_t>(blob.size())));
  return blob;
}

// A learning task over [box.png, box_in_scene.png] with the model database in a fresh
// data directory.
class Learning : public AlgoTest::EngineTest {
 protected:
  void SetUp() override {
    AlgoTest::EngineTest::SetUp();
    g_options = Options();
    pictures_[0] = AlgoTest::LoadPicture("box.png");
    pictures_[1] = AlgoTest::LoadPicture("box_in_scene.png");
    if (!pictures_[0] || !pictures_[1]) GTEST_SKIP() << "box.png or box_in_scene.png not in the test data";
    database_ = std::make_unique<Database>("Orbiscan.db");
    task_ = std::make_unique<LearnTask>(2, database_.get());
  }
  void TearDown() override {
    task_.reset();
    database_.reset();
    AlgoTest::EngineTest::TearDown();
  }
  ShapeList* Show(int index) {
    task_->SetImage(index, pictures_[index].get());
    return task_->GetShapes();
  }
  // Shows box.png and outlines the box as a user would.
  ShapeItem* OutlineTheBox() {
    ShapeList* list = Show(0);
    list->Items.push_back(std::make_unique<ShapeItem>(
        0, 0.0, ShapeItem::CreateShape(AlgoTest::InsetOutline(*pictures_[0], 5)), true));
    list->Selected = list->Items.back().get();
    return list->Selected;
  }
  // Whether the model has the instance: taking it out of an unlocked copy tells.
  bool HasInstance(int32_t id) {
    HKObject copy = nullptr;
    EXPECT_GE(OBModelClone(task_->GetModel()->GetHandle(), &copy), 0);
    const bool present = OBLrnRemoveInstance(g_engine->GetHandle(), copy, static_cast<uint32_t>(id)) >= 0;
    KObjectFree(copy);
    return present;
  }
  // Outlines the box, shows the scene (learning the box), shows the box again (learning
  // the scene's proposal); returns the two items, both learned.
  std::pair<ShapeItem*, ShapeItem*> LearnBoxAndProposal() {
    ShapeItem* box = OutlineTheBox();
    ShapeList* scene = Show(1);
    EXPECT_EQ(scene->Items.size(), 1u);
    ShapeItem* proposal = scene->Items.empty() ? nullptr : scene->Items.front().get();
    Show(0);
    return {box, proposal};
  }
  std::string DatabaseFile() const { return DataFile("Orbiscan.db"); }

  std::unique_ptr<Kestrel::Images::wxKImage> pictures_[2];
  std::unique_ptr<Database> database_;
  std::unique_ptr<LearnTask> task_;
};

TEST_F(Learning, FinishingAnEmptyModel) {
  Show(0);
  {
    User user({});
    EXPECT_FALSE(task_->Finish(nullptr, false));
    EXPECT_EQ(user.Texts(), std::vector<wxString>{"Model is empty. Please add at least one shape to model."});
  }
  User user({});
  EXPECT_TRUE(task_->Finish(nullptr, true));
  EXPECT_TRUE(user.Texts().empty());
  EXPECT_TRUE(database_->Records.empty());
}

TEST_F(Learning, LeavingAPictureLearnsItAndTheNextGetsAProposedOutline) {
  OutlineTheBox();
  EXPECT_EQ(EngineModelCount(), 0) << "an empty model stays out of the engine";
  ShapeList* scene = Show(1);
  EXPECT_FALSE(task_->GetModel()->IsEmpty());
  EXPECT_EQ(EngineModelCount(), 1);
  ASSERT_EQ(scene->Items.size(), 1u);
  const ShapeItem& proposed = *scene->Items.front();
  EXPECT_EQ(scene->Selected, &proposed);
  EXPECT_TRUE(proposed.Modified);
  EXPECT_EQ(proposed.Id, 0);
  EXPECT_EQ(proposed.Score, 0.0);
  EXPECT_TRUE(proposed.Label.empty());
  EXPECT_LT(AlgoTest::DistanceToSceneReference(proposed.GetPoints()), 10.0);

  // Moving on learns the proposal too, as a second instance; the box's own outline
  // stays as it was.
  ShapeList* box = Show(0);
  ASSERT_EQ(box->Items.size(), 1u);
  const ShapeItem& boxOutline = *box->Items.front();
  EXPECT_FALSE(boxOutline.Modified);
  EXPECT_FALSE(proposed.Modified);
  EXPECT_NE(proposed.Id, boxOutline.Id);
  EXPECT_TRUE(HasInstance(boxOutline.Id) && HasInstance(proposed.Id));
}

TEST_F(Learning, DeleteAndBackspaceTakeTheSelectedOutlineAndItsInstanceOut) {
  const auto [box, proposal] = LearnBoxAndProposal();
  ASSERT_NE(proposal, nullptr);
  const int32_t boxId = box->Id, proposalId = proposal->Id;
  auto key = [](int code) {
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = code;
    return event;
  };
  ShapeList* list = task_->GetShapes();
  list->SelectFirst();
  wxKeyEvent other = key('X'), del = key(WXK_DELETE), back = key(WXK_BACK);
  EXPECT_FALSE(task_->OnKey(other));
  EXPECT_EQ(list->Items.size(), 1u);
  EXPECT_TRUE(task_->OnKey(del));
  EXPECT_TRUE(list->Items.empty());
  EXPECT_FALSE(HasInstance(boxId));
  EXPECT_TRUE(HasInstance(proposalId));
  EXPECT_FALSE(task_->OnKey(del)) << "nothing selected: the key goes on";

  // The scene keeps its learned outline; Backspace takes the model's last instance, and
  // the empty model leaves the engine.
  list = Show(1);
  ASSERT_EQ(list->Items.size(), 1u);
  list->SelectFirst();
  EXPECT_TRUE(task_->OnKey(back));
  EXPECT_TRUE(task_->GetModel()->IsEmpty());
  EXPECT_EQ(EngineModelCount(), 0);
}

TEST_F(Learning, MarkAsInvalidEmptiesThePictureUntilReloadProposesAgain) {
  ShapeItem* box = OutlineTheBox();
  ShapeList* scene = Show(1);
  const int32_t boxId = box->Id;
  ASSERT_EQ(scene->Items.size(), 1u);
  task_->MarkInvalid();  // the proposal was never learned: the model keeps the box
  EXPECT_EQ(task_->GetShapes(), scene);
  EXPECT_TRUE(scene->Invalid);
  EXPECT_TRUE(scene->Items.empty()) << "no proposals on an invalid picture";
  EXPECT_TRUE(HasInstance(boxId));

  task_->Reload();
  EXPECT_FALSE(scene->Invalid);
  ASSERT_EQ(scene->Items.size(), 1u);
  EXPECT_EQ(scene->Selected, scene->Items.front().get());

  // On the box, Mark as Invalid takes its learned outline out of the model; the
  // scene's outline, learned on the way, stays.
  ShapeItem* reproposed = scene->Items.front().get();
  Show(0);
  const int32_t sceneId = reproposed->Id;
  task_->MarkInvalid();
  EXPECT_FALSE(HasInstance(boxId));
  EXPECT_TRUE(HasInstance(sceneId));
  EXPECT_EQ(EngineModelCount(), 1);
}

TEST_F(Learning, TheIdentifierIsAskedUntilItIsNewAndNotEmpty) {
  const std::vector<unsigned char> stored = {1, 2, 3};
  database_->Add("box", stored.data(), 3);
  OutlineTheBox();
  User user({"", "box", "Box"});
  EXPECT_TRUE(task_->Finish(nullptr, false));
  EXPECT_EQ(user.Messages(), (std::vector<wxString>{
                                 "Empty identifier is not allowed.",
                                 "Model with such identifier already exist. Please enter a different one."}));
  EXPECT_EQ(user.InitialTexts, (std::vector<wxString>{"New ID", "New ID", "New ID"}));
  ASSERT_EQ(database_->Records.size(), 2u);
  EXPECT_EQ(database_->Records[1]->TemplateId, "Box");
  EXPECT_EQ(AlgoTest::Sqlite(DatabaseFile(), "SELECT COUNT(*) FROM Templates;"), "2\n");
  const wxMemoryBuffer& blob = database_->Records[1]->Template;
  const std::vector<unsigned char> model = BlobOf(*task_->GetModel());
  EXPECT_EQ(std::vector<unsigned char>(static_cast<const unsigned char*>(blob.GetData()),
                                       static_cast<const unsigned char*>(blob.GetData()) + blob.GetDataLen()),
            model);
}

TEST_F(Learning, CancelAndNoStoreNothing) {
  OutlineTheBox();
  {
    User user({kCancel});
    EXPECT_FALSE(task_->Finish(nullptr, false));
  }
  {
    User user({}, wxID_CANCEL);
    EXPECT_FALSE(task_->Finish(nullptr, true));
    EXPECT_EQ(user.Texts(), std::vector<wxString>{"Do you want to save the model?"});
  }
  User user({}, wxID_NO);
  EXPECT_TRUE(task_->Finish(nullptr, true));
  EXPECT_TRUE(database_->Records.empty());
  EXPECT_EQ(AlgoTest::Sqlite(DatabaseFile(), "SELECT COUNT(*) FROM Templates;"), "0\n");
  EXPECT_EQ(EngineModelCount(), 1) << "the task still holds its model until it is destroyed";
  task_.reset();
  EXPECT_EQ(EngineModelCount(), 0);
}

// A successful generalisation replaces the task's model, in the engine too, so that a
// cancelled "Enter ID" leaves the generalised model for the next pictures.
TEST_F(Learning, AGeneralisedModelBecomesTheTasksModelAlsoWhenTheSaveIsCancelled) {
  g_options.UseGeneralization = true;
  // The box outlined twice: generalisation keeps one of the two instances.
  OutlineTheBox();
  ShapeList* box = Show(0);
  box->Items.push_back(std::make_unique<ShapeItem>(
      0, 0.0, ShapeItem::CreateShape(AlgoTest::InsetOutline(*pictures_[0], 5)), true));
  Show(1);
  Show(0);  // nothing is pending any more
  const std::vector<unsigned char> learned = BlobOf(*task_->GetModel());
  int32_t status = 0;
  std::unique_ptr<wxOBModel> once(g_engine->GetLearning()->GeneralizeModel(task_->GetModel(), &status));
  ASSERT_EQ(status, 1);
  const std::vector<unsigned char> generalisedOnce = BlobOf(*once);
  ASSERT_NE(generalisedOnce, learned) << "generalisation changes the model";
  const wxOBModel* before = task_->GetModel();
  {
    User user({kCancel});
    EXPECT_FALSE(task_->Finish(nullptr, false));
  }
  EXPECT_NE(task_->GetModel(), before);
  EXPECT_EQ(BlobOf(*task_->GetModel()), generalisedOnce) << "the task keeps the generalised model";
  ASSERT_EQ(EngineModelCount(), 1);
  uint32_t id = 0;
  ASSERT_GE(OBEngineGetModelIds(g_engine->GetHandle(), &id), 0);
  EXPECT_EQ(id, kLearningModelId);

  // Saved later, the stored blob is the task's model as that Finish left it.
  User user({"box"});
  EXPECT_TRUE(task_->Finish(nullptr, false));
  ASSERT_EQ(database_->Records.size(), 1u);
  const wxMemoryBuffer& blob = database_->Records[0]->Template;
  EXPECT_EQ(std::vector<unsigned char>(static_cast<const unsigned char*>(blob.GetData()),
                                       static_cast<const unsigned char*>(blob.GetData()) + blob.GetDataLen()),
            BlobOf(*task_->GetModel()));
}

// A task whose generalisation reports a chosen status.
class RefusingGeneralization : public LearnTask {
 public:
  RefusingGeneralization(Database* database, int32_t status) : LearnTask(2, database), status_(status) {}

 protected:
  wxOBModel* GeneralizeModel(wxOBModel*, int32_t* status) override {
    *status = status_;
    return nullptr;
  }

 private:
  int32_t status_;
};

TEST_F(Learning, AFailedGeneralisationIsNamedAndTheModelStoredAsItWas) {
  g_options.UseGeneralization = true;
  const struct {
    int32_t status;
    const char* message;
  } cases[] = {{5, "Failed to generalize model: model is empty"},
               {2, "Failed to generalize model: generalization failed"}};
  for (const auto& c : cases) {
    task_ = std::make_unique<RefusingGeneralization>(database_.get(), c.status);
    OutlineTheBox();
    Show(1);
    const wxString name = wxString::Format("box %d", c.status);
    User user({name});
    EXPECT_TRUE(task_->Finish(nullptr, false));
    EXPECT_EQ(user.Messages(), std::vector<wxString>{c.message});
    const wxMemoryBuffer& blob = database_->Records.back()->Template;
    EXPECT_EQ(database_->Records.back()->TemplateId, name);
    EXPECT_EQ(std::vector<unsigned char>(static_cast<const unsigned char*>(blob.GetData()),
                                         static_cast<const unsigned char*>(blob.GetData()) + blob.GetDataLen()),
              BlobOf(*task_->GetModel()));
  }
}

TEST_F(Learning, ADatabaseFailureKeepsTheTaskAndItsModel) {
  ShapeItem* box = OutlineTheBox();
  AlgoTest::Sqlite(DatabaseFile(),
                   "CREATE TRIGGER refuse BEFORE INSERT ON Templates BEGIN SELECT RAISE(FAIL, 'disk full'); END;");
  ShapeList* scene = Show(1);
  ASSERT_EQ(scene->Items.size(), 1u);
  User user({"box"});
  EXPECT_FALSE(task_->Finish(nullptr, false)) << "the task must not end";
  ASSERT_EQ(user.Messages().size(), 1u);
  EXPECT_TRUE(user.Messages()[0].StartsWith("Database error: ")) << user.Messages()[0];
  EXPECT_TRUE(user.Messages()[0].Contains("disk full")) << user.Messages()[0];
  EXPECT_TRUE(user.Messages()[0].EndsWith("the model \"box\" was not saved. It is still being learned: add it again later."))
      << user.Messages()[0];
  EXPECT_TRUE(database_->Records.empty());
  EXPECT_EQ(EngineModelCount(), 1) << "the model is still in the engine for the next picture";
  EXPECT_TRUE(HasInstance(box->Id) && HasInstance(scene->Items.front()->Id));
}

}  // namespace
