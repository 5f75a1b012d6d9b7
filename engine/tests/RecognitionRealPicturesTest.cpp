// The main road on real pictures: a model learned from box.png is found again in
// box_in_scene.png where an independent SIFT pipeline puts the box, and is not found
// in pictures without it.
#include <cstdio>

#include "RecognitionFixtures.h"
#include "SiftReference.h"

namespace EngineTest {
namespace {

// At recSpeed Low, and at High with texture learned (lrnMode 2) and checked.
TEST(RecognitionRealPictures, BoxIsFoundInItsSceneWhereSiftPutsIt) {
  Image box = LoadPicture("box.png"), scene = LoadPicture("box_in_scene.png");
  if (!box || !scene) GTEST_SKIP() << "box.png or box_in_scene.png not in the test data";
  // The reference corners come from the pictures alone, without the engine, and serve both speeds.
  const std::vector<cv::Point2f> sift = KTest::SiftMappedCorners(GrayOf(box.get()), GrayOf(scene.get()));
  // Must stop the test on failure, because the diagonal reads sift[2] next.
  ASSERT_EQ(4u, sift.size());
  const double diagonal = std::hypot(sift[0].x - sift[2].x, sift[0].y - sift[2].y);
  for (int32_t speed : {256, 0}) {
    SCOPED_TRACE(speed);
    ModelShelf shelf;
    EnginePtr engine = NewEngine();
    // Both parameters are set before learning: the mode in force while the model is learned
    // decides whether its instance gets a texture template, as checked below.
    SetParameter(engine.get(), OB_PARAMETER_REC_SPEED, speed);
    SetParameter(engine.get(), OB_PARAMETER_LRN_MODE, speed == 0 ? 2 : 0);
    ModelPtr model = LearnWhole(engine.get(), box.get());
    EXPECT_EQ(speed == 0, model->GetInstance(0)->textureTemplate != nullptr);
    AddModel(engine.get(), model, 7, shelf);
    KBool recognised = K_FALSE;
    engine->Recognize(scene.get(), nullptr, &recognised);
    ASSERT_TRUE(recognised);
    ASSERT_GE(engine->GetRecognitionDetailsCount(), 1);
    // Entry 0 is the one held against the reference; further results are allowed and not examined.
    const OBRecognitionDetails* best = engine->GetRecognitionDetails(0);
    EXPECT_EQ(7u, best->modelId);
    const double error = CornerError(PointsOf(best->shape), sift);
    std::printf("box in scene, recSpeed %d: score %.1f, %d pairs, type %d, corner error %.1f px of diagonal %.1f\n",
                speed, best->score, PairCount(engine.get(), best), best->transformType, error, diagonal);
    // The allowed error is relative: with a diagonal of 200 px the corners may be off by less than
    // 10 px.
    EXPECT_LT(error, 0.05 * diagonal);
  }
}

TEST(RecognitionRealPictures, BoxIsNotFoundInPicturesWithoutIt) {
  Image box = LoadPicture("box.png");
  if (!box) GTEST_SKIP() << "box.png not in the test data";
  ModelShelf shelf;
  EnginePtr engine = NewEngine();
  ModelPtr model = LearnWhole(engine.get(), box.get());
  AddModel(engine.get(), model, 1, shelf);
  for (const char* name : {"home.jpg", "building.jpg", "baboon.jpg"}) {
    Image other = LoadPicture(name);
    // A missing picture is passed over, so the remaining ones are still tried.
    if (!other) continue;
    // Reset to true for each picture, so a false can only come from this call.
    KBool recognised = K_TRUE;
    engine->Recognize(other.get(), nullptr, &recognised);
    // The best score is only printed; the verdict rests on the recognised flag.
    double top = 0;
    for (int32_t i = 0; i < engine->GetRecognitionDetailsCount(); ++i)
      top = std::max(top, engine->GetRecognitionDetails(i)->score);
    std::printf("%s: %d results, best score %.1f\n", name, engine->GetRecognitionDetailsCount(), top);
    EXPECT_FALSE(recognised) << name;
  }
}

}  // namespace
}  // namespace EngineTest
