// Recognition details: the plain reads, the copy, and the matrices and outline of a
// result recomputed from the matching state of the last recognition.
#include <functional>

#include "MatchStateFixtures.h"

namespace EngineTest {
namespace {

using Kestrel::Orbiscan::Internal::OBShape;

// The nine values are read row by row, so m[0] to m[2] are the top row and m[6] to m[8] the bottom
// row.
cv::Matx33d Matrix(const double m[9]) { return cv::Matx33d(m); }

TEST(RecognitionDetails, NewDetailsHaveTheDefaultsAndALockedOutline) {
  std::unique_ptr<OBRecognitionDetails, FreeHandle> details(new OBRecognitionDetails());
  // Each output starts at a value other than its expected default (1 against 0, and 0 against 3),
  // so a getter that wrote nothing would fail below.
  double score = 1;
  uint32_t id = 1;
  int32_t tracked = 1, type = 0;
  details->GetScore(&score);
  details->GetModelId(&id);
  details->IsTracked(&tracked);
  details->GetTransformType(&type);
  EXPECT_EQ(0.0, score);
  EXPECT_EQ(0u, id);
  EXPECT_EQ(0, tracked);
  EXPECT_EQ(3, type);
  EXPECT_TRUE(details->GetShape()->IsLocked());
  const KPointD p{1, 2};
  // The outline itself enforces the lock: AddPoint throws -7 even for a valid point.
  EXPECT_EQ(-7, Catch([&] { details->GetShape()->AddPoint(&p); }).code);
  EXPECT_EQ(L"pScore", Catch([&] { details->GetScore(nullptr); }).param);
  // Without an engine there is no match behind the details.
  double m[9];
  EXPECT_EQ(-7, Catch([&] { details->GetTransformationMatrix(m); }).code);
}

// Gives each test one fresh result built straight from twelve matched pairs with score 150000,
// without running a picture through the engine.
struct DetailsFixture : ::testing::Test {
  MatchState state;
  void SetUp() override {
    state.Build(RoundPoints(12), false, 0.7);
    state.SetMatch(12, {150000.0});
    state.BuildResults(0.0);
    // A fatal failure in SetUp keeps the test body from running, so Result() is not called when
    // there is no entry 0.
    ASSERT_EQ(1, state.engine->GetRecognitionDetailsCount());
  }
  // Looks the result up again at each call, so after another BuildResults it refers to the current
  // result and not to the one from SetUp.
  OBRecognitionDetails& Result() { return *state.Result(0); }
};

TEST_F(DetailsFixture, MatrixTimesInverseIsTheIdentityForEveryType) {
  for (int32_t type : {0, 1, 2, 3}) {
    SCOPED_TRACE(type);
    double forward[9], inverse[9];
    Result().GetTransformationMatrixEx(type, forward);
    Result().GetInverseTransformationMatrixEx(type, inverse);
    const cv::Matx33d product = Matrix(forward) * Matrix(inverse);
    // A perspective matrix is known up to a factor.
    const cv::Matx33d normalised = product * (1.0 / product(2, 2));
    // NORM_INF is the largest absolute entry, so each of the nine entries has to be within 1e-4 of
    // the identity.
    EXPECT_LT(cv::norm(normalised - cv::Matx33d::eye(), cv::NORM_INF), 1e-4);
  }
}

TEST_F(DetailsFixture, SimilarityMatricesEndInZeroZeroOneAndAffineIsTheSame) {
  double similarity[9], affine[9], inverse[9];
  Result().GetTransformationMatrixEx(3, similarity);
  Result().GetTransformationMatrixEx(2, affine);
  Result().GetInverseTransformationMatrixEx(3, inverse);
  // Compared without a tolerance: type 2 must return exactly the numbers of type 3.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(similarity[i], affine[i]) << i;
  for (const double* m : {similarity, inverse}) {
    EXPECT_EQ(0.0, m[6]);
    EXPECT_EQ(0.0, m[7]);
    EXPECT_EQ(1.0, m[8]);
  }
  // The inverse matrix maps model points as the record's similarity does.
  const cv::Point2d expected = state.transform.Map({100, 80});
  // With a bottom row of 0, 0, 1 the divisor is 1, so the first two rows give the mapped point
  // directly.
  EXPECT_NEAR(expected.x, inverse[0] * 100 + inverse[1] * 80 + inverse[2], 1e-3);
  EXPECT_NEAR(expected.y, inverse[3] * 100 + inverse[4] * 80 + inverse[5], 1e-3);
}

TEST_F(DetailsFixture, OwnTypeIsTheBuiltOneAndAutoFollowsThePairs) {
  int32_t type = 0;
  Result().GetTransformType(&type);
  EXPECT_EQ(obttPerspective, type);
  double own[9], perspective[9], automatic[9];
  // The call without a type uses the result's own type, here perspective. With twelve pairs Auto
  // (0) picks perspective too, so all three arrays must agree exactly.
  Result().GetTransformationMatrix(own);
  Result().GetTransformationMatrixEx(1, perspective);
  Result().GetTransformationMatrixEx(0, automatic);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(own[i], perspective[i]);
    EXPECT_EQ(own[i], automatic[i]);
  }
  // Nine pairs: Auto gives the similarity.
  state.SetMatch(9, {150000.0});
  // SetMatch only prepares the pairs; the results must be built again before Result() reflects
  // them. Twelve pairs chose perspective and nine the similarity, so Auto switches somewhere above
  // nine and at or below twelve.
  state.BuildResults(0.0);
  double similarity[9];
  Result().GetTransformationMatrixEx(0, automatic);
  Result().GetTransformationMatrixEx(3, similarity);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(similarity[i], automatic[i]);
}

TEST_F(DetailsFixture, OutlineThroughTheInverseMatrixIsTheTransformedOutline) {
  // The outline in model coordinates, taken from the model's first instance. Its points are pushed
  // through the matrix by hand and compared with what GetTransformedShape returns, index by index.
  const std::vector<KPointD> square = state.Model()->GetInstance(0)->shape->Points();
  for (int32_t type : {0, 1, 3}) {
    SCOPED_TRACE(type);
    double inverse[9];
    Result().GetInverseTransformationMatrixEx(type, inverse);
    HKObject handle = nullptr;
    Result().GetTransformedShape(type, &handle);
    // The returned shape belongs to the caller; wrapping the handle at once frees it at the end of
    // each turn, even when an assertion leaves the test early.
    std::unique_ptr<OBShape, FreeHandle> shape(OBShape::FromHandle(handle));
    ASSERT_EQ(square.size(), shape->Points().size());
    for (size_t i = 0; i < square.size(); ++i) {
      // The perspective divisor, which can differ from point to point. With w = 2, numerators of
      // 300 and 200 give the point (150, 100); for type 3 the divisor is 1.
      const double w = inverse[6] * square[i].X + inverse[7] * square[i].Y + inverse[8];
      EXPECT_NEAR((inverse[0] * square[i].X + inverse[1] * square[i].Y + inverse[2]) / w, shape->Points()[i].X, 1e-3);
      EXPECT_NEAR((inverse[3] * square[i].X + inverse[4] * square[i].Y + inverse[5]) / w, shape->Points()[i].Y, 1e-3);
    }
  }
}

TEST_F(DetailsFixture, TrackedResultsKeepReadsAndRefuseTransformsAfterTheNullCheck) {
  // The flag is set by hand, which is enough to make the result count as tracked; no tracker runs
  // here.
  Result().tracked = 1;
  double score = 0, m[9];
  uint32_t id = 0;
  Result().GetScore(&score);
  Result().GetModelId(&id);
  EXPECT_EQ(150000.0, score);
  EXPECT_EQ(42u, id);
  HKObject shape = nullptr;
  int32_t type = 0;
  const struct {
    const char* name;
    // The argument chooses between a null output and a valid one, so a single entry covers both
    // refusals of an operation.
    std::function<void(bool)> call;
  } operations[] = {
      {"matrix", [&](bool null) { Result().GetTransformationMatrix(null ? nullptr : m); }},
      {"inverse", [&](bool null) { Result().GetInverseTransformationMatrix(null ? nullptr : m); }},
      {"matrix ex", [&](bool null) { Result().GetTransformationMatrixEx(3, null ? nullptr : m); }},
      {"inverse ex", [&](bool null) { Result().GetInverseTransformationMatrixEx(3, null ? nullptr : m); }},
      {"shape", [&](bool null) { Result().GetTransformedShape(3, null ? nullptr : &shape); }},
      {"type", [&](bool null) { Result().GetTransformType(null ? nullptr : &type); }},
  };
  for (const auto& op : operations) {
    SCOPED_TRACE(op.name);
    // The result is tracked in both calls, so getting -11 here shows that the null check comes
    // first. Only with a valid output does the tracked state decide, with -7.
    EXPECT_EQ(-11, Catch([&] { op.call(true); }).code);
    const Thrown refused = Catch([&] { op.call(false); });
    EXPECT_EQ(-7, refused.code);
    EXPECT_EQ(L"Operation can not be performed on the tracked object", refused.message);
  }
}

TEST_F(DetailsFixture, ResultsOfAnEarlierRecognitionOrModelListAreRefused) {
  double m[9];
  // This call has to succeed first; it shows that the later refusals come from the changed engine
  // state and not from the result as built.
  Result().GetTransformationMatrix(m);
  OBRecognitionDetails* kept = &Result();
  // A copy belongs to the caller and has no engine behind it.
  std::unique_ptr<OBRecognitionDetails, FreeHandle> copy(kept->Clone());
  EXPECT_EQ(kept->score, copy->score);
  EXPECT_EQ(kept->shape.Points().size(), copy->shape.Points().size());
  // The copy carries score and outline along, but a matrix needs the match held by the engine, so
  // it is refused like one asked of new details.
  EXPECT_EQ(-7, Catch([&] { copy->GetTransformationMatrix(m); }).code);
  // The matching state of the next recognition is not the result's.
  KBool recognised = K_FALSE;
  state.engine->RecognizeTemplate(state.test.get(), nullptr, 0.0, &recognised);
  ModelPtr other = NewModel();
  AddInstance(other.get(), {true, false, 0, 20}, 1);
  AddModel(state.engine.get(), other, 43, state.shelf);
  EXPECT_EQ(-7, Catch([&] { kept->GetTransformationMatrix(m); }).code);
  HKObject shape = nullptr;
  EXPECT_EQ(-7, Catch([&] { kept->GetTransformedShape(0, &shape); }).code);
  // The template index is looked up through the current match as well, so it is refused with the
  // same code as the transforms.
  EXPECT_EQ(-7, Catch([&] { state.engine->GetTemplateIndex(kept); }).code);
}

}  // namespace
}  // namespace EngineTest
