/*
 * Exercises the list of models that an engine keeps under ids chosen by the caller, from adding
 * through removal and clearing to the engine's own end. Most steps read the list back through Ids
 * and compare it with the positions of the models and their matching details. TrackerStarted
 * lowers the flag that NeedsReconfigure reports, so calling it just before a step shows whether
 * that step asked for a restart. A model is locked from the moment it is added until the engine
 * gives it back, and the tests check both ends of that span.
 */
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "ModelFixtures.h"
#include "Thrown.h"

using namespace EngineTest;

namespace {

const InstanceSpec kPlain = {true, false, 0, 3};

// The instance count doubles as a fingerprint: tests that give models different counts can tell
// which one sits at a position.
ModelPtr ModelWith(int instances) {
  ModelPtr m = NewModel();
  for (int i = 0; i < instances; ++i) AddInstance(m.get(), kPlain, static_cast<uint32_t>(i));
  return m;
}

std::vector<uint32_t> Ids(const OBEngine* e) {
  // The call with a null buffer only asks for the count; the second call fills the buffer and must
  // answer the same count.
  std::vector<uint32_t> ids(static_cast<size_t>(e->GetModelIds(nullptr)));
  EXPECT_EQ(static_cast<int32_t>(ids.size()), e->GetModelIds(ids.data()));
  return ids;
}

TEST(EngineModelList, IdsKeepTheOrderOfAdditionAndPositionsFollowRemovals) {
  // Models outlive the engine, which gives them back when it goes.
  ModelPtr a = ModelWith(1), b = ModelWith(2), c = ModelWith(3);
  EnginePtr e = NewEngine();
  e->AddModel(a.get(), 7);
  e->AddModel(b.get(), 3);
  e->AddModel(c.get(), 5);
  // 7, 3, 5 is neither ascending nor descending, so a list sorted by id would fail here.
  EXPECT_EQ((std::vector<uint32_t>{7, 3, 5}), Ids(e.get()));
  EXPECT_EQ(3, e->GetModelCount());
  ASSERT_EQ(3u, e->MatchingDetailLists().size());
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(e->Models()[i]->GetInstanceCount(), e->MatchingDetailLists()[i]->instanceCount);
    // Starts at -1 so that the expected 0 must have been written by the call.
    int32_t similarity = -1;
    e->MatchingDetailLists()[i]->GetSimilarity(&similarity);
    EXPECT_EQ(0, similarity);
  }
  EXPECT_TRUE(a->IsLocked());
  EXPECT_EQ(e->GetHandle(), b->GetHandle()->Owner);

  // Lowers the restart flag, so that finding it raised below can only come from the removal.
  e->TrackerStarted();
  e->RemoveModel(3);
  EXPECT_TRUE(e->NeedsReconfigure());
  EXPECT_FALSE(b->IsLocked());
  EXPECT_EQ((std::vector<uint32_t>{7, 5}), Ids(e.get()));
  // With position 1 gone, c moves from position 2 to 1, and its details with 3 instances must move
  // along; b had 2.
  EXPECT_EQ(c.get(), e->Models()[1]);
  EXPECT_EQ(3, e->MatchingDetailLists()[1]->instanceCount) << "the details moved with their model";
  e->RemoveModel(5);  // found at its new position
  EXPECT_FALSE(c->IsLocked());
  EXPECT_EQ((std::vector<uint32_t>{7}), Ids(e.get()));
}

TEST(EngineModelList, TheExtremeIdsAreOrdinaryAndDistinct) {
  ModelPtr a = ModelWith(1), b = ModelWith(1);
  EnginePtr e = NewEngine();
  // The largest uint32 has the same bits as a signed -1, so code that used -1 or 0 to mean "no id"
  // would fail in this test.
  e->AddModel(a.get(), 4294967295u);
  e->AddModel(b.get(), 0);
  EXPECT_EQ((std::vector<uint32_t>{4294967295u, 0}), Ids(e.get()));
  e->RemoveModel(4294967295u);
  EXPECT_EQ((std::vector<uint32_t>{0}), Ids(e.get()));
  EXPECT_EQ(b.get(), e->Models()[0]);
}

TEST(EngineModelList, AdditionsAreCheckedInOrder) {
  ModelPtr added = ModelWith(1), elsewhere = ModelWith(1), empty = NewModel(), fresh = ModelWith(2);
  EnginePtr e = NewEngine(), other = NewEngine();
  e->AddModel(added.get(), 1);
  other->AddModel(elsewhere.get(), 9);
  // The flag stays lowered through the five refusals and the empty model below, so one check after
  // them covers them all.
  e->TrackerStarted();
  // Some rows carry two faults to fix which check wins: elsewhere with id 1 is both locked and
  // under a used id, and the id is reported.
  const struct {
    const char* what;
    OBModel* model;
    uint32_t id;
    bool withStatus;
    KResult code;
    const wchar_t* message;
  } cases[] = {
      {"used id before the lock", elsewhere.get(), 1, true, K_E_INVALID_OPERATION, L"Specified modelID is already used"},
      {"used id before emptiness", empty.get(), 1, false, K_E_INVALID_OPERATION, L"Specified modelID is already used"},
      {"same model again", added.get(), 2, true, K_E_INVALID_OPERATION, L"The model is already added"},
      {"held by another engine", elsewhere.get(), 2, false, K_E_INVALID_OPERATION, L"The model is already added"},
      {"empty without status", empty.get(), 2, false, K_E_ARGUMENT, L"Model is empty"},
  };
  for (const auto& c : cases) {
    // Starting from 0 tells a status that was written, 1 even though the call then throws, from a
    // call that was given none.
    int32_t status = 0;
    const Thrown t = Catch([&] { c.withStatus ? e->AddModel(c.model, c.id, &status) : e->AddModel(c.model, c.id); });
    EXPECT_EQ(c.code, t.code) << c.what;
    EXPECT_EQ(c.message, t.message) << c.what;
    EXPECT_EQ(c.withStatus ? 1 : 0, status) << c.what << ": the status is written before the checks";
    EXPECT_EQ((std::vector<uint32_t>{1}), Ids(e.get())) << c.what;
  }
  int32_t status = 0;
  // Given a status pointer, an empty model is reported as 5 instead of being thrown as in the last
  // row.
  e->AddModel(empty.get(), 2, &status);
  EXPECT_EQ(5, status);
  EXPECT_FALSE(empty->IsLocked());
  EXPECT_FALSE(e->NeedsReconfigure()) << "an empty model changes nothing";
  // Id 2 is still free although several attempts above used it, so a failed addition does not
  // reserve its id.
  e->AddModel(fresh.get(), 2, &status);
  EXPECT_EQ(1, status);
  EXPECT_TRUE(e->NeedsReconfigure());
  EXPECT_EQ((std::vector<uint32_t>{1, 2}), Ids(e.get()));
}

TEST(EngineModelList, RemovalOfAnUnknownIdIsRefused) {
  ModelPtr a = ModelWith(1);
  EnginePtr e = NewEngine();
  e->AddModel(a.get(), 3);
  e->RemoveModel(3);
  // Id 3 was held once and 4 never was; both get the same refusal.
  for (uint32_t id : {3u, 4u}) {
    const Thrown t = Catch([&] { e->RemoveModel(id); });
    EXPECT_EQ(K_E_ARGUMENT, t.code);
    EXPECT_EQ(L"No model is held under modelID", t.message);
    EXPECT_EQ(L"modelID", t.param);
  }
}

TEST(EngineModelList, AnAddedModelIsLockedUntilGivenBack) {
  ModelPtr a = ModelWith(2), b = ModelWith(1);
  EnginePtr e = NewEngine();
  e->AddModel(a.get(), 1);
  e->AddModel(b.get(), 2);
  EXPECT_EQ(2, a->GetInstanceCount());
  const Thrown t = Catch([&] { e->RemoveInstance(a.get(), 0); });
  EXPECT_EQ(K_E_INVALID_OPERATION, t.code);
  EXPECT_EQ(L"Model is locked", t.message);

  e->TrackerStarted();
  e->ClearModels();
  EXPECT_TRUE(e->NeedsReconfigure());
  EXPECT_EQ(0, e->GetModelCount());
  EXPECT_TRUE(e->MatchingDetailLists().empty());
  EXPECT_FALSE(a->IsLocked());
  EXPECT_FALSE(b->IsLocked());
  // The same call that was refused above succeeds now that clearing has released the lock.
  e->RemoveInstance(a.get(), 0);
  EXPECT_EQ(1, a->GetInstanceCount());
  e->TrackerStarted();
  e->ClearModels();
  EXPECT_TRUE(e->NeedsReconfigure()) << "even with nothing to clear";
}

TEST(EngineModelList, FreeingTheEngineGivesEveryModelBack) {
  ModelPtr a = ModelWith(1), b = ModelWith(3);
  {
    EnginePtr e = NewEngine();
    e->AddModel(a.get(), 10);
    e->AddModel(b.get(), 11);
    EXPECT_TRUE(b->IsLocked());
  }
  EXPECT_FALSE(a->IsLocked());
  EXPECT_FALSE(b->IsLocked());
  b->Clear();
  EXPECT_EQ(0, b->GetInstanceCount());
}

// A model that tells when it goes.
class WatchedModel : public OBModel {
 public:
  // The flag is borrowed and must outlive the model, since the destructor writes through it.
  explicit WatchedModel(bool* gone) : gone_(gone) {}
  ~WatchedModel() override { *gone_ = true; }

 private:
  bool* gone_;
};

// A model whose handle is freed while the engine holds it keeps working there, and
// goes when the engine gives it back, however that happens; the others come back alive.
TEST(EngineModelList, AModelFreedWhileHeldGoesWhenGivenBack) {
  const struct {
    const char* how;
    // Takes the owning pointer by reference because the last way resets it.
    std::function<void(EnginePtr&)> giveBack;
  } ways[] = {
      {"removed", [](EnginePtr& e) { e->RemoveModel(1); }},
      {"cleared", [](EnginePtr& e) { e->ClearModels(); }},
      {"engine freed", [](EnginePtr& e) { e.reset(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    bool gone = false, keptGone = false;
    // A raw pointer, because the KObjectFree call below ends this side's ownership; a ModelPtr
    // would free the model a second time.
    WatchedModel* freed = new WatchedModel(&gone);
    ModelPtr kept(new WatchedModel(&keptGone));
    AddInstance(freed, kPlain, 0);
    AddInstance(freed, kPlain, 1);
    AddInstance(kept.get(), kPlain, 2);
    EnginePtr e = NewEngine();
    e->AddModel(freed, 1);
    e->AddModel(kept.get(), 2);
    KObjectFree(freed->GetHandle());
    EXPECT_FALSE(gone) << "the engine still holds it";
    // Reading through freed is valid only while the engine keeps the model alive, so nothing may
    // touch it after giveBack.
    EXPECT_EQ(2, freed->GetInstanceCount());
    EXPECT_TRUE(freed->IsLocked());
    EXPECT_EQ(2, e->GetModelCount());
    way.giveBack(e);
    EXPECT_TRUE(gone);
    // After "removed" the engine still holds kept, so it is cleared here; after "engine freed" e
    // is null and there is nothing to call.
    if (e) e->ClearModels();
    EXPECT_FALSE(keptGone);
    EXPECT_FALSE(kept->IsLocked());
  }
}

TEST(EngineModelList, CreatedModelsAreEmptyAndBelongToNobody) {
  EnginePtr e = NewEngine();
  ModelPtr m(e->CreateModel());
  EXPECT_EQ(0, m->GetInstanceCount());
  EXPECT_EQ(nullptr, m->GetHandle()->Owner);
  EXPECT_EQ(OBModelTypeOf(), m->GetHandle()->Type);
  EXPECT_EQ(0, e->GetModelCount());
}

}  // namespace
