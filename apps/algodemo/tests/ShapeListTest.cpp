#include <gtest/gtest.h>

#include <memory>

#include "AppEngine.h"
#include "BoxPictures.h"
#include "EngineFixture.h"
#include "EngineModels.h"
#include "OBLrn.h"
#include "OBModel.h"
#include "ShapeList.h"
#include "Thrown.h"
#include "wxKException.h"

namespace {

using AlgoTest::InsetOutline;
using AlgoTest::Rectangle;

class ShapeListLearning : public AlgoTest::EngineTest {
 protected:
  void SetUp() override {
    AlgoTest::EngineTest::SetUp();
    box_ = AlgoTest::LoadPicture("box.png");
    if (!box_) GTEST_SKIP() << "box.png not in the test data";
    model_.reset(EngineCreateModel());
  }
  void TearDown() override {
    // An added model belongs to the engine and is not freed with its wrapper: take it out
    // first, as the learning task does when it ends.
    if (g_engine) EngineClearModels();
    model_.reset();
    box_.reset();
    AlgoTest::EngineTest::TearDown();
  }
  ShapeItem* Add(const std::vector<wxPoint>& outline) {
    Kestrel::Orbiscan::wxOBShape* shape = ShapeItem::CreateShape(outline);
    EXPECT_NE(shape, nullptr);
    list_.Items.push_back(std::make_unique<ShapeItem>(0, 0.0, shape, true));
    return list_.Items.back().get();
  }
  bool ModelEmpty() {
    KBool empty = 0;
    EXPECT_GE(OBModelIsEmpty(model_->GetHandle(), &empty), 0);
    return empty != 0;
  }
  // Whether the model still has the instance: removing it from an unlocked copy tells.
  bool HasInstance(int32_t id) {
    HKObject copy = nullptr;
    EXPECT_GE(OBModelClone(model_->GetHandle(), &copy), 0);
    const bool present = OBLrnRemoveInstance(g_engine->GetHandle(), copy, static_cast<uint32_t>(id)) >= 0;
    KObjectFree(copy);
    return present;
  }
  // The model is in the engine's list exactly while it has instances.
  void ExpectEngineMatchesModel() { EXPECT_EQ(EngineModelCount(), ModelEmpty() ? 0 : 1); }

  std::unique_ptr<Kestrel::Images::wxKImage> box_;
  std::unique_ptr<Kestrel::Orbiscan::wxOBModel> model_;
  ShapeList list_;
};

TEST_F(ShapeListLearning, RemovingALearnedItemTakesExactlyItsInstanceOut) {
  ShapeItem* whole = Add(InsetOutline(*box_, 5));
  ShapeItem* inner = Add(InsetOutline(*box_, 30));
  list_.Learn(model_.get(), box_.get());
  ASSERT_EQ(list_.Items.size(), 2u);
  const int32_t wholeId = whole->Id, innerId = inner->Id;
  EXPECT_NE(wholeId, innerId);
  EXPECT_FALSE(whole->Modified || whole->NeedsUpdate || inner->Modified);
  EXPECT_TRUE(HasInstance(wholeId) && HasInstance(innerId));
  ExpectEngineMatchesModel();

  list_.SelectFirst();
  list_.RemoveSelected(model_.get(), kLearningModelId);
  EXPECT_FALSE(HasInstance(wholeId));
  EXPECT_TRUE(HasInstance(innerId));
  EXPECT_EQ(list_.Selected, inner);
  ExpectEngineMatchesModel();

  list_.RemoveSelected(model_.get(), kLearningModelId);
  EXPECT_TRUE(list_.Items.empty());
  EXPECT_EQ(list_.Selected, nullptr);
  EXPECT_TRUE(ModelEmpty());
  ExpectEngineMatchesModel();
  list_.RemoveSelected(model_.get(), kLearningModelId);  // empty: nothing to do, no engine call
  EXPECT_EQ(list_.Selected, nullptr);
}

TEST_F(ShapeListLearning, AChangedItemIsRelearnedUnderANewId) {
  ShapeItem* item = Add(InsetOutline(*box_, 5));
  list_.Learn(model_.get(), box_.get());
  const int32_t first = item->Id;
  item->Translate(2, 1);
  EXPECT_TRUE(item->Modified && item->NeedsUpdate);
  list_.Learn(model_.get(), box_.get());
  ASSERT_EQ(list_.Items.size(), 1u);
  EXPECT_NE(item->Id, first);
  EXPECT_FALSE(HasInstance(first));
  EXPECT_TRUE(HasInstance(item->Id));
  ExpectEngineMatchesModel();
  // Nothing pending: the model still leaves the engine and comes back.
  list_.Learn(model_.get(), box_.get());
  ExpectEngineMatchesModel();
}

TEST_F(ShapeListLearning, ARefusedItemDisappearsAndTheOthersKeepTheirIds) {
  ShapeItem* kept = Add(InsetOutline(*box_, 5));
  list_.Learn(model_.get(), box_.get());
  const int32_t keptId = kept->Id;
  // A featureless sliver outside the picture cannot be learned.
  list_.Selected = Add(Rectangle(5000, 5000, 5004, 5004));
  ShapeItem* second = Add(InsetOutline(*box_, 30));
  list_.Learn(model_.get(), box_.get());
  EXPECT_EQ(list_.Selected, kept) << "a refused selected item hands the selection to the first";
  ASSERT_EQ(list_.Items.size(), 2u);
  EXPECT_EQ(list_.Items.front().get(), kept);
  EXPECT_EQ(list_.Items.back().get(), second);
  EXPECT_EQ(kept->Id, keptId);
  EXPECT_TRUE(HasInstance(second->Id));
  ExpectEngineMatchesModel();
}

TEST_F(ShapeListLearning, AFailingLearningCallKeepsTheOutlinesPending) {
  ShapeItem* learned = Add(InsetOutline(*box_, 5));
  list_.Learn(model_.get(), box_.get());
  const int32_t learnedId = learned->Id;
  ShapeItem* fresh = Add(InsetOutline(*box_, 30));
  // Learning refuses to go on without a picture.
  auto refusal = KTest::CatchThrown<Kestrel::wxKException>([&] { list_.Learn(model_.get(), nullptr); });
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->GetMessage(), "pImage is NULL");
  EXPECT_TRUE(fresh->Modified);
  EXPECT_EQ(fresh->Id, 0);
  EXPECT_EQ(learned->Id, learnedId);
  ExpectEngineMatchesModel();
  // Removing the outline that was never learned touches no instance.
  list_.Selected = fresh;
  list_.RemoveSelected(model_.get(), kLearningModelId);
  EXPECT_TRUE(HasInstance(learnedId));
  ExpectEngineMatchesModel();
  // Learned again with a picture, it gets its instance.
  fresh = Add(InsetOutline(*box_, 30));
  list_.Learn(model_.get(), box_.get());
  EXPECT_FALSE(fresh->Modified);
  EXPECT_TRUE(HasInstance(fresh->Id));
}

}  // namespace
