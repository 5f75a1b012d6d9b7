/*
 * Drives the engine through its flat handle interface and checks what a caller can observe: the
 * result code, the message and parameter name of the last failure, the outputs and the lock state
 * of models. Outputs are often preset to a value that success would not produce, which shows
 * whether a call wrote to them. The tests cover the order of argument checks, model ownership and
 * ids, background learning with segmentation, and the saving and loading of colour models. One
 * test also looks behind the handle at the engine object, to identify the images it hands out.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "EngineFixtures.h"
#include "FlatFixtures.h"
#include "KString.h"
#include "ModelFixtures.h"
#include "OldProcessor.h"

using namespace FlatTest;
using Kestrel::Orbiscan::Internal::OBEngine;

namespace {

// The frame size used for the images here; tests needing a mismatch derive it from these.
constexpr uint32_t W = 160, H = 120;

// A model with instances made up in place, handed out as a handle.
Handle ModelWith(int instances) {
  EngineTest::ModelPtr model = EngineTest::NewModel();
  for (int i = 0; i < instances; ++i)
    EngineTest::AddInstance(model.get(), {true, false, 0, 3}, static_cast<uint32_t>(i));
  // Ownership moves from the model pointer to the handle, so exactly one of them frees the model.
  return Handle(model.release()->GetHandle());
}

KBool IsLocked(HKObject model) {
  // A failed query returns this -1, which matches neither the locked nor the unlocked expectation.
  KBool locked = -1;
  EXPECT_EQ(0, OBModelIsLocked(model, &locked));
  return locked;
}

// Many rows pass several bad arguments at once, so the one that gets reported proves which check
// runs first. Outputs are checked before handles, and the model or image before the engine.
TEST(EngineFlat, ChecksRunInOrderWithTheirCodesAndNames) {
  Handle engine = NewEngine();
  Handle model = ModelWith(1);
  Handle shape = NewShape();
  Handle image = NewImage(kpfRgb, W, H);
  // Plain copies for the calls below; the handles above remain the owners.
  HKObject e = engine.get(), m = model.get(), s = shape.get(), img = image.get();
  // Shared by the rows that produce an object, so a single look after the table shows whether any
  // refused call stored something.
  HKObject out = nullptr;
  int32_t count = 0, status = 0;
  uint32_t size = 0;
  KBool flag = 0;
  OBImageSize frame = {static_cast<int32_t>(W), static_cast<int32_t>(H)};
  // Each row gives a label, the call, its code, the message and the parameter named. With
  // everything null OBEngineAddModelEx names pStatus; with a valid status, a null engine and an
  // engine passed as the model, it names hModel, so the engine had not been looked at yet. Code
  // -11 stands for a null argument, -10 for a wrong one, and -7 for a call made in the wrong
  // state.
  const std::vector<Refusal> table = {
      {"create NULL", [&] { return OBEngineCreate(nullptr); }, -11, IsNull(L"pHEngine"), L"pHEngine"},
      {"model as engine", [&] { return OBEngineGetModelCount(m, &count); }, -10, WrongType(L"hEngine"), L"hEngine"},
      {"shape as engine", [&] { return OBEngineClearModels(s); }, -10, WrongType(L"hEngine"), L"hEngine"},
      {"NULL engine", [&] { return OBEngineRemoveModel(nullptr, 1); }, -11, IsNull(L"hEngine"), L"hEngine"},
      {"ids NULL engine", [&] { return OBEngineGetModelIds(nullptr, nullptr); }, -11, IsNull(L"hEngine"),
       L"hEngine"},
      {"count NULL out first", [&] { return OBEngineGetModelCount(nullptr, nullptr); }, -11, IsNull(L"pCount"),
       L"pCount"},
      {"create model NULL out first", [&] { return OBEngineCreateModel(nullptr, nullptr); }, -11,
       IsNull(L"pHModel"), L"pHModel"},
      {"add: status first", [&] { return OBEngineAddModelEx(nullptr, nullptr, 1, nullptr); }, -11,
       IsNull(L"pStatus"), L"pStatus"},
      {"add: model before engine", [&] { return OBEngineAddModelEx(nullptr, e, 1, &status); }, -10,
       WrongType(L"hModel"), L"hModel"},
      {"add: then the engine", [&] { return OBEngineAddModel(m, m, 1); }, -10, WrongType(L"hEngine"), L"hEngine"},
      {"remove unknown id", [&] { return OBEngineRemoveModel(e, 77); }, -10,
       L"No model is held under modelID", L"modelID"},
      {"learn: background out first", [&] { return OBEngineLearnBackground(nullptr, nullptr, nullptr, nullptr); },
       -11, IsNull(L"pHBackground"), L"pHBackground"},
      {"learn: flag out next", [&] { return OBEngineLearnBackground(nullptr, nullptr, &out, nullptr); }, -11,
       IsNull(L"pNeedMoreFrames"), L"pNeedMoreFrames"},
      {"learn: image before engine", [&] { return OBEngineLearnBackground(nullptr, e, &out, &flag); }, -10,
       WrongType(L"hImage"), L"hImage"},
      {"learn: size not set", [&] { return OBEngineLearnBackground(e, img, &out, &flag); }, -7,
       L"Image size is not set", L""},
      {"segment: mask out first", [&] { return OBEngineSegment(nullptr, nullptr, nullptr, &out, &out, nullptr); },
       -11, IsNull(L"pHMask"), L"pHMask"},
      {"segment: foreground out", [&] { return OBEngineSegment(nullptr, nullptr, &out, &out, &out, nullptr); }, -11,
       IsNull(L"pIsForeground"), L"pIsForeground"},
      {"segment: engine after image", [&] { return OBEngineSegment(m, img, &out, &out, &out, &flag); }, -10,
       WrongType(L"hEngine"), L"hEngine"},
      {"set size NULL first", [&] { return OBEngineSetImageSize(nullptr, nullptr); }, -11, IsNull(L"pValue"),
       L"pValue"},
      {"get size cast", [&] { return OBEngineGetImageSize(m, &frame); }, -10, WrongType(L"hEngine"), L"hEngine"},
      {"tracking size NULL first", [&] { return OBRecGetTrackingImageSize(nullptr, nullptr); }, -11,
       IsNull(L"pValue"), L"pValue"},
      {"tracking size cast", [&] { return OBRecSetTrackingImageSize(s, &frame); }, -10, WrongType(L"hEngine"),
       L"hEngine"},
      {"colour size NULL first", [&] { return OBEngineGetObjectModelSize(nullptr, nullptr); }, -11,
       IsNull(L"pSize"), L"pSize"},
      {"colour save: size first", [&] { return OBEngineSaveObjectModelToMemoryEx(nullptr, nullptr, 0, nullptr); },
       -11, IsNull(L"pSize"), L"pSize"},
      {"colour save: NULL buffer", [&] { return OBEngineSaveObjectModelToMemoryEx(e, nullptr, 0, &size); }, -11,
       IsNull(L"pBuffer"), L"pBuffer"},
      {"colour load: NULL buffer", [&] { return OBEngineLoadHolderModelFromMemory(e, nullptr, 0); }, -11,
       IsNull(L"pBuffer"), L"pBuffer"},
      {"colour reset cast", [&] { return OBEngineResetObjectModel(m); }, -10, WrongType(L"hEngine"), L"hEngine"},
  };
  ExpectRefusals(table, [&] { return OBEngineGetModelCount(e, &count); });
  EXPECT_EQ(0, count);
  EXPECT_EQ(nullptr, out) << "a failure stores nothing";
}

// A type derived from the shape's: its handles pass the shape cast.
const KType kOutlineType = {L"TestOutline", OBShapeTypeOf, K_FALSE, 0, 0, nullptr, {}, nullptr, {}};

TEST(EngineFlat, AHandleOfADerivedTypePassesTheCast) {
  Handle shape = ShapeOf({{0, 0}, {4, 0}, {4, 4}});
  // A local copy, because the size and header offset have to be taken from the shape's real type
  // at run time. The object behind the handle is unchanged, so only its declared type may differ.
  KType derived = kOutlineType;
  derived.Size = shape->Type->Size;
  derived.HeaderOffset = shape->Type->HeaderOffset;
  const KType* own = shape->Type;
  // From here until the type is put back, the shape points at a local variable; nothing in between
  // may leave the test.
  shape->Type = &derived;
  int32_t count = 0;
  // The result is only stored here and is checked once the shape has its own type again.
  const KResult result = OBShapeGetPointCount(shape.get(), &count);
  shape->Type = own;  // freed as what it is
  EXPECT_EQ(0, result);
  EXPECT_EQ(3, count);
}

TEST(EngineFlat, CreationWithoutSse2FailsCleanlyAndTheNullCheckComesFirst) {
  EngineTest::OldProcessorScope oldProcessor;
  // The variable holds its own address, a non-null value that no created engine could have, so any
  // write to it would show.
  HKObject engine = reinterpret_cast<HKObject>(&engine);
  EXPECT_EQ(-6, OBEngineCreate(&engine));
  EXPECT_EQ(-6, KTestError::Code());
  EXPECT_EQ(L"Processor does not supports sse2", KTestError::Message());
  EXPECT_EQ(reinterpret_cast<HKObject>(&engine), engine) << "left unchanged";
  // The constructor, which would refuse this processor, never runs.
  EXPECT_EQ(-11, OBEngineCreate(nullptr));
}

TEST(EngineFlat, LibraryInformationInBothEncodings) {
  KLibraryInfoW wide;
  KLibraryInfoA narrow;
  ASSERT_EQ(0, OBGetInfoW(&wide));
  ASSERT_EQ(0, OBGetInfoA(&narrow));
  // Pairs each wide text with its narrow counterpart, so both structures are held to the same
  // content.
  const struct {
    const KChar* w;
    const char* a;
  } texts[] = {{wide.Title, narrow.Title},
               {wide.Product, narrow.Product},
               {wide.Company, narrow.Company},
               {wide.Copyright, narrow.Copyright}};
  // The About boxes show the title as it stands.
  EXPECT_STREQ("Kestrelon Orbiscan 2.1", narrow.Title);
  for (const auto& t : texts) {
    EXPECT_NE(0u, std::wcslen(t.w));
    // Zero-filled so that the converted text is terminated, with room for 255 bytes.
    char utf8[256] = {};
    // Only a negative value is a failure here; the conversion may return a positive one.
    ASSERT_LE(0, KStringConvertWToUtf8(t.w, utf8));
    EXPECT_STREQ(utf8, t.a);
  }
  // Both structures must report 2.1.0.0. The title checked above contains "2.1" as well, so a
  // version change affects both places.
  const int32_t versions[][4] = {
      {wide.VersionMajor, wide.VersionMinor, wide.VersionBuild, wide.VersionRevision},
      {narrow.VersionMajor, narrow.VersionMinor, narrow.VersionBuild, narrow.VersionRevision}};
  for (const auto& v : versions) {
    EXPECT_EQ(2, v[0]);
    EXPECT_EQ(1, v[1]);
    EXPECT_EQ(0, v[2]);
    EXPECT_EQ(0, v[3]);
  }
  EXPECT_EQ(-11, OBGetInfoW(nullptr));
  EXPECT_EQ(L"pInfo", KTestError::Param());
  EXPECT_EQ(-11, OBGetInfoA(nullptr));
}

TEST(EngineFlat, ModelListKeepsIdsInOrderAndLocksWhatItHolds) {
  Handle engine = NewEngine();
  HKObject e = engine.get();
  // With a null buffer the call only returns the number of ids, which is 0 for a new engine.
  EXPECT_EQ(0, OBEngineGetModelIds(e, nullptr));
  Handle a = ModelWith(1), b = ModelWith(2), c = ModelWith(1);
  OBModelStatus status = 0;
  ASSERT_EQ(0, OBEngineAddModelEx(e, a.get(), 7, &status));
  EXPECT_EQ(OB_MODEL_STATUS_OK, status);
  ASSERT_EQ(0, OBEngineAddModel(e, b.get(), 3));
  ASSERT_EQ(0, OBEngineAddModelEx(e, c.get(), 9, &status));
  uint32_t ids[3] = {};
  // The usual two steps: ask for the count, then pass a buffer of that many ids. Both calls return
  // the count.
  ASSERT_EQ(3, OBEngineGetModelIds(e, nullptr));
  ASSERT_EQ(3, OBEngineGetModelIds(e, ids));
  // Ids come back in the order the models were added, not sorted.
  EXPECT_EQ((std::vector<uint32_t>{7, 3, 9}), std::vector<uint32_t>(ids, ids + 3));
  EXPECT_EQ(1, IsLocked(a.get()));

  // Each refusal below has a single cause: first a new model under the taken id 3, then a held
  // model under the free id 11.
  Handle other = ModelWith(1);
  EXPECT_EQ(-7, OBEngineAddModel(e, other.get(), 3));
  EXPECT_EQ(L"Specified modelID is already used", KTestError::Message());
  EXPECT_EQ(-7, OBEngineAddModelEx(e, a.get(), 11, &status));
  EXPECT_EQ(L"The model is already added", KTestError::Message());
  EXPECT_EQ(1, status) << "the status is written before the checks";

  // Removing one model unlocks it alone, and clearing unlocks the rest. The engine doesn't free
  // them: the handles in this test still own all three.
  ASSERT_EQ(0, OBEngineRemoveModel(e, 3));
  EXPECT_EQ(0, IsLocked(b.get()));
  ASSERT_EQ(0, OBEngineClearModels(e));
  EXPECT_EQ(0, IsLocked(a.get()));
  EXPECT_EQ(0, IsLocked(c.get()));
  int32_t count = -1;
  ASSERT_EQ(0, OBEngineGetModelCount(e, &count));
  EXPECT_EQ(0, count);
}

// The caller's free hands a held model over; the engine's own release then takes it
// along (the sanitizer build's leak check sees what a lost model would leave).
TEST(EngineFlat, AModelFreedWhileHeldIsReleasedWithTheEngine) {
  Handle engine = NewEngine();
  // The handle gives up the model because the test frees it by hand below; keeping both would free
  // it twice.
  HKObject model = ModelWith(2).release();
  ASSERT_EQ(0, OBEngineAddModel(engine.get(), model, 4));
  KObjectFree(model);
  int32_t count = 0;
  ASSERT_EQ(0, OBEngineGetModelCount(engine.get(), &count));
  EXPECT_EQ(1, count);
  // Reading the model after its free is valid only because the engine still holds it.
  EXPECT_EQ(1, IsLocked(model)) << "still held, and still a model";
}

TEST(EngineFlat, AnEmptyModelIsRefusedOrReportedByItsStatus) {
  Handle engine = NewEngine();
  HKObject model = nullptr;
  ASSERT_EQ(0, OBEngineCreateModel(engine.get(), &model));
  // Takes over the created model so that it is freed at the end of the test; `model` remains
  // usable as a plain handle.
  Handle owned(model);
  KBool empty = 0;
  ASSERT_EQ(0, OBModelIsEmpty(model, &empty));
  EXPECT_EQ(1, empty);
  EXPECT_EQ(0, IsLocked(model));
  int32_t status = 0, count = -1;
  // With a status output, an empty model is not an error: the call succeeds, reports status 5 and
  // adds nothing.
  ASSERT_EQ(0, OBEngineAddModelEx(engine.get(), model, 1, &status));
  EXPECT_EQ(5, status);
  ASSERT_EQ(0, OBEngineGetModelCount(engine.get(), &count));
  EXPECT_EQ(0, count);
  // Without a status output the caller could not learn of it, so the same model is refused with an
  // error here.
  EXPECT_EQ(-10, OBEngineAddModel(engine.get(), model, 1));
  EXPECT_EQ(L"Model is empty", KTestError::Message());
  // Neither attempt may leave a lock behind, or the caller could not go on filling the model.
  EXPECT_EQ(0, IsLocked(model));
}

TEST(EngineFlat, BackgroundLearningAndSegmentationHandOutTheSameWorkImages) {
  Handle engine = NewEngine();
  HKObject e = engine.get();
  // Preset to -1 so that the zeros read back for a size never set are known to be written.
  OBImageSize size = {-1, -1};
  ASSERT_EQ(0, OBEngineGetImageSize(e, &size));
  EXPECT_EQ(0, size.Width);
  EXPECT_EQ(0, size.Height);
  ASSERT_EQ(0, OBRecGetTrackingImageSize(e, &size));
  EXPECT_EQ(0, size.Width);

  const OBImageSize frameSize = {static_cast<int32_t>(W), static_cast<int32_t>(H)};
  // The engine size and the tracking size are separate settings, so each is set by its own call.
  ASSERT_EQ(0, OBEngineSetImageSize(e, &frameSize));
  ASSERT_EQ(0, OBRecSetTrackingImageSize(e, &frameSize));
  ASSERT_EQ(0, OBRecGetTrackingImageSize(e, &size));
  EXPECT_EQ(static_cast<int32_t>(H), size.Height);

  Handle frame = NewImage(kpfRgb, W, H);
  // Half the set width, 80 instead of 160, with the right height: one differing side is enough for
  // a refusal.
  Handle wrongSize = NewImage(kpfRgb, W / 2, H);
  HKObject background = nullptr;
  KBool needMore = 0;
  EXPECT_EQ(-10, OBEngineLearnBackground(e, wrongSize.get(), &background, &needMore));
  EXPECT_EQ(L"Image size differs from set", KTestError::Message());
  ASSERT_EQ(0, OBEngineResetBackgroundLearning(e));
  ASSERT_EQ(0, OBEngineLearnBackground(e, frame.get(), &background, &needMore));
  // A single frame is not enough to finish the learning.
  EXPECT_EQ(1, needMore);

  const OBEngine* engineObject = OBEngine::FromHandle(e);
  // These handles are not wrapped in owners: they name work images that belong to the engine, and
  // freeing them here would destroy images it still uses.
  HKObject first[3] = {}, again[3] = {};
  KBool foreground = -1;
  ASSERT_EQ(0, OBEngineSegment(e, frame.get(), &first[0], &first[1], &first[2], &foreground));
  // With one learned frame either answer is acceptable; the check is that a proper flag replaced
  // the preset -1.
  EXPECT_TRUE(foreground == 0 || foreground == 1);
  ASSERT_EQ(0, OBEngineSegment(e, frame.get(), &again[0], &again[1], &again[2], &foreground));
  // A second segmentation must return the same images, not new ones, so a caller who wants to keep
  // a picture has to copy it before the next call.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(first[i], again[i]) << "image " << i;
  // Ties each output to its place in the engine: the mask is the third gray work image, and the
  // other two outputs are the third and second RGB ones.
  EXPECT_EQ(engineObject->GrayWorkImages()[2]->GetHandle(), first[0]);
  EXPECT_EQ(engineObject->RgbWorkImages()[2]->GetHandle(), first[1]);
  EXPECT_EQ(engineObject->RgbWorkImages()[1]->GetHandle(), first[2]);
  // Learning and segmentation share this image, so the handle obtained from learning shows
  // whatever the later call leaves in it.
  EXPECT_EQ(background, first[1]);
}

TEST(EngineFlat, ColourModelsTravelThroughBuffersOfTheirExactSize) {
  Handle engine = NewEngine();
  HKObject e = engine.get();
  ASSERT_EQ(0, OBEngineResetObjectModel(e));
  ASSERT_EQ(0, OBEngineResetHolderModel(e));
  uint32_t size = 0, written = 0;
  ASSERT_EQ(0, OBEngineGetObjectModelSize(e, &size));
  // More than one byte is required because the short-buffer cases pass size - 1, which must not be
  // 0.
  ASSERT_LT(1u, size);
  std::vector<uint8_t> blob(size);
  ASSERT_EQ(0, OBEngineSaveObjectModelToMemoryEx(e, blob.data(), size, &written));
  EXPECT_EQ(size, written);
  ASSERT_EQ(0, OBEngineSaveObjectModelToMemory(e, blob.data(), size));
  // The blob saved from the object model is loaded as the holder model too, so both kinds must
  // share one format.
  EXPECT_EQ(0, OBEngineLoadHolderModelFromMemory(e, blob.data(), size));
  EXPECT_EQ(0, OBEngineLoadObjectModelFromMemory(e, blob.data(), size));

  // A buffer one byte short is refused alike by the saves and the loads, as the model
  // blob's save refuses it: the argument named, nothing written, no size reported.
  written = 7;
  // A recognisable fill, kept as a second copy, so that even a partial write to `blob` shows in
  // the comparison at the end.
  const std::vector<uint8_t> untouched(size, 0xA5);
  blob = untouched;
  // Only the stated size is one byte short; the vector keeps its full length. A save that wrongly
  // wrote the whole blob would stay within the memory and be caught by the comparison.
  const struct {
    const char* what;
    std::function<KResult()> call;
  } shortBuffers[] = {
      {"save ex", [&] { return OBEngineSaveObjectModelToMemoryEx(e, blob.data(), size - 1, &written); }},
      {"save", [&] { return OBEngineSaveObjectModelToMemory(e, blob.data(), size - 1); }},
      {"load object", [&] { return OBEngineLoadObjectModelFromMemory(e, blob.data(), size - 1); }},
      {"load holder", [&] { return OBEngineLoadHolderModelFromMemory(e, blob.data(), size - 1); }},
  };
  for (const auto& c : shortBuffers) {
    EXPECT_EQ(-10, c.call()) << c.what;
    EXPECT_EQ(L"bufferSize is smaller than the blob", KTestError::Message()) << c.what;
    EXPECT_EQ(L"bufferSize", KTestError::Param()) << c.what;
  }
  // Still the preset 7, so the refused save reported neither the needed size nor 0.
  EXPECT_EQ(7u, written);
  EXPECT_TRUE(blob == untouched) << "a refused save wrote into the buffer";
}

}  // namespace
