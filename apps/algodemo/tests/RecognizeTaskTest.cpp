/*
 * Checks that RecognizeTask keeps the engine's models in step with the checked records of a
 * Database, and that recognition finds the stored box in a scene. The fixture learns one model
 * blob from box.png; a test stores it under one or more names, builds the task on the database and
 * compares the engine's model ids or the shapes found. Tests that change a check while the task is
 * alive, and expect it to react, first register the task as the database's CheckedChangedListener.
 */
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
#include "Thrown.h"
#include "wxKException.h"

namespace {

class Recognition : public AlgoTest::EngineTest {
 protected:
  void SetUp() override {
    AlgoTest::EngineTest::SetUp();
    box_ = AlgoTest::LoadPicture("box.png");
    scene_ = AlgoTest::LoadPicture("box_in_scene.png");
    // Skipping returns from SetUp and the test body does not run, but TearDown still does, with
    // the database and the task still null.
    if (!box_ || !scene_) GTEST_SKIP() << "box.png or box_in_scene.png not in the test data";
    database_ = std::make_unique<Database>("Orbiscan.db");
    blob_ = LearnBox();
  }
  // The task goes first: it was given plain pointers to the database and the scene, and ending it
  // takes its models out of the engine, which the base class has yet to tear down. The database
  // may still hold the task as its listener, so no check may change between the two resets.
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
    // The tests count the engine's models from zero, so the one used for learning has to go. The
    // model object itself remains and is saved below.
    EngineRemoveModel(kLearningModelId);
    // The first call only asks for the size, so that the buffer can be allocated before the second
    // call fills it.
    uint32_t size = 0;
    EXPECT_GE(OBModelGetSize(model->GetHandle(), &size), 0);
    std::vector<unsigned char> blob(size);
    EXPECT_GE(OBModelSaveToMemoryEx(model->GetHandle(), blob.data(), size, &size), 0);
    return blob;
  }
  void Store(const char* name) { database_->Add(name, blob_.data(), static_cast<int>(blob_.size())); }
  // Sorted, so that the engine's own order does not matter; expected lists must therefore be given
  // in ascending order. The engine is not asked when there are no models, as an empty vector has
  // no buffer to pass.
  std::vector<uint32_t> EngineIds() {
    std::vector<uint32_t> ids(static_cast<size_t>(EngineModelCount()));
    if (!ids.empty()) {
      EXPECT_GE(OBEngineGetModelIds(g_engine->GetHandle(), ids.data()), 0);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // The caller does not own the list. A later GetShapes replaces it, so read what is needed before
  // asking again.
  ShapeList* RecogniseScene() {
    task_->SetImage(0, scene_.get());
    return task_->GetShapes();
  }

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
  // The score is cut to a whole number for the label, not rounded.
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
  // The unchecked record still has its slot in the task, hence 1 here, but no model in the engine,
  // hence 0 below.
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
  // Checking the record again brings its model back under the id its slot had before.
  database_->SetChecked(1, true);
  EXPECT_EQ(EngineIds(), (std::vector<uint32_t>{first, second, third}));

  // Removing a record (unchecked first, as the frame does) and reloading keeps the
  // remaining checked records, in their new order, under new ids.
  database_->SetChecked(0, false);
  database_->SetChecked(1, false);
  // With box and crate unchecked, removing crate moves carton from index 2 to 1. After the reload
  // slot 0 is the unchecked box and slot 1 is carton, the only model in the engine.
  database_->Remove(1);
  task_->ReloadModels();
  EXPECT_EQ(task_->GetModelCount(), 2);
  EXPECT_EQ(EngineIds(), (std::vector<uint32_t>{task_->GetSlotId(1)}));
  EXPECT_EQ(RecogniseScene()->Items.front()->Label.BeforeFirst(' '), "carton");
}

TEST_F(Recognition, ACorruptBlobLeavesTheEngineEmpty) {
  Store("box");
  const unsigned char garbage[] = {1, 2, 3, 4, 5, 6, 7, 8};
  database_->Add("broken", garbage, sizeof garbage);
  Store("late");
  // The broken record sits between two good ones, so the failure comes partway through loading. A
  // constructor that throws gets no destructor call, so it has to take out the models it has
  // already added itself.
  EXPECT_TRUE(KTest::CatchThrown<Kestrel::wxKException>([&] { RecognizeTask failing(1, database_.get()); }));
  EXPECT_EQ(EngineModelCount(), 0);

  // The next task is not refused for ids left behind.
  database_->Remove(1);
  task_ = std::make_unique<RecognizeTask>(1, database_.get());
  EXPECT_EQ(EngineModelCount(), 2);
  // Both remaining records hold the same blob, so the one box in the scene is reported once for
  // each.
  EXPECT_EQ(RecogniseScene()->Items.size(), 2u);
}

TEST_F(Recognition, EndingTheTaskEmptiesTheEngine) {
  Store("box");
  task_ = std::make_unique<RecognizeTask>(1, database_.get());
  EXPECT_EQ(EngineModelCount(), 1);
  task_.reset();
  EXPECT_EQ(EngineModelCount(), 0);
}

}  // namespace
