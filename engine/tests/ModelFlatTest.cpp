/*
 * Exercises the flat model functions, which take handles and return 0 on success or a negative
 * code on refusal. ModelWith builds a model through the C++ class and hands it over as a handle;
 * Blob saves one to bytes, so that equal blobs stand for equal content. The tests cover refused
 * calls, a round trip with a whole and a cut blob, and the lock that an engine puts on a model it
 * holds.
 */
#include <vector>

#include "FlatFixtures.h"
#include "ModelFixtures.h"

using namespace FlatTest;

namespace {

// Instance i gets four keypoints and is not indexed; an odd i also gets a texture template.
// ModelWith(3) therefore has texture on instance 1 alone, and ModelWith(0) is empty.
Handle ModelWith(int instances) {
  EngineTest::ModelPtr model = EngineTest::NewModel();
  for (int i = 0; i < instances; ++i)
    EngineTest::AddInstance(model.get(), {true, i % 2 == 1, 0, 4}, static_cast<uint32_t>(i));
  // release() ends the unique_ptr's ownership, so the returned Handle is the one owner.
  return Handle(model.release()->GetHandle());
}

// The size is asked for first because a save into a buffer smaller than the blob is refused.
std::vector<uint8_t> Blob(HKObject model) {
  uint32_t size = 0, written = 0;
  EXPECT_EQ(0, OBModelGetSize(model, &size));
  std::vector<uint8_t> blob(size);
  EXPECT_EQ(0, OBModelSaveToMemoryEx(model, blob.data(), size, &written));
  EXPECT_EQ(size, written);
  return blob;
}

TEST(ModelFlat, ChecksRunInOrderWithTheirCodesAndNames) {
  Handle engine = NewEngine();
  Handle model = ModelWith(2);
  HKObject m = model.get(), e = engine.get();
  uint32_t size = 0;
  KBool flag = 0;
  HKObject out = nullptr;
  uint8_t byte = 0;
  // Rows with two bad arguments pin the order of the checks: with everything NULL, the size call
  // names hModel but the extended save names pSize.
  const std::vector<Refusal> table = {
      {"size: cast before NULL size", [&] { return OBModelGetSize(nullptr, nullptr); }, -11, IsNull(L"hModel"),
       L"hModel"},
      {"size: NULL size", [&] { return OBModelGetSize(m, nullptr); }, -11, IsNull(L"pSize"), L"pSize"},
      {"size: engine as model", [&] { return OBModelGetSize(e, &size); }, -10, WrongType(L"hModel"), L"hModel"},
      {"save ex: NULL size first", [&] { return OBModelSaveToMemoryEx(nullptr, nullptr, 0, nullptr); }, -11,
       IsNull(L"pSize"), L"pSize"},
      {"save: NULL buffer", [&] { return OBModelSaveToMemory(m, nullptr, 0); }, -11, IsNull(L"pBuffer"), L"pBuffer"},
      {"save: short buffer", [&] { return OBModelSaveToMemory(m, &byte, 1); }, -10,
       L"bufferSize is smaller than the blob", L"bufferSize"},
      {"load: cast", [&] { return OBModelLoadFromMemory(e, &byte, 1); }, -10, WrongType(L"hModel"), L"hModel"},
      {"clear: NULL", [&] { return OBModelClear(nullptr); }, -11, IsNull(L"hModel"), L"hModel"},
      {"clone: NULL out first", [&] { return OBModelClone(e, nullptr); }, -11, IsNull(L"pHClonedModel"),
       L"pHClonedModel"},
      {"locked: NULL out first", [&] { return OBModelIsLocked(nullptr, nullptr); }, -11, IsNull(L"pIsLocked"),
       L"pIsLocked"},
      {"empty: cast before NULL out", [&] { return OBModelIsEmpty(nullptr, nullptr); }, -11, IsNull(L"hModel"),
       L"hModel"},
      {"empty: NULL out", [&] { return OBModelIsEmpty(m, nullptr); }, -11, IsNull(L"pValue"), L"pValue"},
      {"empty: cast", [&] { return OBModelIsEmpty(e, &flag); }, -10, WrongType(L"hModel"), L"hModel"},
  };
  ExpectRefusals(table, [&] { return OBModelGetSize(m, &size); });
  EXPECT_EQ(nullptr, out);
}

TEST(ModelFlat, BlobRoundTripKeepsTheSize) {
  Handle model = ModelWith(3);
  const std::vector<uint8_t> blob = Blob(model.get());
  Handle copy = ModelWith(0);
  ASSERT_EQ(0, OBModelLoadFromMemory(copy.get(), blob.data(), static_cast<uint32_t>(blob.size())));
  EXPECT_EQ(blob, Blob(copy.get()));
  KBool empty = 1;
  ASSERT_EQ(0, OBModelIsEmpty(copy.get(), &empty));
  EXPECT_EQ(0, empty);

  // A refused blob leaves the model empty.
  std::vector<uint8_t> cut(blob.begin(), blob.begin() + static_cast<long>(blob.size() / 2));
  // The same cut blob is loaded twice on purpose. EXPECT_EQ does not fix the order in which its
  // arguments are evaluated, so Code() may be read before the second load; the first failure has
  // then already recorded the same code.
  EXPECT_GT(0, OBModelLoadFromMemory(copy.get(), cut.data(), static_cast<uint32_t>(cut.size())));
  EXPECT_EQ(KTestError::Code(), OBModelLoadFromMemory(copy.get(), cut.data(), static_cast<uint32_t>(cut.size())));
  ASSERT_EQ(0, OBModelIsEmpty(copy.get(), &empty));
  EXPECT_EQ(1, empty);

  ASSERT_EQ(0, OBModelClear(model.get()));
  ASSERT_EQ(0, OBModelIsEmpty(model.get(), &empty));
  EXPECT_EQ(1, empty);
}

TEST(ModelFlat, AHeldModelIsLockedAndItsCloneIsNot) {
  Handle engine = NewEngine();
  Handle model = ModelWith(2);
  ASSERT_EQ(0, OBEngineAddModel(engine.get(), model.get(), 4));
  KBool locked = 0;
  ASSERT_EQ(0, OBModelIsLocked(model.get(), &locked));
  EXPECT_EQ(1, locked);
  EXPECT_EQ(-7, OBModelClear(model.get()));
  EXPECT_EQ(L"Model is locked", KTestError::Message());
  const std::vector<uint8_t> blob = Blob(model.get());  // saving is no change
  EXPECT_EQ(-7, OBModelLoadFromMemory(model.get(), blob.data(), static_cast<uint32_t>(blob.size())));

  HKObject clone = nullptr;
  ASSERT_EQ(0, OBModelClone(model.get(), &clone));
  Handle owned(clone);
  ASSERT_EQ(0, OBModelIsLocked(clone, &locked));
  EXPECT_EQ(0, locked);
  EXPECT_EQ(blob, Blob(clone));
  ASSERT_EQ(0, OBModelClear(clone));
  // The model is declared after the engine and so is destroyed first. It is taken out of the
  // engine here because freeing an owned object is ignored.
  ASSERT_EQ(0, OBEngineRemoveModel(engine.get(), 4));
}

}  // namespace
