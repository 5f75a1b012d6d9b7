/*
 * Tests the C++ wrapper classes that sit on top of the C handles: their class records, the check
 * of the handle's type and who frees what. The second constructor argument decides ownership: with
 * true the wrapper frees the native object, with false it only refers to it. Deletions are counted
 * by small objects that the wrappers take over, so the tests can tell when one is released.
 * Results are wrapped without a claim, since they belong to the engine that found them.
 */
#include <string>

#include "FlatFixtures.h"
#include "OBLrn.h"
#include "OBRecognitionDetails.h"
#include "OBWrappers.h"
#include "RecognitionFixtures.h"
#include "Thrown.h"

using namespace FlatTest;
namespace Public = Kestrel::Orbiscan;

namespace {

// Shared by all tests here, so a test that counts deletions sets it to zero first.
int g_deleted = 0;
struct Counted : Kestrel::KObjectBase {
  ~Counted() override { ++g_deleted; }
};

// An engine that has just found the textured patch in its scene: one result or more.
struct EngineWithResults {
  // Members are destroyed in reverse order, so the engine goes before the model that was added to
  // it.
  Handle model;
  Handle engine = NewEngine();
  EngineTest::Image picture = EngineTest::GrayImageOf(EngineTest::TexturedPicture(160, 120, 5));
  EngineWithResults() {
    HKObject m = nullptr;
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not allow.
    EXPECT_EQ(0, OBEngineCreateModel(engine.get(), &m));
    model.reset(m);
    uint32_t id = 0;
    int32_t status = 0;
    // The model learns from the same picture that is searched below, so a match is certain to be
    // expected.
    EXPECT_EQ(0, OBLrnUpdateModel(engine.get(), m, picture->GetHandle(), &id, &status));
    EXPECT_EQ(0, OBEngineAddModel(engine.get(), m, 1));
    KBool found = 0;
    EXPECT_EQ(0, OBRecRecognize(engine.get(), picture->GetHandle(), &found));
    EXPECT_EQ(1, found);
  }
  HKObject Result(int32_t index) const {
    HKObject details = nullptr;
    EXPECT_EQ(0, OBRecGetRecognitionDetails(engine.get(), index, &details));
    return details;
  }
};

TEST(PublicWrappers, ClassRecordsAndNativeTypes) {
  const struct {
    const KClassInfo* info;
    const char* name;
    int32_t size;
    const KType* nativeType;
    const KType* expected;
  } classes[] = {
      {Public::OBShape::ClassInfo(), "OBShape", sizeof(Public::OBShape), Public::OBShape::NativeType,
       OBShapeTypeOf()},
      {Public::OBModel::ClassInfo(), "OBModel", sizeof(Public::OBModel), Public::OBModel::NativeType,
       OBModelTypeOf()},
      {Public::OBRecognitionDetails::ClassInfo(), "OBRecognitionDetails", sizeof(Public::OBRecognitionDetails),
       Public::OBRecognitionDetails::NativeType, OBRecognitionDetailsTypeOf()},
      {Public::OBEngine::ClassInfo(), "OBEngine", sizeof(Public::OBEngine), Public::OBEngine::NativeType,
       OBEngineTypeOf()},
  };
  for (const auto& c : classes) {
    SCOPED_TRACE(c.name);
    // The wide string is made character by character from the narrow name, which is enough for
    // plain ASCII names.
    EXPECT_EQ(std::wstring(c.name, c.name + std::string(c.name).size()), c.info->name);
    EXPECT_EQ(Kestrel::KObject::ClassInfo(), c.info->base);
    EXPECT_EQ(K_FALSE, c.info->isAbstract);
    EXPECT_EQ(c.size, c.info->size);
    EXPECT_EQ(c.expected, c.nativeType);
  }
}

TEST(PublicWrappers, AWrapperChecksItsHandleAndFreesWhatItClaimed) {
  Handle engine = NewEngine();
  // The handle is an engine, so the constructor throws. Nothing was claimed, and the engine is
  // still freed by its own Handle.
  const Thrown wrong = Catch([&] { Public::OBShape shape(engine.get(), false); });
  EXPECT_EQ(-10, wrong.code);
  HKObject shape = nullptr;
  ASSERT_EQ(0, OBShapeCreate(&shape));
  g_deleted = 0;
  {
    Public::OBShape wrapper(shape, true);
    EXPECT_EQ(shape, wrapper.GetHandle());
    EXPECT_EQ(Public::OBShape::ClassInfo(), wrapper.GetClass());
    wrapper.SetAttachment(new Counted());
    wrapper.SetAttachment(new Counted());
    EXPECT_EQ(1, g_deleted) << "the earlier attachment goes when replaced";
  }
  // One deletion came from the replacement and one from the end of the wrapper.
  EXPECT_EQ(2, g_deleted);  // the shape itself goes with the claim (ASan sees a leak otherwise)
}

TEST(PublicWrappers, ResultWrapperOwnsItsOutlineWrapper) {
  EngineWithResults found;
  HKObject result = found.Result(0);
  {
    Public::OBRecognitionDetails details(result, false);
    ASSERT_NE(nullptr, details.GetShape());
    // The outline's wrapper belongs to the result's wrapper and must not be deleted separately.
    EXPECT_EQ(&details, details.GetShape()->GetOwner());
    HKObject outline = nullptr;
    ASSERT_EQ(0, OBRecognitionDetailsGetShape(result, &outline));
    EXPECT_EQ(outline, details.GetShape()->GetHandle());
  }
  int32_t count = 0;
  ASSERT_EQ(0, OBRecGetRecognitionDetailsCount(found.engine.get(), &count));
  EXPECT_LE(1, count) << "the results stay with the engine";
}

TEST(PublicWrappers, EngineWrapperReleasesItsChildrenIdsAndExtension) {
  EngineWithResults found;
  g_deleted = 0;
  {
    Public::OBEngine engine(found.engine.get(), false);
    auto* child = new Public::OBRecognitionDetails(found.Result(0), false);
    // The engine wrapper takes over the child, so the test never deletes it.
    engine.SetChild(0, child);
    EXPECT_EQ(&engine, child->GetOwner());
    EXPECT_EQ(child, engine.GetChild(0));
    // From here on the pointer child is dangling and must not be used. Both wrappers refer to the
    // same native result without claiming it, so deleting the first leaves the result usable.
    engine.SetChild(0, new Public::OBRecognitionDetails(found.Result(0), false));  // the first one deleted
    const Thrown outside = Catch([&] { engine.SetChild(3, nullptr); });
    EXPECT_EQ(-12, outside.code);
    int32_t count = 0;
    const uint32_t* ids = engine.GetModelIds(&count);
    // Guards the read of ids[0]; the single id is the 1 under which the model was added.
    ASSERT_EQ(1, count);
    EXPECT_EQ(1u, ids[0]);
    engine.SetExtension(new Counted());
  }
  // The extension is the only counted object here, and it goes when the wrapper leaves its scope.
  EXPECT_EQ(1, g_deleted);
}

}  // namespace
