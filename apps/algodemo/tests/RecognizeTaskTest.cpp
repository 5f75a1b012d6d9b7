#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "AppEngine.h"
#include "BoxPictures.h"
#include "Database.h"
#include "EngineFixture.h"
#include "EngineModels.h"
#include "OBEngine.h"
#include "OBModel.h"
#include "RecognizeTask.h"
#include "ShapeList.h"
#include "SqliteTool.h"
#include "wxKException.h"

namespace {

class Recognition : public AlgoTest::EngineTest {
 protected:
  void SetUp() override {
    AlgoTest::EngineTest::SetUp();
    box_ = AlgoTest::LoadPicture("box.png");
    scene_ = AlgoTest::LoadPicture("box_in_scene.png");
    if (!box_ || !scene_) GTEST_SKIP() << "box.png or box_in_scene.png not in the test data";
    database_ = std::make_unique<Database>("Orbiscan.db");
    blob_ = LearnBox();
  }
  void TearDown() override {
    task_.reset();
    database_.reset();
    scene_.reset();
    box_.reset();
    AlgoTest::EngineTest::TearDown();
  }
  // Learns "box" as a user would, outlining the picture inset by 5 pixels, and returns
  // the model blob the learning task would store.
  std::vector<unsigned char> LearnBox() {
    std::unique_ptr<Kestrel::Orbiscan::wxOBModel> model(EngineCreateModel());
    ShapeList list;
    list.Items.push_back(
        std::make_unique<ShapeItem>(0, 0.0, ShapeItem::CreateShape(AlgoTest::InsetOutline(*box_, 5)), true));
    list.Learn(model.get(), box_.get());
    EXPECT_EQ(list.Items.size(), 1u);
    EngineRemoveModel(kLearningModelId);
    uint32_t size = 0;
    EXPECT_GE(OBModelGetSize(model->GetHandle(), &size), 0);
    std::vector<unsigned char> blob(size);
    EXPECT_GE(OBModelSaveToMemoryEx(model->GetHandle(), blob.data(), size, &size), 0);
    return blob;
  }
  void Store(const char* name) { database_->Add(name, blob_.data(), static_cast<int>(blob_.size())); }
  std::vector<uint32_t> EngineIds() {
    std::vector<uint32_t> ids(static_cast<size_t>(EngineModelCount()));
    if (!ids.empty()) {
      EXPECT_GE(OBEngineGetModelIds(g_engine->GetHandle(), ids.data()), 0);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  ShapeList* RecogniseScene() {
    task_->SetImage(0, scene_.get());
    return task_->GetShapes();
  }

  std::string DatabaseFile() const { return DataFile("Orbiscan.db"); }

  std::unique_ptr<Kestrel::Images::wxKImage> box_, scene_;
  std::unique_ptr<Database> database_;
  std::vector<unsigned char> blob_;
  std::unique_ptr<RecognizeTask> task_;
};

TEST_F(Recognition, TheStoredBoxIsFoundWhereTheReferencePutsIt) {
  Store("box");
  task_ = std::make_unique<RecognizeTask>(1, database_.get());
  database_->CheckedChangedListener = task_.get();
  ShapeList* shapes = RecogniseScene();
  ASSERT_EQ(shapes->Items.size(), 1u);
  const ShapeItem& found = *shapes->Items.front();
  EXPECT_EQ(found.Label, wxString::Format("box (%d)", static_cast<int>(found.Score)));
  EXPECT_GT(found.Score, 0);
  EXPECT_FALSE(found.Modified);
  EXPECT_EQ(found.Id, 0);

  EXPECT_LT(AlgoTest::DistanceToSceneReference(found.GetPoints()), 10.0);

  // Asked again, recognition runs again and its list replaces the first.
  ShapeList* again = task_->GetShapes();
  EXPECT_EQ(again->Items.size(), 1u);
  ShapeList* last = task_->GetShapes();
  ASSERT_EQ(last->Items.size(), 1u);

  // The items own their outlines: a model change, which replaces every result the
  // engine wrapper holds, leaves the outline shown as it was.
  const ShapeItem& shown = *last->Items.front();
  const std::vector<wxPoint> before = shown.GetPoints();
  EXPECT_TRUE(shown.Shape->IsClaimed());
  database_->SetChecked(0, false);
  EXPECT_EQ(EngineModelCount(), 0);
  EXPECT_EQ(shown.GetPoints(), before);
}

TEST_F(Recognition, UncheckedRecordsAreNotInTheEngineAndGiveNoShapes) {
  Store("box");
  database_->SetChecked(0, false);
  task_ = std::make_unique<RecognizeTask>(1, database_.get());
  EXPECT_EQ(task_->GetModelCount(), 1);
  EXPECT_EQ(EngineModelCount(), 0);
  EXPECT_TRUE(RecogniseScene()->Items.empty());
}

TEST_F(Recognition, ACheckTogglesExactlyItsSlotsModel) {
  Store("box");
  Store("crate");
  Store("carton");
  task_ = std::make_unique<RecognizeTask>(1, database_.get());
  database_->CheckedChangedListener = task_.get();
  const uint32_t first = task_->GetSlotId(0), second = task_->GetSlotId(1), third = task_->GetSlotId(2);
  EXPECT_NE(first, kLearningModelId);
  EXPECT_EQ(EngineIds(), (std::vector<uint32_t>{first, second, third}));
  database_->SetChecked(1, false);
  EXPECT_EQ(EngineIds(), (std::vector<uint32_t>{first, third}));
  database_->SetChecked(1, true);
  EXPECT_EQ(EngineIds(), (std::vector<uint32_t>{first, second, third}));

  // Removing a record (unchecked first, as the frame does) and reloading keeps the
  // remaining checked records, in their new order, under new ids.
  database_->SetChecked(0, false);
  database_->SetChecked(1, false);
  database_->Remove(1);
  task_->ReloadModels();
  EXPECT_EQ(task_->GetModelCount(), 2);
  EXPECT_EQ(EngineIds(), (std::vector<uint32_t>{task_->GetSlotId(1)}));
  EXPECT_EQ(RecogniseScene()->Items.front()->Label.BeforeFirst(' '), "carton");
}

// A Template row cut short by another program costs only its own model, checked or
// not: it is named with the engine's reason and left out, the others recognise, and
// the row stays in the file as it was.
TEST_F(Recognition, ADamagedTemplateRowCostsOnlyItsOwnModel) {
  for (const bool checked : {true, false}) {
    SCOPED_TRACE(checked ? "damaged model checked" : "damaged model unchecked");
    task_.reset();
    database_->Clear();
    Store("box");
    Store("broken");
    Store("late");
    AlgoTest::Sqlite(DatabaseFile(), "UPDATE Templates SET Template = substr(Template, 1, 40) WHERE TemplateId = 'broken';");
    const std::string damagedRow = AlgoTest::Sqlite(DatabaseFile(), "SELECT hex(Template) FROM Templates WHERE TemplateId = 'broken';");
    database_->Load();
    for (int i = 0; i < 3; ++i) database_->SetChecked(i, i != 1 || checked);

    task_ = std::make_unique<RecognizeTask>(1, database_.get());
    database_->CheckedChangedListener = task_.get();
    ASSERT_EQ(task_->GetDamagedModels().size(), 1u);
    EXPECT_EQ(task_->GetDamagedModels()[0].name, "broken");
    EXPECT_EQ(task_->GetDamagedModels()[0].reason, "Unexpected end of stream");
    EXPECT_EQ(task_->DescribeDamagedModels(),
              "Model \"broken\" is damaged and was left out of recognition: Unexpected end of stream");
    EXPECT_EQ(task_->GetModelCount(), 3);
    EXPECT_EQ(EngineIds(), (std::vector<uint32_t>{task_->GetSlotId(0), task_->GetSlotId(2)}));
    std::vector<wxString> found;
    for (const auto& item : RecogniseScene()->Items) found.push_back(item->Label.BeforeFirst(' '));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<wxString>{"box", "late"}));

    // Its check mark changes nothing in the engine; a reload leaves it out again.
    database_->SetChecked(1, !checked);
    database_->SetChecked(1, checked);
    EXPECT_EQ(EngineModelCount(), 2);
    task_->ReloadModels();
    EXPECT_EQ(task_->GetDamagedModels().size(), 1u);
    EXPECT_EQ(EngineModelCount(), 2);
    task_.reset();
    database_->CheckedChangedListener = nullptr;
    EXPECT_EQ(AlgoTest::Sqlite(DatabaseFile(), "SELECT hex(Template) FROM Templates WHERE TemplateId = 'broken';"),
              damagedRow);
    EXPECT_EQ(AlgoTest::Sqlite(DatabaseFile(), "SELECT COUNT(*) FROM Templates;"), "3\n");
  }
}

TEST_F(Recognition, EndingTheTaskEmptiesTheEngine) {
  Store("box");
  task_ = std::make_unique<RecognizeTask>(1, database_.get());
  EXPECT_EQ(EngineModelCount(), 1);
  task_.reset();
  EXPECT_EQ(EngineModelCount(), 0);
}

}  // namespace
