// Generated scenes with exact ground truth: box.png placed by known similarities on
// real backgrounds, turned, scaled, partly covered and noisy. The engine is compared
// with SIFT + ratio test + RANSAC on the same scenes.
#include <cstdio>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>

#include "RecognitionFixtures.h"

namespace EngineTest {
namespace {

// The recipe for one scene. MakeScene reads the turn, scale, cover and noise; Run picks the
// background by the first letter alone, so a name starting with h means home and anything else
// means building. Positive degrees turn counter-clockwise.
struct SceneSpec {
  const char* background;
  double degrees;
  double scale;
  bool occluded;
  bool noisy;
  bool required;  // must be found; the others count toward the rate only
};

struct Scene {
  cv::Mat pixels;
  // Ordered top left, top right, bottom right, bottom left as seen in the unturned box.
  // CornerError compares by index, so an outline in another order would count as a miss.
  std::vector<cv::Point2f> corners;  // the box picture's corners in the scene
};

// Gives an empty matrix when the picture is absent, which SetUpTestSuite takes as missing data.
// The picture is stretched to the exact size without keeping its proportions.
cv::Mat Background(const char* name, cv::Size size) {
  Image picture = LoadPicture(name);
  if (!picture) return cv::Mat();
  cv::Mat gray = GrayOf(picture.get()), resized;
  cv::resize(gray, resized, size, 0, 0, cv::INTER_AREA);
  return resized;
}

// The same seed gives the same scene. The position is drawn before the noise, so switching the
// noise on does not move the box.
Scene MakeScene(const cv::Mat& box, const cv::Mat& background, const SceneSpec& spec, uint64_t seed) {
  cv::RNG rng(seed);
  cv::Mat object = box.clone();
  if (spec.occluded) {
    // 30 % of the box, its right part, covered by a patch of the background's texture.
    const int w = static_cast<int>(object.cols * 0.3);
    // The patch is laid on before the warp, so it turns and scales with the box. A box 205 wide
    // has its last 61 columns covered. The background must be at least as tall as the box for the
    // source rectangle to fit.
    background(cv::Rect(0, 0, w, object.rows)).copyTo(object(cv::Rect(object.cols - w, 0, w, object.rows)));
  }
  // Integer draws exclude the upper bound: on a 512 x 384 background the centre falls at x 226 to
  // 285 and y 172 to 211.
  const cv::Point2f centre(background.cols / 2.0f + rng.uniform(-30, 30), background.rows / 2.0f + rng.uniform(-20, 20));
  cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(box.cols / 2.0f, box.rows / 2.0f), spec.degrees, spec.scale);
  // The rotation matrix leaves the box's own centre in place; adding this difference to the
  // translation carries it to the chosen centre.
  m.at<double>(0, 2) += centre.x - box.cols / 2.0;
  m.at<double>(1, 2) += centre.y - box.rows / 2.0;
  Scene scene;
  cv::Mat warped, mask;
  cv::warpAffine(object, warped, m, background.size(), cv::INTER_LINEAR);
  // A white picture warped by the same matrix marks the pixels the box covers. Without it the
  // black surroundings of the warped box would overwrite the background. Nearest neighbour keeps
  // the mask at 0 or 255.
  cv::warpAffine(cv::Mat(box.size(), CV_8UC1, cv::Scalar(255)), mask, m, background.size(), cv::INTER_NEAREST);
  scene.pixels = background.clone();
  warped.copyTo(scene.pixels, mask);
  if (spec.noisy) {
    // Signed 16 bits hold negative noise and sums beyond 255. The conversion back saturates, so
    // 250 + 9 becomes 255 and 3 - 8 becomes 0.
    cv::Mat noise(scene.pixels.size(), CV_16SC1);
    rng.fill(noise, cv::RNG::NORMAL, 0, 8);
    cv::Mat wide;
    scene.pixels.convertTo(wide, CV_16SC1);
    wide += noise;
    wide.convertTo(scene.pixels, CV_8UC1);
  }
  // Corners are the centres of the outermost pixels, hence size minus one. They go through the
  // same matrix as the pixels, which makes them the exact truth.
  const float r = static_cast<float>(box.cols - 1), b = static_cast<float>(box.rows - 1);
  cv::transform(std::vector<cv::Point2f>{{0, 0}, {r, 0}, {r, b}, {0, b}}, scene.corners, m);
  return scene;
}

struct SiftModel {
  cv::Ptr<cv::SIFT> sift = cv::SIFT::create();
  std::vector<cv::KeyPoint> keypoints;
  cv::Mat descriptors;
  cv::Size size;
  explicit SiftModel(const cv::Mat& box) : size(box.size()) { sift->detectAndCompute(box, cv::noArray(), keypoints, descriptors); }

  // Maps the box corners into the scene through a homography fitted to the matched keypoints. An
  // empty result means not found, and CornerError turns it into 1e300, a certain miss.
  std::vector<cv::Point2f> Corners(const cv::Mat& scene) {
    std::vector<cv::KeyPoint> k;
    cv::Mat d;
    sift->detectAndCompute(scene, cv::noArray(), k, d);
    std::vector<std::vector<cv::DMatch>> knn;
    cv::BFMatcher(cv::NORM_L2).knnMatch(descriptors, d, knn, 2);
    std::vector<cv::Point2f> from, to;
    // A pair is kept only when the best match is clearly closer than the second: with a second
    // distance of 200, 140 passes and 160 does not, the limit being 150.
    for (const auto& m : knn)
      if (m.size() == 2 && m[0].distance < 0.75f * m[1].distance) {
        from.push_back(keypoints[m[0].queryIdx].pt);
        to.push_back(k[m[0].trainIdx].pt);
      }
    std::vector<cv::Point2f> mapped;
    // A homography needs at least four point pairs.
    if (from.size() < 4) return mapped;
    const cv::Mat h = cv::findHomography(from, to, cv::RANSAC, 3.0);
    if (h.empty()) return mapped;
    const float r = static_cast<float>(size.width - 1), b = static_cast<float>(size.height - 1);
    cv::perspectiveTransform(std::vector<cv::Point2f>{{0, 0}, {r, 0}, {r, b}, {0, b}}, mapped, h);
    return mapped;
  }
};

double Diagonal(const std::vector<cv::Point2f>& c) { return std::hypot(c[0].x - c[2].x, c[0].y - c[2].y); }

// The box's model and the SIFT pipeline's, learned once for all scenes.
struct GeneratedScenes : ::testing::Test {
  // With any picture missing this returns before an engine exists, and the null engine is what
  // makes SetUp skip each test.
  static void SetUpTestSuite() {
    Image boxImage = LoadPicture("box.png");
    home = Background("home.jpg", {512, 384});
    building = Background("building.jpg", {640, 480});
    if (!boxImage || home.empty() || building.empty()) return;
    box = GrayOf(boxImage.get());
    shelf = new ModelShelf();
    // Released to a raw pointer because it is shared by the whole suite; TearDownTestSuite has to
    // free it.
    engine = NewEngine().release();
    ModelPtr model = LearnWhole(engine, boxImage.get());
    AddModel(engine, model, 1, *shelf);
    sift = new SiftModel(box);
  }
  static void TearDownTestSuite() {
    delete sift;
    // The engine goes before the shelf, since the shelf owns the model the engine still uses.
    if (engine) KObjectFree(engine->GetHandle());
    delete shelf;
    shelf = nullptr;
    engine = nullptr;
    sift = nullptr;
  }
  void SetUp() override {
    if (!engine) GTEST_SKIP() << "box.png, home.jpg or building.jpg not in the test data";
  }

  // Recognises every scene; required ones must be found, and the engine must find
  // the box at least 0.9 times as often as SIFT.
  void Run(const std::vector<SceneSpec>& specs, uint64_t seed) {
    int ours = 0, theirs = 0;
    for (size_t i = 0; i < specs.size(); ++i) {
      const SceneSpec& spec = specs[i];
      // Each scene has its own seed, so its content depends only on its place in the list and not
      // on the scenes before it.
      const Scene scene = MakeScene(box, spec.background[0] == 'h' ? home : building, spec, seed + i);
      // The tolerance follows the size of the box in the scene: a diagonal of 400 px allows 20 px,
      // the same box at half scale 10 px.
      const double tolerance = 0.05 * Diagonal(scene.corners);
      Image frame = GrayImageOf(scene.pixels);
      KBool recognised = K_FALSE;
      engine->Recognize(frame.get(), nullptr, &recognised);
      double error = 1e9, score = 0;
      // The result nearest to the truth counts, whatever its score. With no results the error
      // stays at 1e9 and the scene is missed.
      for (int32_t k = 0; k < engine->GetRecognitionDetailsCount(); ++k) {
        const double e = CornerError(PointsOf(engine->GetRecognitionDetails(k)->shape), scene.corners);
        if (e < error) {
          error = e;
          score = engine->GetRecognitionDetails(k)->score;
        }
      }
      const bool found = error < tolerance;
      std::vector<KPointD> siftPoints;
      // Converted to the engine's point type so that both methods are judged by the same
      // CornerError and tolerance.
      for (const cv::Point2f& p : sift->Corners(scene.pixels)) siftPoints.push_back({p.x, p.y});
      const bool siftFound = CornerError(siftPoints, scene.corners) < tolerance;
      ours += found;
      theirs += siftFound;
      std::printf("%-8s %5.0f deg x%.1f%s%s: ours %s (error %.1f px, score %.0f), SIFT %s\n", spec.background,
                  spec.degrees, spec.scale, spec.occluded ? " covered" : "", spec.noisy ? " noisy" : "",
                  found ? "found" : "missed", error, score, siftFound ? "found" : "missed");
      if (spec.required) EXPECT_TRUE(found) << spec.background << " " << spec.degrees << " x" << spec.scale;
    }
    std::printf("found in %d of %zu scenes; SIFT in %d\n", ours, specs.size(), theirs);
    // If SIFT finds 12 scenes the bound is 10.8, so the engine needs 11.
    EXPECT_GE(ours, 0.9 * theirs);
  }

  static cv::Mat box, home, building;
  static OBEngine* engine;
  static SiftModel* sift;
  static ModelShelf* shelf;
};

cv::Mat GeneratedScenes::box, GeneratedScenes::home, GeneratedScenes::building;
OBEngine* GeneratedScenes::engine = nullptr;
SiftModel* GeneratedScenes::sift = nullptr;
ModelShelf* GeneratedScenes::shelf = nullptr;

TEST_F(GeneratedScenes, BoxIsFoundAtEveryTurn) {
  std::vector<SceneSpec> specs;
  // Twelve turns from 0 to 330 degrees, each of them required.
  for (int degrees = 0; degrees < 360; degrees += 30) specs.push_back({"home", double(degrees), 1.0, false, false, true});
  Run(specs, 100);
}

TEST_F(GeneratedScenes, BoxIsFoundAcrossScalesCoverAndNoiseButNotInBareBackgrounds) {
  std::vector<SceneSpec> specs;
  // Only 0.7, 1.0 and 1.4 are required; 0.5 and 2.0 merely count toward the rate.
  for (double scale : {0.5, 0.7, 1.0, 1.4, 2.0})
    specs.push_back({"building", 15.0, scale, false, false, scale >= 0.7 && scale <= 1.4});
  specs.push_back({"home", 30.0, 1.0, true, false, false});
  specs.push_back({"building", 120.0, 0.8, true, false, false});
  specs.push_back({"home", 60.0, 0.8, false, true, false});
  specs.push_back({"building", 200.0, 1.2, true, true, false});
  Run(specs, 200);
  for (const cv::Mat& bare : {home, building}) {
    Image frame = GrayImageOf(bare);
    // Starts as true, so the check passes only if Recognize writes false.
    KBool recognised = K_TRUE;
    engine->Recognize(frame.get(), nullptr, &recognised);
    EXPECT_FALSE(recognised);
  }
}

}  // namespace
}  // namespace EngineTest
