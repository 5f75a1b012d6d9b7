// Recognition per 640 x 480 frame with 1, 10 and 50 one-instance models at recSpeed
// Low and High, and learning one instance, beside SIFT + BFMatcher (k = 2) + ratio
// test + RANSAC homography against the same objects and frames.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "KImage.h"
#include "KLifecycle.h"
#include "KParameter.h"
#include "OBEngineClass.h"
#include "OBImageHandles.h"
#include "OBModelClass.h"
#include "OBOpenCv.h"

using namespace Kestrel::Orbiscan::Internal;

namespace {

// Objects are released through KObjectFree on their handle, not with delete.
struct FreeHandle {
  void operator()(Kestrel::KNativeObject* object) const { KObjectFree(object->GetHandle()); }
};
using EnginePtr = std::unique_ptr<OBEngine, FreeHandle>;
using ModelPtr = std::unique_ptr<OBModel, FreeHandle>;

std::string DataFile(const char* name) {
  const char* dir = std::getenv("KESTREL_TEST_DATA");
  return std::string(dir ? dir : KESTREL_DEFAULT_DATA_DIR) + "/" + name;
}

// imread returns an empty matrix when a file cannot be read, which is what HaveData tests.
cv::Mat Gray(const char* name) { return cv::imread(DataFile(name), cv::IMREAD_GRAYSCALE); }

// Copies the pixels into the new image, so the matrix may go away afterwards.
ImagePtr ImageOf(const cv::Mat& gray) {
  ImagePtr image = CreateImageWrapper(kpfGrayscale, static_cast<uint32_t>(gray.cols),
                                      static_cast<uint32_t>(gray.rows), 0, 0.0f, 0.0f);
  gray.copyTo(MatView(image.get()));
  return image;
}

// The objects: box.png, then 160 x 120 regions of the other pictures.
std::vector<cv::Mat> Objects(int count) {
  // The box always comes first, so it is among the objects at any count, and with a count of 1 it
  // is the only one.
  std::vector<cv::Mat> objects = {Gray("box.png")};
  const cv::Mat sources[] = {Gray("baboon.jpg"), Gray("building.jpg"), Gray("home.jpg"), Gray("basketball1.png")};
  for (int i = 1; i < count; ++i) {
    const cv::Mat& source = sources[i % 4];
    // The steps of 37 and 53 spread the regions over each picture, and the modulo keeps them
    // inside it. For i = 5 the source is building.jpg, x is 185 % (cols - 160) and y is 265 %
    // (rows - 120). A source has to be wider than 160 and taller than 120 pixels.
    const int x = (i * 37) % (source.cols - 160), y = (i * 53) % (source.rows - 120);
    objects.push_back(source(cv::Rect(x, y, 160, 120)).clone());
  }
  return objects;
}

// Frames: the box turned and scaled on home.jpg.
std::vector<cv::Mat> Frames() {
  const cv::Mat box = Gray("box.png");
  cv::Mat home;
  cv::resize(Gray("home.jpg"), home, cv::Size(640, 480), 0, 0, cv::INTER_AREA);
  std::vector<cv::Mat> frames;
  for (double degrees : {0.0, 40.0, 130.0, 250.0}) {
    // The rotation keeps the centre of the box in place; the two additions to the last column then
    // move that centre to (320, 240), the middle of the frame. For a box of 300 x 200 they would
    // be 170 and 140.
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(box.cols / 2.0f, box.rows / 2.0f), degrees, 0.9);
    m.at<double>(0, 2) += 320 - box.cols / 2.0;
    m.at<double>(1, 2) += 240 - box.rows / 2.0;
    // Without the clone all frames would share the pixels of `home`, and the boxes would pile up
    // in one picture.
    cv::Mat warped, mask, frame = home.clone();
    cv::warpAffine(box, warped, m, home.size());
    // A white picture warped by the same matrix marks where the box lands. Nearest-neighbour
    // sampling keeps the mask at 0 or 255, with no grey edge that copyTo would also count as set.
    cv::warpAffine(cv::Mat(box.size(), CV_8UC1, cv::Scalar(255)), mask, m, home.size(), cv::INTER_NEAREST);
    warped.copyTo(frame, mask);
    frames.push_back(frame);
  }
  return frames;
}

bool HaveData() { return !Gray("box.png").empty() && !Gray("home.jpg").empty(); }

void Learn(OBEngine* engine, OBModel* model, const cv::Mat& object) {
  ImagePtr picture = ImageOf(object);
  uint32_t id = 0;
  int32_t status = 0;
  engine->UpdateModel(model, picture.get(), 1, nullptr, nullptr, &id, &status);
}

// The first argument is the number of models, the second the speed value. Learning and preparing
// the frames happen before the loop, so only Recognize is timed.
void BM_Recognize(benchmark::State& state) {
  cv::setNumThreads(1);
  if (!HaveData()) return state.SkipWithError("test data not found");
  EnginePtr engine(new OBEngine());
  int32_t speed = static_cast<int32_t>(state.range(1));
  KObjectSetParameter(engine->GetHandle(), KParameterIdMake(kpcValue, 0, OB_PARAMETER_REC_SPEED), &speed);
  const std::vector<cv::Mat> objects = Objects(static_cast<int>(state.range(0)));
  for (size_t i = 0; i < objects.size(); ++i) {
    ModelPtr model(new OBModel());
    Learn(engine.get(), model.get(), objects[i]);
    // Model ids start at 1, so the box has id 1.
    engine->AddModel(model.get(), static_cast<uint32_t>(i + 1));
    // Gives up the pointer without freeing, so the model added to the engine outlives this round
    // of the loop.
    model.release();
  }
  std::vector<ImagePtr> frames;
  for (const cv::Mat& f : Frames()) frames.push_back(ImageOf(f));
  size_t next = 0, found = 0;
  for (auto _ : state) {
    KBool recognised = K_FALSE;
    // Cycles through the four turns of the box, so the mean covers all of them and not just the
    // upright one.
    engine->Recognize(frames[next++ % frames.size()].get(), nullptr, &recognised);
    found += recognised ? 1 : 0;
  }
  // kAvgIterations divides by the number of iterations: 30 recognised frames out of 40 show as
  // 0.75. A frame adds at most 1.
  state.counters["found"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Recognize)
    ->ArgNames({"models", "speed"})
    ->Args({1, 256})->Args({10, 256})->Args({50, 256})
    ->Args({1, 0})->Args({10, 0})->Args({50, 0})
    ->Unit(benchmark::kMillisecond)->MinTime(0.5);

// Each iteration learns into a new model, so the time also includes copying the picture and
// creating and freeing the model.
void BM_LearnInstance(benchmark::State& state) {
  cv::setNumThreads(1);
  if (!HaveData()) return state.SkipWithError("test data not found");
  EnginePtr engine(new OBEngine());
  const cv::Mat box = Gray("box.png");
  for (auto _ : state) {
    ModelPtr model(new OBModel());
    Learn(engine.get(), model.get(), box);
  }
}
BENCHMARK(BM_LearnInstance)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// The usual pipeline with the same objects learned beforehand: per frame, SIFT on
// the frame, then for every object a 2-NN match, the ratio test and a homography.
void BM_SiftPipeline(benchmark::State& state) {
  cv::setNumThreads(1);
  if (!HaveData()) return state.SkipWithError("test data not found");
  cv::Ptr<cv::SIFT> sift = cv::SIFT::create();
  const std::vector<cv::Mat> objects = Objects(static_cast<int>(state.range(0)));
  std::vector<std::vector<cv::KeyPoint>> modelKeypoints(objects.size());
  std::vector<cv::Mat> modelDescriptors(objects.size());
  // The objects' features are computed once, outside the timing, just as the engine's models are
  // learned beforehand.
  for (size_t i = 0; i < objects.size(); ++i)
    sift->detectAndCompute(objects[i], cv::noArray(), modelKeypoints[i], modelDescriptors[i]);
  const std::vector<cv::Mat> frames = Frames();
  cv::BFMatcher matcher(cv::NORM_L2);
  size_t next = 0, found = 0;
  for (auto _ : state) {
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    sift->detectAndCompute(frames[next++ % frames.size()], cv::noArray(), keypoints, descriptors);
    for (size_t i = 0; i < objects.size(); ++i) {
      // Without descriptors on either side there is nothing to match.
      if (modelDescriptors[i].empty() || descriptors.empty()) continue;
      std::vector<std::vector<cv::DMatch>> knn;
      // The object is the query and the frame the training set, so queryIdx below points into the
      // object's keypoints and trainIdx into the frame's.
      matcher.knnMatch(modelDescriptors[i], descriptors, knn, 2);
      std::vector<cv::Point2f> from, to;
      // A match is kept only if it is clearly better than the second best: distances 60 and 100
      // pass, as 60 is below 75, while 80 and 100 do not. The size check covers a frame with a
      // single descriptor, which has no second neighbour.
      for (const auto& m : knn)
        if (m.size() == 2 && m[0].distance < 0.75f * m[1].distance) {
          from.push_back(modelKeypoints[i][m[0].queryIdx].pt);
          to.push_back(keypoints[m[0].trainIdx].pt);
        }
      // A homography needs at least four point pairs.
      if (from.size() < 4) continue;
      std::vector<uint8_t> inliers;
      const cv::Mat h = cv::findHomography(from, to, cv::RANSAC, 3.0, inliers);
      // An object counts as found with at least 10 matches within 3 pixels of the homography; with
      // fewer, the fit may be chance.
      if (!h.empty() && cv::countNonZero(inliers) >= 10) ++found;
    }
    benchmark::DoNotOptimize(found);
  }
  // Every object found adds 1, so this mean can exceed 1, unlike the one in BM_Recognize.
  state.counters["found"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SiftPipeline)->ArgNames({"models"})->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
  KCoreInitialize();
  cv::setNumThreads(1);  // one core for both pipelines, as the goals are stated
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // By now the benchmark functions have returned and freed their engines, so the core can stop.
  benchmark::Shutdown();
  KCoreUninitialize();
  return 0;
}
