// Result building on a hand-laid matching state: the threshold, the choice of the
// perspective or similarity mapping, the texture blending and the drawings.
#include "MatchStateFixtures.h"
#include "OBMasks.h"

namespace EngineTest {
namespace {

using Kestrel::Orbiscan::Internal::OBEngine;

// The comparison is inclusive and has no tolerance: 50000.0 keeps the score of 50000, and
// 50000.000001 drops it.
TEST(ResultBuilding, ThresholdAcceptsEqualScoresAndRefusesLowerOnes) {
  struct Case {
    double threshold;
    int32_t results;
  } cases[] = {{50000.0, 2}, {50000.000001, 1}, {80000.0, 1}, {80000.1, 0}, {0.0, 2}};
  MatchState state;
  state.Build(RoundPoints(12));
  state.SetMatch(12, {80000.0, 50000.0});
  for (const Case& c : cases) {
    // The same state is built again for each threshold, so a build must replace the earlier
    // results; the last case goes from 0 back to 2.
    state.BuildResults(c.threshold);
    EXPECT_EQ(c.results, state.engine->GetRecognitionDetailsCount()) << c.threshold;
  }
  state.BuildResults(50000.0);
  const OBRecognitionDetails* second = state.Result(1);
  EXPECT_EQ(42u, second->modelId);
  // The index is the position of the hypothesis in the matching state, here the second score
  // handed to SetMatch.
  EXPECT_EQ(1, second->hypothesisIndex);
  EXPECT_DOUBLE_EQ(50000.0, second->score);
}

// The first row meets every condition for a perspective result, and the similarity rows each break
// one: the setting, the spread of the points, the number of pairs or the score. An unknown setting
// such as 7 ends in the similarity, as the affine one does.
TEST(ResultBuilding, TransformTypeFollowsSettingPairsSpreadAndScore) {
  struct Case {
    const char* name;
    int32_t setting;
    bool round;
    int pairs;
    double score;
    int32_t type;
  } cases[] = {
      {"auto, 12 round pairs", obttAuto, true, 12, 150000.0, obttPerspective},
      {"perspective, 12 round pairs", obttPerspective, true, 12, 150000.0, obttPerspective},
      {"auto, 12 pairs along a strip", obttAuto, false, 12, 150000.0, obttSimilarity},
      {"auto, 9 pairs", obttAuto, true, 9, 150000.0, obttSimilarity},
      {"auto, score 99999.9", obttAuto, true, 12, 99999.9, obttSimilarity},
      {"affine", obttAffine, true, 12, 150000.0, obttSimilarity},
      {"similarity", obttSimilarity, true, 12, 150000.0, obttSimilarity},
      {"a value outside the list", 7, true, 12, 150000.0, obttSimilarity},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new state for each row keeps the setting and the pairs of one row from reaching the next.
    MatchState state;
    SetParameter(state.engine.get(), OB_PARAMETER_REC_TRANSFORM_TYPE, c.setting);
    state.Build(c.round ? RoundPoints(12) : StripPoints(12), false, 0.5);
    state.SetMatch(c.pairs, {c.score});
    // A threshold of 0.0 lets every score in the table through, so the score acts only on the
    // choice of mapping.
    state.BuildResults(0.0);
    ASSERT_EQ(1, state.engine->GetRecognitionDetailsCount());
    const OBRecognitionDetails* result = state.Result(0);
    EXPECT_EQ(c.type, result->transformType);
    // Either way the outline lands where the similarity puts the square, within the wobble.
    const std::vector<KPointD> corners = PointsOf(result->shape);
    // The points are copied into the vector before the temporary unique_ptr frees the shape at the
    // end of the statement.
    const std::vector<KPointD> square = std::unique_ptr<OBShape>(NewSquare(150, 110, 120))->Points();
    // This has to stop the test, since the loop below reads four corners by index.
    ASSERT_EQ(4u, corners.size());
    for (size_t i = 0; i < 4; ++i) {
      const cv::Point2d expected = state.transform.Map({square[i].X, square[i].Y});
      EXPECT_NEAR(expected.x, corners[i].X, 3.0);
      EXPECT_NEAR(expected.y, corners[i].Y, 3.0);
    }
  }
}

TEST(ResultBuilding, DegeneratePerspectiveFitFallsBackToTheSimilarity) {
  MatchState state;
  // Twelve pairs that all name one keypoint: no perspective can be fitted to them.
  std::vector<cv::Point2d> same(12, cv::Point2d(150, 110));
  state.Build(same);
  // The pair count and the score equal those of the perspective rows in the test above, so neither
  // of them is what rules a perspective out here.
  state.SetMatch(12, {150000.0});
  state.BuildResults(0.0);
  ASSERT_EQ(1, state.engine->GetRecognitionDetailsCount());
  EXPECT_EQ(obttSimilarity, state.Result(0)->transformType);
  // NaN or infinite corners would show that numbers from a failed fit had reached the outline.
  for (const KPointD& p : PointsOf(state.Result(0)->shape)) EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
}

TEST(ResultBuilding, HypothesisWithoutBestMemberIsSkippedAtAnyThreshold) {
  MatchState state;
  state.Build(RoundPoints(12));
  state.SetMatch(12, {0.0, 70000.0});
  // The value -1 stands for no best member. Only the first of the model's two hypotheses is
  // changed.
  state.engine->Aggregator().results.Get(0)->Get(0)->bestMember = -1;
  // A score of 0.0 would pass a threshold of -1.0, so only the missing best member can explain the
  // skip.
  state.BuildResults(-1.0);
  ASSERT_EQ(1, state.engine->GetRecognitionDetailsCount());
  // The remaining result keeps index 1; skipped hypotheses do not renumber those that follow.
  EXPECT_EQ(1, state.Result(0)->hypothesisIndex);
  // A stored index beyond the details is skipped the same way.
  state.engine->Aggregator().results.Get(0)->Get(1)->members.Get(0)->index = 5;
  state.BuildResults(-1.0);
  EXPECT_EQ(0, state.engine->GetRecognitionDetailsCount());
}

// The texture check on a picture whose warp into the model is the identity: the
// instance's own square of the picture is exactly what the engine reads back.
struct TextureCase : ::testing::Test {
  MatchState state;
  Image picture = GrayImageOf(TexturedPicture(320, 240, 5));
  void SetUp() override {
    state.transform = {0.0, 150, 110, 1.0, 0.0, 0.0};
    // Speed 0 leaves the texture check switched on; at 256 it is skipped, as a later test shows.
    SetParameter(state.engine.get(), OB_PARAMETER_REC_SPEED, 0);
    state.Build(RoundPoints(12), true);
  }
  Kestrel::Orbiscan::Internal::FtrTemplateTexture* InstanceTexture() {
    return state.Model()->GetInstance(0)->textureTemplate;
  }
  // Fills the instance's own texture template from the picture, through the bounds of its outline
  // and the square fitted into them. Since the warp is the identity, template and picture then
  // agree and the texture score is the full 1000000.
  void LearnOwnSquare() {
    cv::Rect bounds, square;
    Kestrel::Orbiscan::Internal::GetShapeBoundsInImage(picture.get(), state.Model()->GetInstance(0)->shape, &bounds);
    Kestrel::Orbiscan::Internal::FitSquareInRect(bounds.x, bounds.y, bounds.width, bounds.height, &square);
    static_cast<Kestrel::Orbiscan::Internal::FtrExtractorTexture&>(state.engine->TextureExtractor())
        .ExtractFromRegion(InstanceTexture(), picture.get(), square.x, square.y, square.width, square.height);
  }
};

TEST_F(TextureCase, EqualTextureBlendsTheFullTextureScore) {
  LearnOwnSquare();
  state.SetMatch(12, {60000.0, 40000.0});
  state.BuildResults(0.0, picture.get());
  ASSERT_EQ(2, state.engine->GetRecognitionDetailsCount());
  // The final score is the mean of the texture score and the matching score: 0.5 * (1000000 +
  // 60000) = 530000.
  EXPECT_NEAR(0.5 * (1000000.0 + 60000.0), state.Result(0)->score, 1e-6);
  // The running term of the model carries over to its next hypothesis.
  EXPECT_NEAR(0.5 * (1000000.0 + 40000.0), state.Result(1)->score, 1e-6);
}

TEST_F(TextureCase, UnlikeTextureHalvesTheScore) {
  // Non-negative values keep every term at or below 1000, so the score at or above
  // 904000; values of the other sign are what brings it below 900000.
  LearnOwnSquare();
  // The change is made after learning, so the template no longer fits the picture it was read
  // from.
  for (uint32_t p = 0; p < InstanceTexture()->GetValueCount(); ++p) InstanceTexture()->Values()[p] *= -0.5f;
  state.SetMatch(12, {60000.0});
  state.BuildResults(0.0, picture.get());
  ASSERT_EQ(1, state.engine->GetRecognitionDetailsCount());
  // The texture contributes nothing, so the blend is 0.5 * (0 + 60000) = 30000. The result is not
  // dropped, only weakened.
  EXPECT_DOUBLE_EQ(30000.0, state.Result(0)->score);
}

TEST_F(TextureCase, NoCheckWithoutPictureTemplateOrHighSpeed) {
  LearnOwnSquare();
  state.SetMatch(12, {60000.0});
  state.BuildResults(0.0, nullptr);
  // A skipped check leaves the score at 60000. It must not be treated like a failed one, which
  // would give 30000.
  EXPECT_DOUBLE_EQ(60000.0, state.Result(0)->score);
  SetParameter(state.engine.get(), OB_PARAMETER_REC_SPEED, 256);
  state.BuildResults(0.0, picture.get());
  EXPECT_DOUBLE_EQ(60000.0, state.Result(0)->score);
}

TEST_F(TextureCase, OutlineOffThePictureSkipsOnlyItsTextureCheck) {
  // The texture is learned while the outline still lies on the picture; moving the outline first
  // would leave nothing to read.
  LearnOwnSquare();
  // The instance's square lies wholly outside the warped picture.
  state.Model()->GetInstance(0)->shape->MutablePoints() = {{900, 900}, {1000, 900}, {1000, 1000}, {900, 1000}};
  state.SetMatch(12, {60000.0});
  state.BuildResults(0.0, picture.get());
  ASSERT_EQ(1, state.engine->GetRecognitionDetailsCount());
  // The result survives with its matching score unblended, so an unreadable square counts neither
  // for nor against it.
  EXPECT_DOUBLE_EQ(60000.0, state.Result(0)->score);
}

TEST(TextureSimilarity, ValuesFollowTheDistanceRule) {
  ModelPtr model = NewModel();
  std::unique_ptr<FtrTemplateTexture> test(NewTextureTemplate(9));
  // A model without instances scores 0, as does one whose instances carry no texture template.
  EXPECT_EQ(0.0f, OBEngine::TextureSimilarity(test.get(), model.get()));
  AddInstance(model.get(), {true, false, 0, 20}, 1);
  EXPECT_EQ(0.0f, OBEngine::TextureSimilarity(test.get(), model.get()));  // nothing to compare
  // The same seed, 9, gives the same texture values as the test template, so this added instance
  // alone lifts the score to the full value.
  AddInstance(model.get(), {true, true, 0, 20}, 9);
  EXPECT_EQ(1000000.0f, OBEngine::TextureSimilarity(test.get(), model.get()));

  // Each row costs the full score what its single differing pair is worth. The cost does not
  // follow the plain difference: 0 against 50 costs 1000 * 5 / 95, about 52.6, while 10 against 30
  // costs 500.
  struct Case {
    float a, b, score;
  } cases[] = {
      {0.0f, 100.0f, 1000000.0f - 1000.0f},
      {0.0f, 50.0f, 1000000.0f - 1000.0f * 5.0f / 95.0f},
      {10.0f, 30.0f, 1000000.0f - 500.0f},
      {0.0f, 0.0f, 1000000.0f},
  };
  for (const Case& c : cases) {
    ModelPtr one = NewModel();
    AddInstance(one.get(), {true, true, 0, 20}, 9);
    test->Values()[0] = c.a;
    one->GetInstance(0)->textureTemplate->Values()[0] = c.b;
    // The other 95 values are made equal, so only the first one adds to the distance.
    for (int p = 1; p < 96; ++p) one->GetInstance(0)->textureTemplate->Values()[p] = test->Values()[p];
    // Floats just below 1000000 are 0.0625 apart, so the tolerance of 0.07 allows about one step
    // of rounding.
    EXPECT_NEAR(c.score, OBEngine::TextureSimilarity(test.get(), one.get()), 0.07f) << c.a << " " << c.b;
  }
  // Far apart everywhere with non-negative values: the bound of 96 x 1000.
  for (int p = 0; p < 96; ++p) test->Values()[p] = 1e9f;
  ModelPtr far = NewModel();
  AddInstance(far.get(), {true, true, 0, 20}, 1);
  EXPECT_NEAR(904000.0f, OBEngine::TextureSimilarity(test.get(), far.get()), 1.0f);
  // Values of opposite signs push the distance past 1000000: the score stays 0.
  for (int p = 0; p < 96; ++p) far->GetInstance(0)->textureTemplate->Values()[p] = -0.999e9f;
  EXPECT_EQ(0.0f, OBEngine::TextureSimilarity(test.get(), far.get()));
}

TEST(ResultBuilding, MatchingImagesHaveTheStackedAndSingleSizes) {
  MatchState state;
  state.Build(RoundPoints(12));
  state.SetMatch(12, {150000.0});
  state.BuildResults(0.0);
  ModelPtr testModel = NewModel();
  {
    std::unique_ptr<FtrTemplateKMSF> keypoints(new FtrTemplateKMSF());
    // The test model gets the keypoints of the matching state itself, so that the keypoints named
    // by the result's pairs exist in it.
    keypoints->CopyFrom(*state.test);
    std::unique_ptr<OBShape> outline(NewSquare(100, 100, 50));
    testModel->AddInstance(keypoints.get(), nullptr, 0, outline.get(), nullptr);
    // The model owns both objects once AddInstance has returned, so the unique_ptrs must let go.
    // Releasing only after the call means that a throwing AddInstance does not leak them.
    keypoints.release();
    outline.release();
  }
  Image image = GrayImageOf(TexturedPicture(320, 240, 1)), image2 = GrayImageOf(TexturedPicture(200, 300, 2));
  Kestrel::Images::KImage** images = nullptr;
  int32_t count = 0;
  state.engine->GetMatchingImages(testModel.get(), *state.Result(0), image.get(), image2.get(), &images, &count);
  ASSERT_EQ(7, count);
  for (int i = 0; i < 7; ++i) {
    // Stacked drawings put the two pictures one above the other: the width is the larger of 320
    // and 200, and the height is 240 + 300 = 540. The others have the size of the first picture.
    const bool stacked = i == 0 || i == 1 || i == 3 || i == 4;
    uint32_t w = 0, h = 0;
    Kestrel::Orbiscan::Internal::ImageSize(images[i], &w, &h);
    EXPECT_EQ(320u, w) << i;
    EXPECT_EQ(stacked ? 540u : 240u, h) << i;
    // The caller owns each image as well as the array that holds them.
    delete images[i];
  }
  delete[] images;
  // A test model whose keypoints the pairs do not name is refused.
  ModelPtr small = NewModel();
  // Four keypoints cannot satisfy twelve pairs, so the call is refused with -10.
  AddInstance(small.get(), {true, false, 0, 4}, 1);
  EXPECT_EQ(-10, Catch([&] {
                   state.engine->GetMatchingImages(small.get(), *state.Result(0), image.get(), image2.get(), &images,
                                                   &count);
                 }).code);
  // Before the refused call these still held 7 and the address of the freed array. The call has to
  // clear both outputs, or a caller that cleans up would free the images twice.
  EXPECT_EQ(0, count);
  EXPECT_EQ(nullptr, images);
}

}  // namespace
}  // namespace EngineTest
