/*
 * Tests the C++ model class directly: how it numbers instances, ties them to entries in its
 * recognition memory, refuses changes while an owner holds it, and clones itself. Models are
 * filled with the made-up instances of AddInstance, and InstanceIds gives the short list that
 * shows whether a call changed anything. Refusals arrive as exceptions, which Catch turns into a
 * code, message and parameter to compare. Saved blobs serve as the comparison of whole models.
 */
#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "ModelFixtures.h"
#include "Thrown.h"

using namespace EngineTest;

namespace {

// Keypoints without texture, not indexed, five keypoints: enough for tests that look at ids and
// locking rather than content.
const InstanceSpec kPlain = {true, false, 0, 5};

TEST(Model, NewModelIsEmptyUnlockedAndOfItsType) {
  ModelPtr m = NewModel();
  bool empty = false;
  m->IsEmpty(&empty);
  EXPECT_TRUE(empty);
  EXPECT_FALSE(m->IsLocked());
  EXPECT_EQ(0u, m->GetNextInstanceId());
  EXPECT_EQ(OBModelTypeOf(), m->GetHandle()->Type);
  EXPECT_EQ(m.get(), OBModel::FromHandle(m->GetHandle()));
  EXPECT_STREQ(L"OBModel", m->GetClass()->name);
  EXPECT_STREQ(L"OBModel", OBModelTypeOf()->Name);
  EXPECT_EQ(nullptr, OBModelTypeOf()->ParameterSupport);
  // The same 80 by 80 that Remember passes when it writes a patch.
  int32_t width = 0, height = 0;
  m->Memory().GetWindowSize(&width, &height);
  EXPECT_EQ(80, width);
  EXPECT_EQ(80, height);
  EXPECT_EQ(L"pValue", Catch([&] { m->IsEmpty(nullptr); }).param);
}

TEST(Model, IdsCountUpAndAreNotReusedUntilCleared) {
  ModelPtr m = NewModel();
  for (uint32_t i = 0; i < 3; ++i) AddInstance(m.get(), kPlain, i);
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), InstanceIds(m.get()));
  OBShape* outline = m->GetInstance(1)->shape;
  EXPECT_EQ(m->GetHandle(), outline->GetHandle()->Owner) << "an instance's outline is locked";

  m->RemoveInstance(0);
  EXPECT_EQ((std::vector<uint32_t>{1, 2}), InstanceIds(m.get()));
  EXPECT_EQ(outline, m->GetInstance(0)->shape) << "later instances move down";
  AddInstance(m.get(), kPlain, 9);
  EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), InstanceIds(m.get()));
  // This takes a position, not an id: in the list 1, 2, 3 position 1 holds id 2, which leaves 1
  // and 3.
  m->RemoveInstanceAt(1);
  EXPECT_EQ((std::vector<uint32_t>{1, 3}), InstanceIds(m.get()));

  m->Clear();
  bool empty = false;
  m->IsEmpty(&empty);
  EXPECT_TRUE(empty);
  EXPECT_EQ(NewModel()->Memory().GetEntryCount(), m->Memory().GetEntryCount()) << "only the root is left";
  AddInstance(m.get(), kPlain, 4);
  EXPECT_EQ((std::vector<uint32_t>{0}), InstanceIds(m.get()));
}

// Writes a textured patch into the model's memory under the instance id, as the
// learner does for an indexed instance.
void Remember(OBModel* model, int32_t id, int x) {
  // The picture is 200 wide and 120 high, so the 80 by 80 patch at y 20 fits for both x values in
  // use, 10 and 70 (70 + 80 = 150). The seed depends on x, which gives the two ids different
  // textures.
  cv::Mat picture(120, 200, CV_8UC1);
  cv::RNG(42 + x).fill(picture, cv::RNG::UNIFORM, 0, 255);
  model->Memory().SetImage(&picture, nullptr);
  model->Memory().Write(x, 20, 80, 80, &id);
}

TEST(Model, RemovalAndClearingDropTheMemoryEntriesOfTheirInstances) {
  ModelPtr m = NewModel();
  // A new model's memory has entries of its own, so later counts are compared with this one
  // instead of with zero.
  const uint32_t fresh = m->Memory().GetEntryCount();
  for (int32_t id = 0; id < 2; ++id) {
    // The entry is written before its instance exists. This works because a new model hands out
    // ids 0 and 1 in turn, matching the loop's id; removal finds the entries by that id.
    Remember(m.get(), id, 10 + 60 * id);
    AddInstance(m.get(), {true, false, 1, 3}, static_cast<uint32_t>(id));
  }
  const uint32_t both = m->Memory().GetEntryCount();
  ASSERT_GT(both, fresh);
  m->RemoveInstance(0);
  const uint32_t one = m->Memory().GetEntryCount();
  EXPECT_LT(one, both);
  EXPECT_GT(one, fresh);
  m->Clear();
  EXPECT_EQ(fresh, m->Memory().GetEntryCount());
}

TEST(Model, BadIdsAndIndicesAreRefusedAndChangeNothing) {
  ModelPtr m = NewModel();
  for (uint32_t i = 0; i < 3; ++i) AddInstance(m.get(), kPlain, i);
  // Leaves ids 0 and 2 at positions 0 and 1. Position 2 is then one past the end although id 2
  // exists, and id 1 is one that was used and given up.
  m->RemoveInstance(1);
  const struct {
    const char* what;
    std::function<void()> call;
    KResult code;
    const wchar_t* message;
  } cases[] = {
      {"index -1", [&] { m->RemoveInstanceAt(-1); }, K_E_INDEX_OUT_OF_RANGE, L"Access with index was out of range"},
      {"index count", [&] { m->RemoveInstanceAt(2); }, K_E_INDEX_OUT_OF_RANGE, L"Access with index was out of range"},
      {"removed id", [&] { m->RemoveInstance(1); }, K_E_ARGUMENT,
       L"The model has no instance with this id"},
      {"unknown id", [&] { m->RemoveInstance(77); }, K_E_ARGUMENT,
       L"The model has no instance with this id"},
      {"NULL outline", [&] { m->AddInstance(nullptr, nullptr, 0, nullptr, nullptr); }, K_E_ARGUMENT_NULL,
       L"pShape is NULL"},
  };
  for (const auto& c : cases) {
    const Thrown t = Catch(c.call);
    EXPECT_EQ(c.code, t.code) << c.what;
    EXPECT_EQ(c.message, t.message) << c.what;
    EXPECT_EQ((std::vector<uint32_t>{0, 2}), InstanceIds(m.get())) << c.what;
  }
  // The refused add did not use up an id: three were given out, so the next is still 3.
  EXPECT_EQ(3u, m->GetNextInstanceId());
}

TEST(Model, EveryChangeIsRefusedWhileAnOwnerHoldsIt) {
  EnginePtr engine = NewEngine();
  ModelPtr m = NewModel();
  AddInstance(m.get(), kPlain, 1);
  const Bytes blob = Save(m.get());
  engine->AddOwnedObject(m.get());
  ASSERT_TRUE(m->IsLocked());
  // A refused AddInstance throws before the helper releases its parts, so they are freed there.
  // The last case shows that the lock is checked before the arguments, since even a NULL blob
  // reports the lock.
  const std::function<void()> changes[] = {
      [&] { AddInstance(m.get(), kPlain, 2); },
      [&] { m->RemoveInstance(0); },
      [&] { m->RemoveInstanceAt(0); },
      [&] { m->Clear(); },
      [&] { m->Deserialize(blob.data(), static_cast<uint32_t>(blob.size())); },
      [&] { m->Deserialize(nullptr, 0); },
  };
  for (const auto& change : changes) {
    const Thrown t = Catch(change);
    EXPECT_EQ(K_E_INVALID_OPERATION, t.code);
    EXPECT_EQ(L"Model is locked", t.message);
    EXPECT_EQ((std::vector<uint32_t>{0}), InstanceIds(m.get()));
  }
  KObjectFree(m->GetHandle());  // ignored while owned
  EXPECT_EQ(blob, Save(m.get())) << "reading a locked model is allowed";
  // Undone before the model goes out of scope, which happens ahead of the engine because the model
  // was declared later.
  engine->RemoveOwnedObject(m.get());
  EXPECT_FALSE(m->IsLocked());
  m->RemoveInstance(0);
  EXPECT_EQ(0, m->GetInstanceCount());
}

TEST(Model, CloneIsAnEqualUnlockedCopy) {
  EnginePtr engine = NewEngine();
  ModelPtr m = NewModel();
  const InstanceSpec specs[] = {{true, true, 1, 4}, {true, false, 0, 7}, {false, true, 0, 0}};
  for (uint32_t i = 0; i < 3; ++i) AddInstance(m.get(), specs[i], 10 * i);
  // Leaves ids 0 and 2, one with both templates and indexed, one with texture alone. The next id
  // is 3 while the count is 2, so a clone that renumbered its instances or took the next id from
  // the count would be noticed.
  m->RemoveInstance(1);
  engine->AddOwnedObject(m.get());
  // Cloned while the engine holds the source, to show that the owner is not carried over to the
  // copy.
  ModelPtr copy(m->Clone());
  engine->RemoveOwnedObject(m.get());
  EXPECT_FALSE(copy->IsLocked());
  EXPECT_EQ(nullptr, copy->GetHandle()->Owner);
  EXPECT_EQ(InstanceIds(m.get()), InstanceIds(copy.get()));
  EXPECT_EQ(m->GetNextInstanceId(), copy->GetNextInstanceId());
  for (int32_t i = 0; i < m->GetInstanceCount(); ++i) {
    const OBModel::Node& a = *m->GetInstance(i);
    const OBModel::Node& b = *copy->GetInstance(i);
    // The outlines must be separate objects, since each model owns and locks its own.
    EXPECT_NE(a.shape, b.shape);
    EXPECT_EQ(a.shape->Points().size(), b.shape->Points().size());
    EXPECT_EQ(a.indexed, b.indexed);
    EXPECT_EQ(a.kmsfTemplate == nullptr, b.kmsfTemplate == nullptr);
    EXPECT_EQ(a.textureTemplate == nullptr, b.textureTemplate == nullptr);
  }
  EXPECT_EQ(Save(m.get()), Save(copy.get())) << "templates, outlines and memory alike";
}

}  // namespace
