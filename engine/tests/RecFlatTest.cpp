/*
 * Runs the whole cycle of learning, saving, loading and recognising through the flat functions,
 * first on a generated pair of pictures and then on two picture files if they are present.
 * LearnSaveLoad prepares the engine's model from a blob, and RunCycle recognises the scene and
 * reads the result's ids, score, matrices, outlines and drawings. Further tests pin the order of
 * argument checks and the behaviour of generalising, reducing and removing. The order of
 * declarations matters here, because an engine holds the models added to it until it is destroyed.
 */
#include <cmath>
#include <vector>

#include "FlatFixtures.h"
#include "KMemory.h"
#include "OBLrn.h"
#include "OBRecognitionDetails.h"
#include "RecognitionFixtures.h"

using namespace FlatTest;

namespace {

// A model picture and a scene that shows it, as image handles.
struct PicturePair {
  EngineTest::Image model, scene;
};

// The model is a textured patch; the scene holds it at an offset inside other texture.
PicturePair GeneratedPair() {
  // The two seeds differ, so the texture around the patch does not repeat the patch itself.
  const cv::Mat patch = EngineTest::TexturedPicture(160, 120, 11);
  cv::Mat scene = EngineTest::TexturedPicture(320, 240, 12);
  // scene(Rect) is a view on the scene's own pixels, so copying into it changes the scene. The 160
  // by 120 patch lands on x 90 to 249 and y 60 to 179, well inside the 320 by 240 picture.
  patch.copyTo(scene(cv::Rect(90, 60, patch.cols, patch.rows)));
  return {EngineTest::GrayImageOf(patch), EngineTest::GrayImageOf(scene)};
}

// The engine creates the model but does not hold it yet; the returned Handle owns it until a test
// adds it.
Handle EmptyModel(HKObject engine) {
  HKObject model = nullptr;
  EXPECT_EQ(0, OBEngineCreateModel(engine, &model));
  return Handle(model);
}

// The outline of the whole picture, made with the shape functions.
Handle FrameOutline(HKObject image) {
  uint32_t w = 0, h = 0;
  EXPECT_EQ(0, KImageGetWidth(image, &w));
  EXPECT_EQ(0, KImageGetHeight(image, &h));
  // Corners are pixel positions, so the last one is the size less one: a 160 by 120 picture gives
  // (0, 0), (159, 0), (159, 119) and (0, 119). Subtracting 1.0 rather than 1 turns the unsigned
  // size into a double.
  return ShapeOf({{0, 0}, {w - 1.0, 0}, {w - 1.0, h - 1.0}, {0, h - 1.0}});
}

// Learns the whole model picture through the flat functions, saves the model and
// loads the blob into a second model, which is added under id 1.
Handle LearnSaveLoad(HKObject engine, HKObject picture) {
  Handle learned = EmptyModel(engine);
  Handle outline = FrameOutline(picture);
  const HKObject shapes[] = {outline.get()};
  // Starts at a value the call should not give, so that the 0 expected below must have been
  // written by it.
  uint32_t refId = 99;
  int32_t status = 0;
  // One instance is learned, bounded by the outline; the mask array is left out.
  EXPECT_EQ(0, OBLrnUpdateModelEx(engine, learned.get(), picture, 1, nullptr, shapes, &refId, &status));
  EXPECT_EQ(0u, refId);
  uint32_t size = 0, written = 0;
  EXPECT_EQ(0, OBModelGetSize(learned.get(), &size));
  std::vector<uint8_t> blob(size);
  EXPECT_EQ(0, OBModelSaveToMemoryEx(learned.get(), blob.data(), size, &written));
  // Recognition later uses this model alone. The learned one is freed on return, so whatever the
  // blob failed to carry would be missing from the match.
  Handle loaded = EmptyModel(engine);
  EXPECT_EQ(0, OBModelLoadFromMemory(loaded.get(), blob.data(), written));
  uint32_t loadedSize = 0;
  EXPECT_EQ(0, OBModelGetSize(loaded.get(), &loadedSize));
  // Sizes alone are compared here; the recognition that follows tests the content.
  EXPECT_EQ(size, loadedSize);
  EXPECT_EQ(0, OBEngineAddModelEx(engine, loaded.get(), 1, &status));
  EXPECT_EQ(1, status);
  return loaded;
}

// Multiplies two row-major 3 by 3 matrices and expects the identity. For row 0, column 1 the sum
// is a[0]*b[1] + a[1]*b[4] + a[2]*b[7], which must be near 0. An inverse that is right only up to
// a common factor fails, because the diagonal must be 1.
void ExpectInverse(const double a[9], const double b[9]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += a[r * 3 + k] * b[k * 3 + c];
      EXPECT_NEAR(r == c ? 1.0 : 0.0, sum, 1e-4) << r << "," << c;
    }
}

// Learn, save, load and recognise through flat functions only, then read every result.
void RunCycle(const PicturePair& pair) {
  // Declared first, so freed last: the engine gives the model back when it goes.
  Handle model;
  // Assigned to model only after the engine exists, since creating a model needs one; the
  // declaration order above still decides which goes first.
  Handle engine = NewEngine();
  HKObject e = engine.get();
  model = LearnSaveLoad(e, pair.model->GetHandle());
  KBool recognised = 0;
  ASSERT_EQ(0, OBRecRecognize(e, pair.scene->GetHandle(), &recognised));
  ASSERT_EQ(1, recognised);
  int32_t count = 0;
  ASSERT_EQ(0, OBRecGetRecognitionDetailsCount(e, &count));
  ASSERT_LE(1, count);
  // The array call takes no length, so the caller must size the buffer from the count just read.
  std::vector<HKObject> results(static_cast<size_t>(count));
  ASSERT_EQ(0, OBRecGetRecognitionDetailsArray(e, results.data()));
  for (int32_t i = 0; i < count; ++i) {
    HKObject one = nullptr;
    ASSERT_EQ(0, OBRecGetRecognitionDetails(e, i, &one));
    // Both ways of reading must give the same handles, not equal copies.
    EXPECT_EQ(results[static_cast<size_t>(i)], one);
  }
  HKObject none = nullptr;
  // Valid indices run from 0 to count - 1, so count itself is the first one refused.
  EXPECT_EQ(-12, OBRecGetRecognitionDetails(e, count, &none));
  EXPECT_EQ(L"index", KTestError::Param());

  HKObject best = results[0];
  uint32_t id = 0;
  // Set to 1 so that the 0 expected below shows that the call wrote it.
  KBool tracked = 1;
  double score = 0;
  ASSERT_EQ(0, OBRecognitionDetailsGetModelId(best, &id));
  ASSERT_EQ(0, OBRecognitionDetailsIsTracked(best, &tracked));
  ASSERT_EQ(0, OBRecognitionDetailsGetScore(best, &score));
  EXPECT_EQ(1u, id);
  EXPECT_EQ(0, tracked);
  EXPECT_LT(0.0, score);
  int32_t type = -1;
  ASSERT_EQ(0, OBRecognitionDetailsGetTransformType(best, &type));
  // Automatic choice is resolved by now: the result reports one of the concrete types 1 to 3.
  EXPECT_TRUE(type >= 1 && type <= 3) << type;
  double plain[9], inverse[9];
  ASSERT_EQ(0, OBRecognitionDetailsGetTransformationMatrix(best, plain));
  ASSERT_EQ(0, OBRecognitionDetailsGetInverseTransformationMatrix(best, inverse));
  ExpectInverse(plain, inverse);
  // The result can be asked for in any of the three types, whichever it reports itself. Both
  // matrices are requested with the same type, as they are inverse to each other only then.
  for (int32_t requested : {obttPerspective, obttAffine, obttSimilarity}) {
    SCOPED_TRACE(requested);
    ASSERT_EQ(0, OBRecognitionDetailsGetTransformationMatrixEx(best, requested, plain));
    ASSERT_EQ(0, OBRecognitionDetailsGetInverseTransformationMatrixEx(best, requested, inverse));
    ExpectInverse(plain, inverse);
  }
  int32_t templateIndex = -1;
  ASSERT_EQ(0, OBRecGetTemplateIndex(e, best, &templateIndex));
  // The learned model has a single instance, so the matching template can only be the first.
  EXPECT_EQ(0, templateIndex);

  // The result's outline is locked and stays with the result; its copies are free.
  HKObject outline = nullptr;
  ASSERT_EQ(0, OBRecognitionDetailsGetShape(best, &outline));
  KBool locked = 0;
  ASSERT_EQ(0, OBShapeIsLocked(outline, &locked));
  EXPECT_EQ(1, locked);
  EXPECT_EQ(4u, PointsOf(outline).size());
  // Neither call may free anything: the result belongs to the engine and the outline to the
  // result. The outline is read again afterwards to prove it.
  KObjectFree(best);
  KObjectFree(outline);
  EXPECT_EQ(4u, PointsOf(outline).size()) << "freeing an owned object is ignored";
  HKObject mapped = nullptr;
  ASSERT_EQ(0, OBRecognitionDetailsGetTransformedShape(best, obttAuto, &mapped));
  // Unlike the outline above, the mapped shape belongs to the caller, so a Handle takes it at once
  // and frees it even if a later assertion leaves the function.
  Handle mappedOwned(mapped);
  ASSERT_EQ(0, OBShapeIsLocked(mapped, &locked));
  EXPECT_EQ(0, locked);
  // Scaling changes the shape, which succeeds because this copy is not locked.
  ASSERT_EQ(0, OBShapeScale(mapped, 2.0));

  // The drawings of the match: seven images, the caller's, in a KAlloc array.
  Handle testModel = EmptyModel(e);
  uint32_t refId = 0;
  int32_t status = 0;
  // Learned from the scene with neither mask nor outline, so the whole picture becomes the one
  // instance that OBRecRecognizeModel requires.
  ASSERT_EQ(0, OBLrnUpdateModel(e, testModel.get(), pair.scene->GetHandle(), &refId, &status));
  KBool again = 0;
  ASSERT_EQ(0, OBRecRecognizeModel(e, testModel.get(), pair.scene->GetHandle(), 0.0, &id));
  EXPECT_EQ(1u, id);
  // Recognises the scene again and reads best afresh, so that the drawings use a result of the
  // latest run and not a handle read before two further recognitions.
  ASSERT_EQ(0, OBRecRecognize(e, pair.scene->GetHandle(), &again));
  ASSERT_EQ(0, OBRecGetRecognitionDetails(e, 0, &best));
  HKImage* drawings = nullptr;
  int32_t drawingCount = 0;
  const KResult drawn = OBRecGetMatchingImages(e, testModel.get(), best, pair.scene->GetHandle(),
                                               pair.model->GetHandle(), &drawings, &drawingCount);
  // The scene learned whole has the keypoints the recognition extracted from it.
  ASSERT_EQ(0, drawn);
  ASSERT_EQ(7, drawingCount);
  for (int32_t i = 0; i < drawingCount; ++i) {
    uint32_t w = 0;
    EXPECT_EQ(0, KImageGetWidth(drawings[i], &w));
    EXPECT_LT(0u, w);
    KObjectFree(drawings[i]);
  }
  // The array goes last, because the loop reads the image handles out of it. Images and array are
  // separate allocations and both are the caller's to free.
  KFree(drawings);
  // A test model without keypoints: the record names the argument.
  Handle empty = EmptyModel(e);
  // Cleared because it still points at the freed array; the last check then shows that a refused
  // call stores nothing.
  drawings = nullptr;
  EXPECT_EQ(-10, OBRecGetMatchingImages(e, empty.get(), best, pair.scene->GetHandle(), pair.model->GetHandle(),
                                        &drawings, &drawingCount));
  EXPECT_EQ(L"The test model has no keypoints", KTestError::Message());
  EXPECT_EQ(L"hTestModel", KTestError::Param());
  EXPECT_EQ(nullptr, drawings);
}

TEST(RecFlat, LearnSaveLoadRecognizeOnAGeneratedPair) { RunCycle(GeneratedPair()); }

TEST(RecFlat, LearnSaveLoadRecognizeOnTheBoxPictures) {
  PicturePair pair = {EngineTest::LoadPicture("box.png"), EngineTest::LoadPicture("box_in_scene.png")};
  // The files are optional test data, so their absence skips the test instead of failing it.
  if (!pair.model || !pair.scene) GTEST_SKIP() << "box.png or box_in_scene.png not in the test data";
  RunCycle(pair);
}

TEST(RecFlat, ChecksRunInOrderWithTheirCodesAndNames) {
  Handle engine = NewEngine();
  Handle model = EmptyModel(engine.get());
  Handle shape = NewShape();
  Handle image = NewImage(kpfGrayscale, 64, 48);
  Handle rgb = NewImage(kpfRgb, 64, 48);
  HKObject e = engine.get(), m = model.get(), s = shape.get(), img = image.get();
  KBool flag = 0;
  uint32_t id = 0, ids[2] = {};
  int32_t status = 0, statuses[2] = {}, count = 0;
  HKObject out = nullptr, array[1] = {};
  HKImage* drawings = nullptr;
  double matrix[9] = {};
  // A NULL entry stands for no mask and passes the check, so the complaint comes from the engine
  // handle in second place.
  const HKImage badMasks[] = {nullptr, e};
  const HKImage rgbMasks[] = {rgb.get()};
  // The first entry is a real shape, so the refusal shows that the check goes on past index 0.
  const HKObject badShapes[] = {s, m};
  // Many rows pass several bad arguments at once, and the name expected tells which check runs
  // first. With a NULL engine and a shape as image, recognition names hImage, so the image is
  // checked before the engine. The learn rows mend one argument after another to walk through the
  // order: masks, shapes, ids, statuses, model, image, engine. An empty last field means that the
  // refusal names no parameter.
  const std::vector<Refusal> table = {
      {"recognize: flag first", [&] { return OBRecRecognize(nullptr, nullptr, nullptr); }, -11,
       IsNull(L"pIsRecognized"), L"pIsRecognized"},
      {"recognize: image before engine", [&] { return OBRecRecognizeEx(nullptr, s, 0.5, &flag); }, -10,
       WrongType(L"hImage"), L"hImage"},
      {"recognize: NULL image", [&] { return OBRecRecognize(e, nullptr, &flag); }, -11, IsNull(L"hImage"), L"hImage"},
      {"recognize: model as image", [&] { return OBRecRecognize(e, m, &flag); }, -10, WrongType(L"hImage"),
       L"hImage"},
      {"recognize: engine", [&] { return OBRecRecognize(m, img, &flag); }, -10, WrongType(L"hEngine"), L"hEngine"},
      {"template: NULL template", [&] { return OBRecRecognizeTemplate(e, nullptr, img, 0.5, &flag); }, -11,
       IsNull(L"pTestTemplate"), L"pTestTemplate"},
      {"model: id out first", [&] { return OBRecRecognizeModel(nullptr, nullptr, nullptr, 0, nullptr); }, -11,
       IsNull(L"pBestRecModelID"), L"pBestRecModelID"},
      {"model: model before engine", [&] { return OBRecRecognizeModel(nullptr, e, img, 0, &id); }, -10,
       WrongType(L"hModel"), L"hModel"},
      {"model: not one instance", [&] { return OBRecRecognizeModel(e, m, img, 0, &id); }, -10,
       L"Model should contain one instance", L""},
      {"template index: out first", [&] { return OBRecGetTemplateIndex(nullptr, nullptr, nullptr); }, -11,
       IsNull(L"pTemplateIndex"), L"pTemplateIndex"},
      {"template index: details before engine", [&] { return OBRecGetTemplateIndex(nullptr, e, &count); }, -10,
       WrongType(L"hDetails"), L"hDetails"},
      {"drawings: test model first", [&] { return OBRecGetMatchingImages(e, e, nullptr, img, img, &drawings, &count); },
       -10, WrongType(L"hTestModel"), L"hTestModel"},
      {"drawings: details", [&] { return OBRecGetMatchingImages(nullptr, m, m, img, img, &drawings, &count); }, -10,
       WrongType(L"hDetails"), L"hDetails"},
      {"count: out first", [&] { return OBRecGetRecognitionDetailsCount(nullptr, nullptr); }, -11, IsNull(L"pCount"),
       L"pCount"},
      {"array: out first", [&] { return OBRecGetRecognitionDetailsArray(nullptr, nullptr); }, -11,
       IsNull(L"arHRecognitionDetails"), L"arHRecognitionDetails"},
      {"item: out first", [&] { return OBRecGetRecognitionDetails(nullptr, 0, nullptr); }, -11,
       IsNull(L"pHRecognitionDetails"), L"pHRecognitionDetails"},
      {"item: index -1", [&] { return OBRecGetRecognitionDetails(e, -1, &out); }, -12, L"index is out of range",
       L"index"},
      {"item: none yet", [&] { return OBRecGetRecognitionDetails(e, 0, &out); }, -12, L"index is out of range",
       L"index"},
      {"details: cast before NULL out", [&] { return OBRecognitionDetailsGetModelId(nullptr, nullptr); }, -11,
       IsNull(L"hRecognitionDetails"), L"hRecognitionDetails"},
      {"details: shape out first", [&] { return OBRecognitionDetailsGetShape(nullptr, nullptr); }, -11,
       IsNull(L"pHShape"), L"pHShape"},
      {"details: engine as details", [&] { return OBRecognitionDetailsGetTransformationMatrix(e, matrix); }, -10,
       WrongType(L"hRecognitionDetails"), L"hRecognitionDetails"},
      {"learn: negative count", [&] { return OBLrnUpdateModelEx(e, m, img, -1, badMasks, nullptr, ids, statuses); },
       -12, L"count", L"count"},
      {"learn: bad mask first", [&] { return OBLrnUpdateModelEx(nullptr, nullptr, nullptr, 2, badMasks, badShapes,
                                                                nullptr, nullptr); },
       -10, WrongType(L"arHMasks[i]"), L"arHMasks[i]"},
      {"learn: bad shape", [&] { return OBLrnUpdateModelEx(nullptr, nullptr, nullptr, 2, nullptr, badShapes, nullptr,
                                                           nullptr); },
       -10, WrongType(L"arHShapes[i]"), L"arHShapes[i]"},
      {"learn: ids", [&] { return OBLrnUpdateModelEx(nullptr, nullptr, nullptr, 2, nullptr, nullptr, nullptr,
                                                     nullptr); },
       -11, IsNull(L"arRefIds"), L"arRefIds"},
      {"learn: statuses", [&] { return OBLrnUpdateModelEx(nullptr, nullptr, nullptr, 2, nullptr, nullptr, ids,
                                                          nullptr); },
       -11, IsNull(L"arUpdateStatuses"), L"arUpdateStatuses"},
      {"learn: model", [&] { return OBLrnUpdateModel(nullptr, nullptr, nullptr, ids, statuses); }, -11,
       IsNull(L"hModel"), L"hModel"},
      {"learn: image", [&] { return OBLrnUpdateModel(nullptr, m, nullptr, ids, statuses); }, -11,
       IsNull(L"hImage"), L"hImage"},
      {"learn: engine", [&] { return OBLrnUpdateModel(m, m, img, ids, statuses); }, -10, WrongType(L"hEngine"),
       L"hEngine"},
      {"learn: colour mask", [&] { return OBLrnUpdateModelEx(e, m, img, 1, rgbMasks, nullptr, ids, statuses); }, -13,
       L"Pixel format of hMask is not kpfGrayscale", L""},
      {"remove: model first", [&] { return OBLrnRemoveInstance(nullptr, nullptr, 0); }, -11, IsNull(L"hModel"),
       L"hModel"},
      {"remove: unknown id", [&] { return OBLrnRemoveInstance(e, m, 5); }, -10,
       L"The model has no instance with this id", L"id"},
      {"generalise: out first", [&] { return OBLrnGeneralizeModel(nullptr, nullptr, nullptr, nullptr); }, -11,
       IsNull(L"pHGenModel"), L"pHGenModel"},
      {"generalise: model", [&] { return OBLrnGeneralizeModel(nullptr, nullptr, &status, &out); }, -11,
       IsNull(L"hModel"), L"hModel"},
      {"generalise: status", [&] { return OBLrnGeneralizeModel(e, m, nullptr, &out); }, -11, IsNull(L"pStatus"),
       L"pStatus"},
      {"reduce: model first", [&] { return OBLrnReduceModel(nullptr, nullptr, 0.5); }, -11, IsNull(L"hModel"),
       L"hModel"},
  };
  ExpectRefusals(table, [&] { return OBRecGetRecognitionDetailsCount(e, &count); });
  EXPECT_EQ(0, count);
  // Having no results is not an error: the call succeeds and leaves the one-element array as it
  // was.
  EXPECT_EQ(0, OBRecGetRecognitionDetailsArray(e, array));
  EXPECT_EQ(nullptr, array[0]) << "an empty list stores nothing";
  EXPECT_EQ(nullptr, out);
}

TEST(RecFlat, EmptyModelsGeneraliseToNothingAndReduceUnchanged) {
  Handle engine = NewEngine();
  Handle model = EmptyModel(engine.get());
  int32_t status = 0;
  // Starts as a non-NULL pointer that is not an object and is never used as one, so the NULL
  // expected below must have been stored by the call.
  HKObject generalised = reinterpret_cast<HKObject>(&status);
  ASSERT_EQ(0, OBLrnGeneralizeModel(engine.get(), model.get(), &status, &generalised));
  // An empty model is reported through the status, while the call itself returns 0.
  EXPECT_EQ(5, status);
  EXPECT_EQ(nullptr, generalised);
  ASSERT_EQ(0, OBLrnReduceModel(engine.get(), model.get(), 0.5));
  KBool empty = 0;
  ASSERT_EQ(0, OBModelIsEmpty(model.get(), &empty));
  EXPECT_EQ(1, empty);
}

TEST(RecFlat, GeneralisingALearnedModelLeavesItUnchanged) {
  PicturePair pair = GeneratedPair();
  Handle engine = NewEngine();
  Handle model = EmptyModel(engine.get());
  uint32_t refIds[2] = {};
  int32_t statuses[2] = {};
  // The mask is fully set and has the picture's size, 120 rows by 160 columns, so it leaves out no
  // pixel.
  const cv::Mat mask(120, 160, CV_8UC1, cv::Scalar(255));
  EngineTest::Image maskImage = EngineTest::MaskOf(mask);
  const HKImage masks[] = {maskImage->GetHandle(), nullptr};
  // The same picture is learned twice in one call, once with the full mask and once with a NULL
  // entry, giving a model with two instances, ids 0 and 1.
  ASSERT_EQ(0, OBLrnUpdateModelEx(engine.get(), model.get(), pair.model->GetHandle(), 2, masks, nullptr, refIds,
                                  statuses));
  EXPECT_EQ(0u, refIds[0]);
  EXPECT_EQ(1u, refIds[1]);
  uint32_t before = 0, after = 0;
  ASSERT_EQ(0, OBModelGetSize(model.get(), &before));
  int32_t status = 0;
  HKObject generalised = nullptr;
  ASSERT_EQ(0, OBLrnGeneralizeModel(engine.get(), model.get(), &status, &generalised));
  EXPECT_EQ(1, status);
  ASSERT_NE(nullptr, generalised);
  // The generalised model is a new object that the caller owns, apart from the source model.
  Handle owned(generalised);
  ASSERT_EQ(0, OBModelGetSize(model.get(), &after));
  // What is compared is the blob size, which would show an instance or template added to or
  // dropped from the source.
  EXPECT_EQ(before, after);
  ASSERT_EQ(0, OBLrnRemoveInstance(engine.get(), model.get(), 1));
  // The second removal fails because the id went with the first; the instance with id 0 does not
  // move into its place.
  EXPECT_EQ(-10, OBLrnRemoveInstance(engine.get(), model.get(), 1));
}

}  // namespace
