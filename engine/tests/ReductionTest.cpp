// Model reduction and generalisation: which instances go, the threshold rule, and
// the matcher's setting put back on every path.
#include <cmath>
#include <limits>

#include "RecognitionFixtures.h"
#include "Reduction.h"

namespace EngineTest {
namespace {

using Kestrel::Orbiscan::Internal::ComputeAutoReduceThreshold;
using Kestrel::Orbiscan::Internal::FtrMatcherKMSF;
using Kestrel::Orbiscan::Internal::IFtrTemplate;
using Kestrel::Orbiscan::Internal::IMatchingDetails;
using Kestrel::Orbiscan::Internal::ReduceModelInstances;

// Tests work on regions of one 480 x 160 picture, so how alike two instances are depends only on
// how their rectangles overlap. Each test gets a new fixture object, hence its own engine, picture
// and shelf.
struct ReductionFixture : ::testing::Test {
  ModelShelf shelf;
  EnginePtr engine = NewEngine();
  cv::Mat wide = TexturedPicture(480, 160, 21);

  // One instance per rectangle of the wide picture, in order.
  ModelPtr ModelOf(const std::vector<cv::Rect>& regions) {
    ModelPtr model = NewModel();
    Image picture = GrayImageOf(wide);
    for (const cv::Rect& r : regions) {
      std::unique_ptr<OBShape> outline(new OBShape());
      // The far corners use width - 1 and height - 1 because they name the last pixel inside the
      // rectangle: {200, 0, 200, 160} gives x from 200 to 399 and y from 0 to 159.
      outline->MutablePoints() = {{double(r.x), double(r.y)},
                                  {double(r.x + r.width - 1), double(r.y)},
                                  {double(r.x + r.width - 1), double(r.y + r.height - 1)},
                                  {double(r.x), double(r.y + r.height - 1)}};
      // The array only borrows the outline. The unique_ptr frees it at the end of each pass, so no
      // pointer to it may be kept after the call.
      OBShape* shapes[] = {outline.get()};
      uint32_t id = 0;
      int32_t status = 0;
      engine->UpdateModel(model.get(), picture.get(), 1, nullptr, shapes, &id, &status);
      EXPECT_EQ(1, status);
    }
    return model;
  }
  // The cast is unchecked, so it holds only while the engine's matcher is an FtrMatcherKMSF.
  FtrMatcherKMSF& Matcher() { return static_cast<FtrMatcherKMSF&>(engine->Matcher()); }
  // Instance a becomes the test template and b is matched against it; half the score of the first
  // record is the similarity, on the same scale as the reduction threshold.
  double SimilarityOf(const OBModel* model, int a, int b) {
    Matcher().SetTestTemplate(model->GetInstance(a)->kmsfTemplate);
    IMatchingDetails* details = nullptr;
    Matcher().Match(model->GetInstance(b)->kmsfTemplate, &details);
    return static_cast<Kestrel::Orbiscan::Internal::MatchingDetailsKMSF*>(details)->GetRecord(0)->score * 0.5;
  }
};

// A threshold of 0.0 asks for the automatic one. Instance 1 repeats instance 0 and goes, while
// instance 2 covers columns 280 to 479 and shares nothing with them. The survivors keep their ids,
// and the next id stays 3.
TEST_F(ReductionFixture, TwoInstancesOfOnePictureLeaveTheFirst) {
  ModelPtr model = ModelOf({{0, 0, 200, 160}, {0, 0, 200, 160}, {280, 0, 200, 160}});
  int32_t status = 0;
  engine->ReduceModel(model.get(), 0.0, &status);
  EXPECT_EQ(1, status);
  EXPECT_EQ((std::vector<uint32_t>{0, 2}), InstanceIds(model.get()));
  EXPECT_EQ(3u, model->GetNextInstanceId());
}

TEST_F(ReductionFixture, UnusableInstancesGoWhateverTheThreshold) {
  ModelPtr model = ModelOf({{0, 0, 200, 160}, {0, 0, 200, 160}});
  AddInstance(model.get(), {true, false, 0, 8}, 1);    // 8 keypoints: not usable
  AddInstance(model.get(), {false, false, 0, 0}, 2);   // no template at all
  int32_t status = 0;
  // With a threshold this high even the two identical instances 0 and 1 stay, so the removal of
  // the other two cannot come from similarity.
  engine->ReduceModel(model.get(), 1e9, &status);
  EXPECT_EQ(1, status);
  EXPECT_EQ((std::vector<uint32_t>{0, 1}), InstanceIds(model.get()));

  ModelPtr poor = NewModel();
  // Ten keypoints are still too few, so every instance goes. A model reduced to nothing still
  // reports status 1.
  for (uint32_t seed : {1u, 2u, 3u}) AddInstance(poor.get(), {true, false, 0, 10}, seed);
  engine->ReduceModel(poor.get(), 0.0, &status);
  EXPECT_EQ(1, status);
  EXPECT_EQ(0, poor->GetInstanceCount());
}

TEST_F(ReductionFixture, FlaggedInstanceStillServesAsReference) {
  // A and C share nothing; B overlaps both.
  ModelPtr model = ModelOf({{0, 0, 200, 160}, {100, 0, 200, 160}, {200, 0, 200, 160}});
  const double ab = SimilarityOf(model.get(), 0, 1), bc = SimilarityOf(model.get(), 1, 2),
               ac = SimilarityOf(model.get(), 0, 2);
  std::printf("similarities: A-B %.1f, B-C %.1f, A-C %.1f\n", ab, bc, ac);
  // The gap of 2 leaves room for a whole threshold between the pairs: with A-C at 3.4 the
  // threshold is 4, and A-B and B-C must both exceed 5.4. A whole number also passes the rounding
  // rule unchanged.
  ASSERT_LT(ac + 2.0, std::min(ab, bc));
  const double threshold = std::floor(ac) + 1.0;
  int32_t status = 0;
  engine->ReduceModel(model.get(), threshold, &status);
  // B goes because of A, and C goes because of B although B is already marked. If marked instances
  // were left out of the comparison, C would stay, as it is too unlike A.
  EXPECT_EQ((std::vector<uint32_t>{0}), InstanceIds(model.get()));
}

TEST_F(ReductionFixture, ThresholdRule) {
  ModelPtr model = ModelOf({{0, 0, 200, 160}, {200, 0, 200, 160}});
  double automatic = 0;
  ComputeAutoReduceThreshold(Matcher(), *model, 0.0, &automatic);
  // The automatic threshold is half of the best similarity an instance has with itself.
  EXPECT_NEAR(0.5 * std::max(SimilarityOf(model.get(), 0, 0), SimilarityOf(model.get(), 1, 1)), automatic, 1e-9);
  EXPECT_GT(automatic, 0.0);
  // Up to 0.9, and for NaN, the automatic value is used. Above that the given value is rounded
  // with halves going up, so 2.4 gives 2 and 2.5 gives 3, and it is capped at the largest int32.
  const struct {
    double given, effective;
  } cases[] = {{0.9, automatic}, {0.91, 1.0}, {0.95, 1.0}, {2.4, 2.0}, {2.5, 3.0},
               {std::numeric_limits<double>::quiet_NaN(), automatic}, {1e12, 2147483647.0}};
  for (const auto& c : cases) {
    double effective = -1;
    ComputeAutoReduceThreshold(Matcher(), *model, c.given, &effective);
    EXPECT_DOUBLE_EQ(c.effective, effective) << c.given;
  }
  ModelPtr empty = NewModel();
  ComputeAutoReduceThreshold(Matcher(), *empty, 0.0, &automatic);
  // The variable still held the positive value from above, so a zero here shows that the empty
  // model's result is really written.
  EXPECT_EQ(0.0, automatic);
}

// A matcher that fails on a chosen call, to see the setting put back.
struct FailingMatcher : FtrMatcherKMSF {
  int failAt = 0;
  int calls = 0;
  void Match(const IFtrTemplate* t, IMatchingDetails** d) override {
    // Calls are counted from 1, so the default failAt of 0 never throws. The exception is thrown
    // as a pointer.
    if (++calls == failAt) throw new Kestrel::KOutOfMemoryException();
    FtrMatcherKMSF::Match(t, d);
  }
};

TEST_F(ReductionFixture, CandidateSettingIsRestoredAfterAFailure) {
  ModelPtr model = ModelOf({{0, 0, 200, 160}, {100, 0, 200, 160}, {200, 0, 200, 160}});
  for (int failAt : {1, 3, 5}) {
    // A new matcher for each pass starts the call count at zero again. The model can be shared
    // because a failed reduction leaves all three instances in place.
    FailingMatcher matcher;
    matcher.tryAllCandidates = 1;
    matcher.failAt = failAt;
    int32_t status = 0;
    EXPECT_EQ(-4, Catch([&] { ReduceModelInstances(matcher, *model, 0.0, &status); }).code) << failAt;
    EXPECT_EQ(1, matcher.tryAllCandidates) << failAt;
    EXPECT_EQ(3, model->GetInstanceCount());  // nothing was removed before the failure
  }
  // With failAt left at 0 this matcher runs to the end, which covers the path without an
  // exception.
  FailingMatcher working;
  working.tryAllCandidates = 1;
  int32_t status = 0;
  ReduceModelInstances(working, *model, 1e9, &status);
  EXPECT_EQ(1, working.tryAllCandidates);
}

TEST_F(ReductionFixture, GeneralisationWorksOnACopy) {
  ModelPtr empty = NewModel();
  int32_t status = 0;
  EXPECT_EQ(nullptr, engine->GeneralizeModel(empty.get(), &status));
  // Status 5 is the answer to a model without instances, from both generalising and reducing, and
  // no copy is made.
  EXPECT_EQ(5, status);
  engine->ReduceModel(empty.get(), 0.0, &status);
  EXPECT_EQ(5, status);

  ModelPtr model = ModelOf({{0, 0, 200, 160}, {0, 0, 200, 160}});
  AddModel(engine.get(), model, 1, shelf);
  OBModel* held = engine->Models()[0];
  // The model held by the engine is locked, so reducing it in place is refused. Generalising is
  // the way to get a reduced version of it.
  const Thrown locked = Catch([&] { engine->ReduceModel(held, 0.0, &status); });
  EXPECT_EQ(-7, locked.code);
  EXPECT_EQ(L"Model is locked", locked.message);
  // The caller owns the returned copy. It is unlocked and has lost the duplicate instance, while
  // the held model keeps both.
  ModelPtr copy(engine->GeneralizeModel(held, &status));
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(1, status);
  EXPECT_FALSE(copy->IsLocked());
  EXPECT_EQ((std::vector<uint32_t>{0}), InstanceIds(copy.get()));
  EXPECT_EQ(2, held->GetInstanceCount());
}

}  // namespace
}  // namespace EngineTest
