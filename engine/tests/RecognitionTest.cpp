// Recognition of pictures, templates and one-instance models, the result list, and
// the tracking decisions from frame to frame.
#include "RecognitionFixtures.h"

namespace EngineTest {
namespace {

using Kestrel::Orbiscan::Internal::OBSize;

// An object picture and scenes that show it pasted at a chosen place on a background.
struct Scenes {
  // Seed 77 is also the default of AddObjectModel, which ties the default model to what the scenes
  // show.
  cv::Mat object = TexturedPicture(120, 90, 77);
  // The size matches the one TrackFrames announces to the engine.
  cv::Mat background = TexturedPicture(320, 240, 5);

  // The part of the object that falls outside the scene is cut off.
  Image At(int x, int y) const {
    cv::Mat scene = background.clone();
    // Clips the object to the scene. At x = 260 only 60 of its 120 columns fit, so the first 60
    // are copied; at x = -10 the place starts at 0 and copying begins at column 10 of the object.
    const cv::Rect place = cv::Rect(x, y, object.cols, object.rows) & cv::Rect(0, 0, scene.cols, scene.rows);
    object(cv::Rect(place.x - x, place.y - y, place.width, place.height)).copyTo(scene(place));
    return GrayImageOf(scene);
  }
  Image Bare() const { return GrayImageOf(background); }
};

struct RecognitionFixture : ::testing::Test {
  ModelShelf shelf;
  EnginePtr engine = NewEngine();
  Scenes scenes;

  // Any seed other than 77 learns a different texture, which the scenes do not contain.
  void AddObjectModel(uint32_t id, uint64_t seed = 77) {
    const cv::Mat pixels = seed == 77 ? scenes.object : TexturedPicture(120, 90, seed);
    Image picture = GrayImageOf(pixels);
    ModelPtr model = LearnWhole(engine.get(), picture.get());
    AddModel(engine.get(), model, id, shelf);
  }
  // A null threshold leaves the decision to the engine parameter. Exceptions pass through to the
  // caller, which the tests of refused calls rely on.
  KBool Recognize(const Image& frame, const double* threshold = nullptr) {
    KBool recognised = K_FALSE;
    engine->Recognize(frame.get(), threshold, &recognised);
    return recognised;
  }
  // Both settings are needed: with tracking on, a frame is refused if no size was set or if its
  // size differs.
  void TrackFrames() {
    SetParameter(engine.get(), OB_PARAMETER_USE_TRACKING, K_TRUE);
    engine->SetTrackingImageSize(OBSize{320, 240});
  }
};

TEST_F(RecognitionFixture, ObjectIsFoundWhereItWasPasted) {
  AddObjectModel(5);
  ASSERT_TRUE(Recognize(scenes.At(150, 100)));
  ASSERT_EQ(1, engine->GetRecognitionDetailsCount());
  const OBRecognitionDetails* result = engine->GetRecognitionDetails(0);
  EXPECT_EQ(5u, result->modelId);
  EXPECT_EQ(0, result->tracked);
  // The model holds a single instance, so the matched template has index 0.
  EXPECT_EQ(0, engine->GetTemplateIndex(result));
  // The object is 120 x 90, so pasted at (150, 100) its last pixels are at 150 + 119 = 269 and 100
  // + 89 = 189.
  const std::vector<cv::Point2f> truth = {{150, 100}, {269, 100}, {269, 189}, {150, 189}};
  EXPECT_LT(CornerError(PointsOf(result->shape), truth), 3.0);
  EXPECT_FALSE(Recognize(scenes.Bare()));
}

TEST_F(RecognitionFixture, NoModelOrNoKeypointsLeavesNoResults) {
  // An engine without models answers with false and an empty list and does not throw.
  EXPECT_FALSE(Recognize(scenes.At(150, 100)));
  EXPECT_EQ(0, engine->GetRecognitionDetailsCount());
  AddObjectModel(1);
  ASSERT_TRUE(Recognize(scenes.At(150, 100)));
  // A frame without keypoints replaces the results with none.
  Image flat = GrayImageOf(cv::Mat(240, 320, CV_8UC1, cv::Scalar(90)));
  EXPECT_FALSE(Recognize(flat));
  EXPECT_EQ(0, engine->GetRecognitionDetailsCount());
}

TEST_F(RecognitionFixture, ThresholdComesFromTheCallOrTheParameter) {
  AddObjectModel(1);
  Image frame = scenes.At(100, 60);
  ASSERT_TRUE(Recognize(frame));
  const double score = engine->GetRecognitionDetails(0)->score;
  const double above = score + 1.0;
  EXPECT_FALSE(Recognize(frame, &above));
  // The same frame gives the same score again, and a score equal to the threshold is accepted;
  // only a higher threshold refuses it.
  EXPECT_TRUE(Recognize(frame, &score));
  // With no threshold in the call the parameter applies, so the frame that passed at first is now
  // refused.
  SetParameter(engine.get(), OB_PARAMETER_RECOGNITION_THRESHOLD, above);
  EXPECT_FALSE(Recognize(frame));
}

TEST_F(RecognitionFixture, ResultAccessorsAndReusedSlots) {
  AddObjectModel(1);
  ASSERT_TRUE(Recognize(scenes.At(20, 20)));
  OBRecognitionDetails* taken = engine->GetRecognitionDetails(0);
  // Read before the next recognition, which writes its outline into the same details object.
  const double firstX = taken->shape.Points()[0].X;
  KObjectFree(taken->GetHandle());  // owned by the engine: nothing happens
  ASSERT_TRUE(Recognize(scenes.At(180, 130)));
  EXPECT_EQ(taken, engine->GetRecognitionDetails(0));
  // The object moved from x = 20 to x = 180, so the reused slot must show the corner 160 further
  // right.
  EXPECT_NEAR(firstX + 160, taken->shape.Points()[0].X, 3.0);
  OBRecognitionDetails* array[1] = {};
  engine->GetRecognitionDetailsArray(array);
  EXPECT_EQ(taken, array[0]);
  EXPECT_EQ(L"arHRecognitionDetails", Catch([&] { engine->GetRecognitionDetailsArray(nullptr); }).param);
  // The two nearest invalid indexes, one on each side of the range 0 to count - 1.
  for (int32_t index : {-1, engine->GetRecognitionDetailsCount()}) {
    const Thrown refused = Catch([&] { engine->GetRecognitionDetails(index); });
    EXPECT_EQ(-12, refused.code);
    EXPECT_EQ(L"index is out of range", refused.message);
  }
}

TEST_F(RecognitionFixture, RecognizeModelReportsTheBestScoringModel) {
  AddObjectModel(10, 31);
  AddObjectModel(20);
  AddObjectModel(30);  // the same object again: a tie with 20, which is listed first
  Image picture = GrayImageOf(scenes.object);
  // A separate engine learns the probe, so the models listed in the tested engine stay as they
  // are.
  EnginePtr learner = NewEngine();
  ModelPtr probe = LearnWhole(learner.get(), picture.get());
  uint32_t best = 0;
  engine->RecognizeModel(probe.get(), nullptr, 0.0, &best);
  EXPECT_EQ(20u, best);
  EXPECT_EQ(L"pBestRecModelID", Catch([&] { engine->RecognizeModel(probe.get(), nullptr, 0.0, nullptr); }).param);
  uint32_t id = 0;
  int32_t status = 0;
  // A second learning call gives the probe another instance, which RecognizeModel refuses with
  // -10.
  learner->UpdateModel(probe.get(), picture.get(), 1, nullptr, nullptr, &id, &status);
  const Thrown two = Catch([&] { engine->RecognizeModel(probe.get(), nullptr, 0.0, &best); });
  EXPECT_EQ(-10, two.code);
  EXPECT_EQ(L"Model should contain one instance", two.message);
  EXPECT_EQ(L"pTestTemplate", Catch([&] {
                                KBool r = K_FALSE;
                                engine->RecognizeTemplate(nullptr, nullptr, 0.0, &r);
                              }).param);
}

TEST_F(RecognitionFixture, TrackingNeedsTheTrackingSize) {
  SetParameter(engine.get(), OB_PARAMETER_USE_TRACKING, K_TRUE);
  // No model has been added yet, so the size is checked even when there is nothing to match.
  const Thrown unset = Catch([&] { Recognize(scenes.Bare()); });
  EXPECT_EQ(-7, unset.code);
  EXPECT_EQ(L"OBRecSetTrackingImageSize have not been called", unset.message);
  // One pixel too wide is enough to be refused, now with -10 because a size is set but does not
  // fit.
  engine->SetTrackingImageSize(OBSize{321, 240});
  const Thrown other = Catch([&] { Recognize(scenes.Bare()); });
  EXPECT_EQ(-10, other.code);
  EXPECT_EQ(L"Input image size is different from size set by OBRecSetTrackingImageSize", other.message);
  // With tracking off the wrong size of 321 is still set but no longer matters.
  SetParameter(engine.get(), OB_PARAMETER_USE_TRACKING, K_FALSE);
  AddObjectModel(1);
  EXPECT_TRUE(Recognize(scenes.At(10, 10)));
}

TEST_F(RecognitionFixture, OneModelIsTrackedUntilTheObjectGoes) {
    AddObjectModel(3);
  TrackFrames();
  ASSERT_TRUE(Recognize(scenes.At(100, 80)));
  // The pointer is kept across the frames below; it stays valid because the engine reuses the
  // slot, and its fields show each new frame.
  OBRecognitionDetails* result = engine->GetRecognitionDetails(0);
  EXPECT_EQ(0, result->tracked);
  const double score = result->score;
  for (int step = 1; step <= 4; ++step) {
    SCOPED_TRACE(step);
    // Small steps of 3 and 2 pixels keep the object within the tracker's reach; at step 4 it
    // stands at (112, 88).
    ASSERT_TRUE(Recognize(scenes.At(100 + 3 * step, 80 + 2 * step)));
    ASSERT_EQ(1, engine->GetRecognitionDetailsCount());
    EXPECT_EQ(1, result->tracked);
    // A tracked frame keeps the score of the last full recognition, so exact equality is expected.
    EXPECT_EQ(score, result->score);
    EXPECT_EQ(3u, result->modelId);
    const std::vector<cv::Point2f> truth = {{100.f + 3 * step, 80.f + 2 * step},
                                            {219.f + 3 * step, 80.f + 2 * step},
                                            {219.f + 3 * step, 169.f + 2 * step},
                                            {100.f + 3 * step, 169.f + 2 * step}};
    EXPECT_LT(CornerError(PointsOf(result->shape), truth), 4.0);
  }
  // Sliding out over the right edge: once too many followed points leave the frame
  // the quality falls below 0.9 and that frame is recognised in full.
  int lostAt = -1;
  // Goes on from the last position, (112, 88), in steps of 12. The object touches the edge at 200,
  // so the first cut frame is x = 211; at 319, the last, one column is left.
  for (int x = 115; x < 320 && lostAt < 0; x += 12) {
    Recognize(scenes.At(x, 88));
    // Either sign ends the tracking: the list no longer holds one result, or the result comes from
    // a full recognition.
    if (engine->GetRecognitionDetailsCount() != 1 || result->tracked == 0) lostAt = x;
  }
  // If tracking never ends, lostAt is still -1 and this fails as well.
  EXPECT_GT(lostAt, 200);  // the object began to leave at 200
}

TEST_F(RecognitionFixture, TwoModelsAreNeverTracked) {
  AddObjectModel(1);
  // The second model's texture is not in the scenes. Its presence in the engine is enough to keep
  // tracking off.
  AddObjectModel(2, 31);
  TrackFrames();
  for (int step = 0; step < 3; ++step) {
    ASSERT_TRUE(Recognize(scenes.At(100 + 3 * step, 80)));
    for (int32_t i = 0; i < engine->GetRecognitionDetailsCount(); ++i)
      EXPECT_EQ(0, engine->GetRecognitionDetails(i)->tracked);
  }
}

// A speed outside the two named ones recognises as Low does, and never tracks.
TEST_F(RecognitionFixture, UnlistedSpeedRecognisesEveryFrameInFull) {
  AddObjectModel(3);
  TrackFrames();
  SetParameter(engine.get(), OB_PARAMETER_REC_SPEED, int32_t(5));
  for (int step = 0; step < 3; ++step) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(Recognize(scenes.At(100 + 3 * step, 80)));
    ASSERT_EQ(1, engine->GetRecognitionDetailsCount());
    // The settings and steps are those under which one model is tracked, so only the speed can
    // explain a result that is not.
    EXPECT_EQ(0, engine->GetRecognitionDetails(0)->tracked);
  }
}

TEST_F(RecognitionFixture, FrameAfterTheResultsChangedUnderTheTrackerIsRecognisedInFull) {
  AddObjectModel(1);
  TrackFrames();
  // This full recognition is what the tracker starts from.
  ASSERT_TRUE(Recognize(scenes.At(100, 80)));
  // The results change under the tracker: nothing holds it any more, yet the next
  // frame must still be recognised rather than answered with nothing.
  std::unique_ptr<FtrTemplateKMSF> few(NewKmsfTemplate(3, 1));
  // Starts as true, so the false below is known to be written by the call.
  KBool recognised = K_TRUE;
  engine->RecognizeTemplate(few.get(), nullptr, 0.0, &recognised);
  EXPECT_FALSE(recognised);
  // A shift of 3 pixels would normally be followed from the frame before.
  ASSERT_TRUE(Recognize(scenes.At(103, 80)));
  EXPECT_EQ(1, engine->GetRecognitionDetailsCount());
}

TEST(RecognitionTracking, RegionOfOneVideoFrameIsTrackedIntoTheNext) {
  Image first = LoadPicture("basketball1.png"), second = LoadPicture("basketball2.png");
  if (!first || !second) GTEST_SKIP() << "basketball frames not in the test data";
  ModelShelf shelf;
  EnginePtr engine = NewEngine();
  // A square of side 200 centred on (320, 240), which gives the corners 220 to 420 and 140 to 340
  // used at the end.
  std::unique_ptr<OBShape> region(NewSquare(320, 240, 200));
  OBShape* shapes[] = {region.get()};
  ModelPtr model = NewModel();
  uint32_t id = 0;
  int32_t status = 0;
  engine->UpdateModel(model.get(), first.get(), 1, nullptr, shapes, &id, &status);
  ASSERT_EQ(1, status);
  AddModel(engine.get(), model, 9, shelf);
  SetParameter(engine.get(), OB_PARAMETER_USE_TRACKING, K_TRUE);
  // Must equal the size of the video frames, or Recognize throws.
  engine->SetTrackingImageSize(OBSize{640, 480});
  KBool recognised = K_FALSE;
  // The frame the model was learned from is recognised in full and gives the tracker its start;
  // only the second frame can be tracked.
  engine->Recognize(first.get(), nullptr, &recognised);
  ASSERT_TRUE(recognised);
  engine->Recognize(second.get(), nullptr, &recognised);
  ASSERT_TRUE(recognised);
  const OBRecognitionDetails* result = engine->GetRecognitionDetails(0);
  EXPECT_EQ(1, result->tracked);
  // These are the region's corners in the first frame. The tolerance of 15 pixels leaves room for
  // what moves between the two frames.
  const std::vector<cv::Point2f> square = {{220, 140}, {420, 140}, {420, 340}, {220, 340}};
  EXPECT_LT(CornerError(PointsOf(result->shape), square), 15.0);
}

}  // namespace
}  // namespace EngineTest
